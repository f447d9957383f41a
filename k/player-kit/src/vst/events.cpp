/*
 * Translates between the host's audio block and the player's own events. read_block_context takes
 * position, tempo and transport from the host, beat_step turns the tempo into beats per sample,
 * and emit_host_event uses both to place each player event before adding it to the host's list.
 */
#include "player_kit/vst/events.hpp"

#include "base/numeric.hpp"
#include "vst3/abi/constants.hpp"

namespace player_kit::vst {

// A null context gives the default block. Position and tempo are copied even when their flags are
// false, so callers must test position_valid and tempo_valid first.
BlockContext read_block_context(const vst3::ProcessContext* context) noexcept {
    if (context == nullptr) return BlockContext{};
    namespace state = vst3::ProcessContextState;
    BlockContext block;
    block.position_valid = (context->state & state::kProjectTimeMusicValid) != 0 &&
                           std::isfinite(context->projectTimeMusic);
    block.position = context->projectTimeMusic;
    // The bounds are inclusive, and a NaN tempo fails both comparisons and so counts as not valid.
    block.tempo_valid = (context->state & state::kTempoValid) != 0 && context->tempo >= 10.0 &&
                        context->tempo <= 500.0;
    block.tempo = context->tempo;
    block.playing = (context->state & state::kPlaying) != 0;
    return block;
}

// At 120 beats per minute and 48000 Hz this is 120 / 2880000, or one beat in 24000 samples.
// Without a valid tempo the step is 0, which gives all events of a block the same beat position.
// The sample rate must not be 0.
double beat_step(const BlockContext& context, std::uint32_t sample_rate) noexcept {
    const double tempo = context.tempo_valid ? context.tempo : 0.0;
    return tempo / (static_cast<double>(sample_rate) * 60.0);
}

vst3::Event host_note_event(const player::BlockEvent& event, vst3::int32 sample_offset,
                            double ppq_position) noexcept {
    vst3::Event out{};
    out.busIndex = 0;
    out.sampleOffset = sample_offset;
    out.ppqPosition = ppq_position;
    out.flags = 0;
    const auto channel = static_cast<vst3::int16>(event.channel & 0x0F);
    switch (event.kind) {
        case player::kBlockNoteOn:
            out.type = vst3::Event::kNoteOnEvent;
            // Velocity is scaled from 0..127 to 0..1, so 127 gives 1.0. The final -1 means that
            // the note carries no identifier.
            out.noteOn = vst3::NoteOnEvent{
                channel, event.data1, 0.0f, static_cast<float>(event.data2) / 127.0f, 0, -1};
            break;
        case player::kBlockNoteOff:
            out.type = vst3::Event::kNoteOffEvent;
            out.noteOff = vst3::NoteOffEvent{channel, event.data1, 0.0f, -1, 0.0f};
            break;
        default:
            // Any other kind is sent as controller 64, where only the lowest bit of data1 counts:
            // 1 gives 127 and 0 gives 0.
            out.type = vst3::Event::kLegacyMIDICCOutEvent;
            out.midiCCOut = vst3::LegacyMIDICCOutEvent{
                64, static_cast<vst3::int8>(channel),
                static_cast<vst3::int8>((event.data1 & 1) != 0 ? 127 : 0), 0};
            break;
    }
    return out;
}

void emit_host_event(void* output, const player::BlockEvent& event) noexcept {
    const auto& sink = *static_cast<const EventOutput*>(output);
    if (sink.list == nullptr) return;
    // Event offsets count from the segment, host offsets from the block: a segment at 256 and an
    // event at 32 give 288. The sum saturates instead of wrapping.
    const vst3::int32 offset =
        base::sat_add(sink.segment_start, base::sat_narrow<vst3::int32>(event.offset));
    const double ppq =
        sink.position_valid ? sink.position + static_cast<double>(offset) * sink.beat_step : 0.0;
    vst3::Event host = host_note_event(event, offset, ppq);
    sink.list->addEvent(&host);
}

}  // namespace player_kit::vst
