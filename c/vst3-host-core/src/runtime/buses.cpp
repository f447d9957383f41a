/*
 * Owns the sample storage behind a plug-in's input and output buses and presents it as the raw
 * AudioBusBuffers records that a process call takes. The constructor builds the buses from a
 * layout, and resize sizes the samples and ties the records to them. For a chunk, bind_chunk fills
 * the inputs and primes the outputs, the plug-in works on the returned pointers, and
 * copy_main_output takes the result out. Those pointers hold until the next resize, which may move
 * the samples and rebuilds the records.
 */
#include "vst3_host/runtime/buses.hpp"

#include <algorithm>
#include <cmath>

namespace vst3_host {

using namespace vst3;

namespace {

// One set bit per channel; 0 for a bus without channels or with more than
// the flags can name.
uint64 all_silent(std::size_t channels) {
    if (channels == 0 || channels > 64) {
        return 0;
    }
    // Shifting a 64-bit value by 64 is undefined, so the full mask is written out. Below that the
    // shift works: two channels give (1 << 2) - 1 = 3, which is bits 0 and 1.
    if (channels == 64) {
        return ~uint64{0};
    }
    return (uint64{1} << channels) - 1;
}

// A mono bus gets the average of both sides; a wider bus left and right in
// its first two channels and silence in the others.
void fill_from_pair(std::vector<std::vector<float>>& channels, const float* left,
                    const float* right, std::size_t frames) {
    if (channels.empty()) {
        return;
    }
    if (channels.size() == 1) {
        float* out = channels[0].data();
        // Halving the sum keeps a signal that is equal on both sides at its level: 0.5 and 0.5
        // give 0.5, not 1.0.
        for (std::size_t i = 0; i < frames; ++i) {
            out[i] = (left[i] + right[i]) * 0.5f;
        }
        return;
    }
    std::copy_n(left, frames, channels[0].data());
    std::copy_n(right, frames, channels[1].data());
    for (std::size_t c = 2; c < channels.size(); ++c) {
        std::fill_n(channels[c].data(), frames, 0.0f);
    }
}

void zero(std::vector<std::vector<float>>& channels, std::size_t frames) {
    for (auto& channel : channels) {
        std::fill_n(channel.data(), frames, 0.0f);
    }
}

float finite_or_zero(float sample) {
    return std::isfinite(sample) ? sample : 0.0f;
}

}  // namespace

BusBuffers::BusBuffers(const StereoLayout& layout, std::size_t max_block)
    : inputs_(make_buses(layout.inputs)),
      outputs_(make_buses(layout.outputs)),
      sidechain_bus_(layout.sidechain_bus) {
    // Up to here the channels have a count but no samples, and there are no records; resize
    // supplies both.
    resize(max_block);
}

std::vector<BusBuffers::Bus> BusBuffers::make_buses(const std::vector<AudioBusEntry>& entries) {
    std::vector<Bus> buses(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        buses[i].channels.resize(entries[i].channels);
        // Sized here once, because refresh writes the addresses by index and does not grow the
        // list.
        buses[i].addresses.resize(entries[i].channels, nullptr);
        buses[i].active = entries[i].active;
    }
    return buses;
}

// Rebuilds the records from scratch: each points at its bus's address list, which in turn points
// at the channel samples. It has to run after any step that can reallocate the samples, or the
// records would keep dangling pointers.
void BusBuffers::refresh(std::vector<Bus>& buses, std::vector<AudioBusBuffers>& records) {
    records.assign(buses.size(), AudioBusBuffers{});
    for (std::size_t i = 0; i < buses.size(); ++i) {
        Bus& bus = buses[i];
        for (std::size_t c = 0; c < bus.channels.size(); ++c) {
            bus.addresses[c] = bus.channels[c].data();
        }
        records[i].numChannels = static_cast<int32>(bus.channels.size());
        records[i].silenceFlags = bus.active ? 0 : all_silent(bus.channels.size());
        records[i].channelBuffers32 = bus.addresses.data();
    }
}

// Tells whether the buffers fit a layout as they are: bus order, channel counts, active flags and
// sidechain position must all match. The block size is not compared, since resize can change it
// without new buses.
bool BusBuffers::serves(const StereoLayout& layout) const noexcept {
    const auto same = [](const std::vector<Bus>& buses, const std::vector<AudioBusEntry>& entries) {
        if (buses.size() != entries.size()) {
            return false;
        }
        for (std::size_t i = 0; i < buses.size(); ++i) {
            if (buses[i].channels.size() != entries[i].channels ||
                buses[i].active != entries[i].active) {
                return false;
            }
        }
        return true;
    };
    return same(inputs_, layout.inputs) && same(outputs_, layout.outputs) &&
           sidechain_bus_ == layout.sidechain_bus;
}

// Growing adds zeros behind the samples already there, and shrinking cuts the tail.
void BusBuffers::resize(std::size_t frames) {
    for (auto* buses : {&inputs_, &outputs_}) {
        for (Bus& bus : *buses) {
            for (auto& channel : bus.channels) {
                channel.resize(frames, 0.0f);
            }
        }
    }
    frames_ = frames;
    refresh(inputs_, input_records_);
    refresh(outputs_, output_records_);
}

ProcessBuses BusBuffers::bind_chunk(std::span<const float> left, std::span<const float> right,
                                    std::size_t frames,
                                    const SidechainBuffers* sidechain) noexcept {
    // The chunk is cut to the shortest of request, storage and both spans: 512 requested frames
    // with storage for 256 give 256. The caller finds the real length in the returned frames.
    const std::size_t n = std::min({frames, frames_, left.size(), right.size()});
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
        Bus& bus = inputs_[i];
        AudioBusBuffers& record = input_records_[i];
        // Set anew for each chunk, as a missing sidechain may have marked the bus silent in the
        // one before.
        record.silenceFlags = bus.active ? 0 : all_silent(bus.channels.size());
        // This test comes first, so bus 0 takes the main pair even if the sidechain index is 0 as
        // well.
        if (i == 0) {
            fill_from_pair(bus.channels, left.data(), right.data(), n);
        } else if (sidechain_bus_ && *sidechain_bus_ == i) {
            if (sidechain != nullptr) {
                // A short sidechain is completed with silence.
                const std::size_t given =
                    std::min({n, sidechain->left.size(), sidechain->right.size()});
                // Clearing the whole chunk first leaves the tail silent: with n = 256 and 100
                // sidechain frames, frames 100 to 255 stay zero.
                zero(bus.channels, n);
                fill_from_pair(bus.channels, sidechain->left.data(), sidechain->right.data(),
                               given);
            } else {
                zero(bus.channels, n);
                record.silenceFlags = all_silent(bus.channels.size());
            }
        } else {
            zero(bus.channels, n);
        }
    }
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        Bus& bus = outputs_[i];
        output_records_[i].silenceFlags = bus.active ? 0 : all_silent(bus.channels.size());
        // The main output starts as the input, for a plug-in working in place.
        if (i == 0) {
            fill_from_pair(bus.channels, left.data(), right.data(), n);
        } else {
            zero(bus.channels, n);
        }
    }
    ProcessBuses buses;
    buses.inputs = input_records_.empty() ? nullptr : input_records_.data();
    buses.input_count = static_cast<std::int32_t>(input_records_.size());
    buses.outputs = output_records_.empty() ? nullptr : output_records_.data();
    buses.output_count = static_cast<std::int32_t>(output_records_.size());
    buses.frames = n;
    return buses;
}

void BusBuffers::copy_main_output(std::span<float> left, std::span<float> right,
                                  std::size_t frames) const noexcept {
    if (outputs_.empty() || outputs_[0].channels.empty()) {
        return;
    }
    // Target samples from n onwards keep their old values.
    const std::size_t n = std::min({frames, frames_, left.size(), right.size()});
    const auto& channels = outputs_[0].channels;
    const float* from_left = channels[0].data();
    // A mono output goes to both sides; of a wider one, the first two channels are read.
    const float* from_right = channels.size() == 1 ? channels[0].data() : channels[1].data();
    for (std::size_t i = 0; i < n; ++i) {
        left[i] = finite_or_zero(from_left[i]);
        right[i] = finite_or_zero(from_right[i]);
    }
}

}  // namespace vst3_host
