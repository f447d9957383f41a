#pragma once
// The records that the session's preparation worker hands to a render
// stream: what it publishes (a `PlayingInstrument`, a `ScoreFrame`), the
// producer ends it publishes through (`OutputLink`) and the record of which
// patch the stream's instrument was built from (`PatchSlot`).
//
// Everything here is built and freed off the audio thread; the render stream
// only leases the published values.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

#include "player/error.hpp"
#include "player/library/programs.hpp"
#include "player/parts/score.hpp"
#include "player/session/document.hpp"
#include "player/stream/audition.hpp"
#include "player/stream/voice.hpp"
#include "sync/channel/owned/mailbox.hpp"
#include "sync/channel/spsc/ring.hpp"

namespace player {

// Tag of a patch record: 0 direct (no patch), 1 by name, 2 by digest, 3
// nothing loaded yet.
inline constexpr std::uint8_t kNothingLoadedTag = 3;
std::uint8_t patch_tag(const std::optional<ProgramDescriptor>& patch) noexcept;

// Which patch the render stream's current instrument was built from. Any
// thread; the session's worker mutex, when held, is taken before this one.
class PatchSlot {
  public:
    std::uint8_t tag() const;
    // Same tag and, for a name, the same bytes, for a digest all 32 bytes;
    // nothing loaded never matches.
    bool matches(const ProgramDescriptor& wanted) const;
    void store(const ProgramDescriptor& patch);

  private:
    mutable std::mutex mutex_;
    std::optional<ProgramDescriptor> patch_;  // none: nothing loaded
};

// What the render stream plays with: the audition voices, then the main
// engine, both built for one role, rate and sound.
struct PlayingInstrument {
    AuditionVoices auditions;
    InstrumentEngine engine;
};

// Worker thread: the main engine, then the audition voices; the first
// creation error is returned.
std::expected<PlayingInstrument, Error> build_playing_instrument(Role role,
                                                                 std::uint32_t sample_rate,
                                                                 const Sound& sound);

// One prepared take as the render stream receives it.
struct ScoreFrame {
    KitMix kit;  // applied to both engines when the frame is taken
    std::shared_ptr<const Score> score;
    std::uint64_t job = 0;  // the job that prepared it
};

// The kit a frame carries for a take's sound: its channels as they are, or
// the neutral kit when the instrument plays without the take's sound
// (`bypass`, or a link that ignores it). An instrument built without the
// take's sound starts on the neutral kit, and every frame re-applies its kit,
// so the frame must carry the same neutral kit.
KitMix frame_kit(const Sound& sound, bool ignore_take_sound) noexcept;

// The producer side of one render stream; copies share the same channels.
struct OutputLink {
    sync_core::MailboxProducer<PlayingInstrument> instruments;
    std::shared_ptr<PatchSlot> patch;
    sync_core::MailboxProducer<ScoreFrame> scores;
    sync_core::RingProducer auditions;
    std::uint32_t sample_rate = 0;
    Role role = Role::drums;
    // Instruments are built from the default sound whatever the take says.
    bool ignore_take_sound = false;
};

}  // namespace player
