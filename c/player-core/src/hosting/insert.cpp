/*
 * Runs one hosted plug-in over a stereo block in place and blends its output with the block's own
 * signal. The constructor settles whether the plug-in is an instrument or an effect; process()
 * then gates the events, fills in notes and transport, runs the plug-in on its own buffers and
 * crossfades the result into the caller's spans. Gate state, wet gain and buffers carry over from
 * call to call, so blocks must come one at a time and in order. The bypass and fault flags are
 * shared atomics: process() reads the first and raises the second.
 */
#include "player/hosting/insert.hpp"

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "vst3_host/model/descriptor.hpp"

namespace player {
namespace {

vst3_host::TransportSnapshot insert_transport(const InsertEventBlock& block,
                                              double sample_rate) noexcept {
    vst3_host::TransportSnapshot transport;
    transport.sample_rate = sample_rate;
    // Without a known tempo 120 stands in, which also gives the division below its divisor.
    transport.tempo = block.tempo_known != 0 ? block.tempo_bpm : 120.0;
    transport.position_quarters = block.present != 0 ? block.position_beats : 0.0;
    // Quarters to samples: 4 quarters at tempo 120 and 48000 Hz give 60 * 4 * 48000 / 120 = 96000.
    const double samples = 60.0 * transport.position_quarters * sample_rate / transport.tempo;
    transport.position_samples = base::round_sat<std::int64_t>(samples);
    transport.numerator = 4;
    transport.denominator = 4;
    transport.state = block.playing ? vst3_host::transport_states::kPlaying
                                    : vst3_host::transport_states::kStopped;
    return transport;
}

}  // namespace

void crossfade_insert_chunk(std::span<float> left, std::span<float> right,
                            std::span<const float> plug_left, std::span<const float> plug_right,
                            float& wet, float step, bool bypassed,
                            std::atomic<bool>& fault) noexcept {
    const std::size_t n =
        std::min({left.size(), right.size(), plug_left.size(), plug_right.size()});
    for (std::size_t i = 0; i < n; ++i) {
        // The gain moves before the sample is mixed and also on samples skipped below, so the fade
        // keeps its length. From 1.0 with step 0.25, bypass gives 0.75, 0.5, 0.25, 0.
        wet = std::clamp(bypassed ? wet - step : wet + step, 0.0f, 1.0f);
        // A NaN or infinity in one channel keeps the dry sample in both, so the channels stay
        // matched.
        if (!std::isfinite(plug_left[i]) || !std::isfinite(plug_right[i])) {
            fault.store(true, std::memory_order_release);
            continue;
        }
        left[i] = left[i] + (plug_left[i] - left[i]) * wet;
        right[i] = right[i] + (plug_right[i] - right[i]) * wet;
    }
}

std::string_view InsertError::text() const noexcept {
    switch (kind) {
        case Kind::unexpected_block_length:
            return "Unexpected insert block length";
        case Kind::processing_failed:
            break;
    }
    return "Plug-in processing failed";
}

InsertProcessor::InsertProcessor(vst3_host::HostedInstance instance, double sample_rate,
                                 InsertCell bypass, InsertCell fault, bool may_block)
    : instance_(std::move(instance)),
      bypass_(std::move(bypass)),
      fault_(std::move(fault)),
      sample_rate_(sample_rate),
      may_block_(may_block) {
    // Reads the member, because the parameter has already been moved from.
    kind_ = vst3_host::is_instrument_class(instance_.descriptor()) ? InsertKind::instrument
                                                                   : InsertKind::effect;
    // Starts at the end of the ramp that matches the flag, so the first block does not fade.
    wet_ = bypass_->load(std::memory_order_acquire) ? 0.0f : 1.0f;
}

std::unique_ptr<InsertProcessor> new_insert_processor(vst3_host::HostedInstance instance,
                                                      double sample_rate, InsertCell bypass,
                                                      InsertCell fault, bool may_block) {
    // The constructor and process() dereference both cells unchecked, so a null one is replaced by
    // a private flag that starts false.
    if (!bypass) bypass = std::make_shared<std::atomic<bool>>(false);
    if (!fault) fault = std::make_shared<std::atomic<bool>>(false);
    return std::unique_ptr<InsertProcessor>(new InsertProcessor(
        std::move(instance), sample_rate, std::move(bypass), std::move(fault), may_block));
}

std::uint32_t InsertProcessor::latency() const {
    const auto samples = vst3_host::latency_samples(instance_);
    return samples ? *samples : 0;
}

std::expected<void, InsertError> InsertProcessor::process(const InsertEventBlock& block,
                                                          std::span<float> left,
                                                          std::span<float> right) noexcept {
    // I1.
    const std::size_t n = std::min(left.size(), right.size());
    // Refused before any state changes; the first(n) calls on the member buffers below rely on
    // this bound.
    if (n < 1 || n > kMaxInsertBlock) {
        return std::unexpected(InsertError{InsertError::Kind::unexpected_block_length});
    }

    // I2.
    const bool bypassed = bypass_->load(std::memory_order_acquire);
    std::span<const GateEvent> events;
    if (kind_ == InsertKind::instrument) events = gate_block(gate_, block, n, !bypassed);
    // The plug-in is skipped only once the fade has reached zero and the gate has no events left
    // to deliver. The caller's block then stays dry as it is.
    if (bypassed && !(wet_ > 0.0f) && (kind_ == InsertKind::effect || events.empty())) return {};

    // I3.
    vst3_host::StereoProcessContext context;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const GateEvent& event = events[i];
        vst3_host::NoteInput& note = notes_[i];
        note.sample_offset = event.sample_offset;
        note.velocity = event.velocity;
        note.note_id = event.note_id;
        note.channel = 0;
        note.pitch = static_cast<std::int16_t>(event.pitch);
        note.note_off = event.kind == kGateNoteOff ? 1 : 0;
    }
    context.notes = std::span<const vst3_host::NoteInput>(notes_).first(events.size());
    context.transport = insert_transport(block, sample_rate_);

    // I4.
    const std::span<float> in_left = std::span<float>(input_left_).first(n);
    const std::span<float> in_right = std::span<float>(input_right_).first(n);
    if (kind_ == InsertKind::instrument) {
        std::fill(in_left.begin(), in_left.end(), 0.0f);
        std::fill(in_right.begin(), in_right.end(), 0.0f);
    } else {
        std::copy_n(left.begin(), n, in_left.begin());
        std::copy_n(right.begin(), n, in_right.begin());
    }

    // I5 to I7.
    if (may_block_) {
        if (!vst3_host::process_stereo(instance_, in_left, in_right, context)) {
            fault_->store(true, std::memory_order_release);
            return std::unexpected(InsertError{InsertError::Kind::processing_failed});
        }
    } else {
        const auto status =
            vst3_host::process_stereo_realtime(instance_, in_left, in_right, {}, {}, context);
        if (!status) {
            fault_->store(true, std::memory_order_release);
            return std::unexpected(InsertError{InsertError::Kind::processing_failed});
        }
        // No output to mix, yet no failure: the block stays dry, and neither the gate nor the wet
        // gain advances.
        if (*status != vst3_host::ProcessStatus::Processed) return {};
    }

    // I8.
    commit_gate(gate_);
    // A full fade takes 5 ms: at 48000 Hz that is 240 samples, a step of 1/240.
    const auto step = static_cast<float>(1.0 / (sample_rate_ * 0.005));
    crossfade_insert_chunk(left.first(n), right.first(n), in_left, in_right, wet_, step, bypassed,
                           *fault_);
    return {};
}

}  // namespace player
