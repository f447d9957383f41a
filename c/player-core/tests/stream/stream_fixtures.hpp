#pragma once
// Publishing prepared takes and instruments into a render stream, as the
// session's worker does, for the render-stream and audition tests.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "player/session/worker.hpp"
#include "player/stream.hpp"

namespace stream_test {

using namespace player;

inline std::unique_ptr<PlayingInstrument> instrument(Role role, std::uint32_t rate,
                                                     const Sound& sound = Sound{}) {
    auto built = build_playing_instrument(role, rate, sound);
    if (!built) {
        ADD_FAILURE() << built.error().to_string();
        return nullptr;
    }
    return std::make_unique<PlayingInstrument>(std::move(*built));
}

inline std::unique_ptr<ScoreFrame> frame(std::shared_ptr<const Score> score, std::uint64_t job,
                                         const KitMix& kit = KitMix{}) {
    return std::make_unique<ScoreFrame>(ScoreFrame{kit, std::move(score), job});
}

// Publishes like the worker: the instrument first, then its frame. Returns
// the instrument's address, to tell later which one the stream holds.
inline const PlayingInstrument* publish(OutputLink& link, std::unique_ptr<PlayingInstrument> inst,
                                        std::unique_ptr<ScoreFrame> f) {
    const PlayingInstrument* address = inst.get();
    if (inst) link.instruments.publish(std::move(inst));
    if (f) link.scores.publish(std::move(f));
    return address;
}

inline const PlayingInstrument* held_instrument(const RenderStream& stream) {
    return stream.instrument ? &stream.instrument->value() : nullptr;
}

}  // namespace stream_test
