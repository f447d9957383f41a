#pragma once
// A hosted VST3 plug-in as an insert on the player's output (standalone
// program only): an instrument hears the chunk's notes through its note gate
// and replaces the built-in sound, an effect processes the built-in sound.
// Bypassing or resuming crossfades over 5 ms.
//
// The processor is built off the audio thread with every buffer it needs and
// handed to the render stream through the insert mailbox. `process` runs on
// the audio thread: on the device path it never waits for the instance's
// lock, and it never allocates or frees.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "player/hosting/gates.hpp"
#include "player/stream.hpp"
#include "player/stream/insert.hpp"
#include "vst3_host/runtime/render.hpp"

namespace player {

// The longest chunk an insert processes: the block size instances are
// prepared for.
inline constexpr std::size_t kMaxInsertBlock = 512;

enum class InsertKind : std::uint8_t {
    instrument,  // hears the notes, gets silent input
    effect,      // gets the chunk as input and no notes
};

struct InsertError {
    enum class Kind : std::uint8_t {
        unexpected_block_length,  // "Unexpected insert block length"
        processing_failed,        // "Plug-in processing failed"
    };
    Kind kind = Kind::processing_failed;

    std::string_view text() const noexcept;
    std::string to_string() const { return std::string(text()); }
    bool operator==(const InsertError&) const = default;
};

// A shared boolean cell: the bypass cell (written by the interface, read by
// the audio thread) and the fault cell (set by the audio thread, taken by the
// interface).
using InsertCell = std::shared_ptr<std::atomic<bool>>;

class InsertProcessor {
  public:
    // I1 to I8: the chunk is the first min(left, right) frames (1..512).
    // Failures are also reported through the fault cell.
    std::expected<void, InsertError> process(const InsertEventBlock& block, std::span<float> left,
                                             std::span<float> right) noexcept;

    // The instance's latency in samples; 0 when it cannot be read.
    std::uint32_t latency() const;

    InsertKind kind() const noexcept { return kind_; }
    bool may_block() const noexcept { return may_block_; }
    float wet_level() const noexcept { return wet_; }
    double sample_rate() const noexcept { return sample_rate_; }
    const NoteGate& gate() const noexcept { return gate_; }
    const vst3_host::HostedInstance& instance() const noexcept { return instance_; }

  private:
    friend std::unique_ptr<InsertProcessor> new_insert_processor(vst3_host::HostedInstance instance,
                                                                 double sample_rate,
                                                                 InsertCell bypass,
                                                                 InsertCell fault, bool may_block);

    InsertProcessor(vst3_host::HostedInstance instance, double sample_rate, InsertCell bypass,
                    InsertCell fault, bool may_block);

    vst3_host::HostedInstance instance_;
    InsertCell bypass_;
    InsertCell fault_;
    double sample_rate_ = 48000.0;
    NoteGate gate_;
    std::array<vst3_host::NoteInput, kMaxGateEvents> notes_{};
    std::array<float, kMaxInsertBlock> input_left_{};
    std::array<float, kMaxInsertBlock> input_right_{};
    float wet_ = 1.0f;
    InsertKind kind_ = InsertKind::instrument;
    bool may_block_ = false;
};

// I8's mix of a processed chunk: per frame the wet level moves by `step`
// toward 0 (bypassed) or 1, clamped; a frame whose plug-in output is not
// finite keeps the chunk's samples and sets `fault`; otherwise the chunk
// moves toward the plug-in's output by the wet level.
void crossfade_insert_chunk(std::span<float> left, std::span<float> right,
                            std::span<const float> plug_left, std::span<const float> plug_right,
                            float& wet, float step, bool bypassed,
                            std::atomic<bool>& fault) noexcept;

// An instrument insert when the class is an instrument class, else an
// effect; the wet level starts at 0 while the bypass cell is set, else at 1.
// `may_block` (offline use) lets the host call wait for the instance's lock.
std::unique_ptr<InsertProcessor> new_insert_processor(vst3_host::HostedInstance instance,
                                                      double sample_rate, InsertCell bypass,
                                                      InsertCell fault, bool may_block);

// The insert mailbox's value: a processor to attach, or none to detach.
struct InsertOffer {
    std::unique_ptr<InsertProcessor> processor;
};

}  // namespace player
