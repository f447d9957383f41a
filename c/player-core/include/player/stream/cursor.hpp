#pragma once
// The play cursor: turns a prepared score into sound block by block. It loops
// the take, follows the tempo and song position a plug-in host reports, plays
// the score's hand actions at their frames and renders the engine between
// them. The render stream and the take export each keep their own state.
//
// Runs on the thread that renders the stream (the audio thread, or the
// export's own thread); it locks nothing and allocates nothing.
#include <cstddef>
#include <cstdint>
#include <span>

#include "player/parts/score.hpp"
#include "player/stream/hands.hpp"
#include "player/stream/insert.hpp"
#include "player/stream/voice.hpp"

namespace player {

// The host's transport for one block. The device and offline renders know
// neither position nor tempo.
struct TransportInput {
    std::uint32_t position_known = 0;  // 1 when known
    double position_quarters = 0.0;    // from the host's song start
    bool tempo_known = false;
    double tempo_bpm = 0.0;
    bool playing = false;
};

// Host tempi outside this range are ignored in favour of the score's.
inline constexpr double kMinHostTempo = 10.0;
inline constexpr double kMaxHostTempo = 500.0;

struct CursorState {
    bool located = false;
    std::uint64_t located_job = 0;  // job number of the score located for
    HandState hands;
    std::uint64_t position = 0;     // frames inside the loop
    std::uint64_t next_action = 0;  // index of the next hand action
    double frames_per_beat = 0.0;   // of the last block; 0 before the first
    bool playing = false;
};

// Fills min(left, right) frames of one block (and clears both slices first).
// Silence when the score's role is not the engine's. `job` numbers the score:
// a new one relocates the cursor at the same position in beats.
void render_cursor_block(CursorState& cursor, InstrumentEngine& engine, const Score& score,
                         std::uint64_t job, const TransportInput& transport, std::span<float> left,
                         std::span<float> right, InsertEventBlock* block) noexcept;

// How many actions fall before `frame`, an action's frame being its tick
// times `frames_per_tick` rounded half away from zero (saturated). A binary
// search; the actions are in tick order.
std::size_t actions_before_frame(std::span<const HandAction> actions, double frames_per_tick,
                                 std::uint64_t frame) noexcept;

}  // namespace player
