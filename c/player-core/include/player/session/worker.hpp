#pragma once
// The player's session and its preparation worker "instrument-prepare".
//
// The interface thread owns one `Session` and edits the take through
// `apply_session_request`; the worker composes each submitted take (through
// a composition cache), builds its instrument when the patch changed and
// publishes both to the attached render stream through the lease mailboxes.
// A newer edit always wins: a pending job is replaced, an overtaken job
// publishes and records nothing, and a re-take stops between attempts.
//
// Threads: every `Session` operation runs on the thread that owns the
// session (the interface thread). The worker reaches the interface only
// through the session's job and result slots and the `RepaintWaker`, and the
// audio thread only through the mailboxes. Also here: what the worker hands
// to a render stream (`PlayingInstrument`, `ScoreFrame`), the producer ends
// it publishes through (`OutputLink`) and the record of which patch the
// stream's instrument was built from (`PatchSlot`); all built and freed off
// the audio thread.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "player/error.hpp"
#include "player/library/programs.hpp"
#include "player/parts/score.hpp"
#include "player/session/document.hpp"
#include "player/session/waker.hpp"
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

// A refused session operation: a code ("invalid_argument", "worker_start")
// and the text shown for it.
struct SessionError {
    std::string code;
    std::string message;
    const std::string& to_string() const noexcept { return message; }
    bool operator==(const SessionError&) const = default;
};

// An edit of the session's take.
struct SessionRequest {
    struct NewTake {};  // a new take of the whole performance
    struct NewRegionTake {
        std::uint16_t first = 0;  // beats [first, end), end <= 128
        std::uint16_t end = 0;
    };
    struct ResetSettings {};  // back to the profile's opening take
    std::variant<Settings, NewTake, NewRegionTake, ResetSettings> value;
};

// What the interface reads back from the session.
struct SessionSnapshot {
    std::optional<std::uint64_t> revision;  // present while a prepared score exists
    Settings settings;                      // a copy of the working settings
    std::uint64_t edit_counter = 0;
    bool busy = false;
    Role role = Role::drums;
    bool prepared() const noexcept { return revision.has_value(); }
};

// The outcome of one preparation job.
struct SessionEvent {
    struct Prepared {
        std::uint64_t job = 0;
        std::uint64_t events = 0;  // note events of the prepared score
        std::uint64_t micros = 0;  // from taking the job to recording it
    };
    struct Identical {
        std::uint64_t job = 0;  // a re-take found no different take in four attempts
    };
    struct Failed {
        Error error;
        std::uint64_t job = 0;
    };
    std::variant<Prepared, Identical, Failed> value;
    std::uint64_t job() const noexcept;
};

struct SessionWorkerShared;

// The player's take and the worker that prepares it. Movable, not copyable;
// dropping it stops and joins the worker first (a job in progress finishes
// its current attempt and is then abandoned), then releases the settings,
// the prepared score and the output link.
class Session {
  public:
    Session(Session&& other) noexcept;
    Session& operator=(Session&& other) noexcept;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    const Settings& working_settings() const noexcept { return working_; }
    // The last settings whose take was prepared; the working settings fall
    // back to these when a preparation fails.
    const Settings& applied_settings() const noexcept { return applied_; }
    const PlayerProfile& profile() const noexcept { return profile_; }
    bool has_output_link() const noexcept { return link_.has_value(); }
    // The attached render stream's producer side, for `audition_note`; null
    // while no output is attached.
    OutputLink* output_link() noexcept { return link_ ? &*link_ : nullptr; }
    std::uint64_t edit_counter() const noexcept { return edit_counter_; }
    // The edit counter when the prepared score was taken over.
    std::uint64_t revision() const noexcept { return revision_; }
    const std::shared_ptr<const Score>& prepared_score() const noexcept { return prepared_; }
    bool busy() const noexcept { return busy_; }
    // How many take scores the worker has started to prepare (a re-take
    // counts each attempt); for inspection.
    std::uint64_t preparation_attempts() const noexcept;

  private:
    Session() = default;
    void stop() noexcept;

    friend std::expected<Session, SessionError> open_session(const PlayerProfile& profile,
                                                             const RepaintWaker& waker);
    friend std::expected<SessionSnapshot, SessionError> apply_session_request(
        Session& session, const SessionRequest& request);
    friend std::vector<SessionEvent> take_prepared_result(Session& session);
    friend void attach_output_link(Session& session, OutputLink link);
    friend void submit_preparation(Session& session, std::shared_ptr<const Score> base);
    friend bool wait_for_session_result(Session& session,
                                        std::chrono::steady_clock::time_point deadline);

    Settings working_;
    Settings applied_;
    PlayerProfile profile_;
    std::optional<OutputLink> link_;
    std::shared_ptr<SessionWorkerShared> shared_;
    std::thread thread_;
    std::uint64_t edit_counter_ = 0;
    std::uint64_t revision_ = 0;
    std::shared_ptr<const Score> prepared_;
    bool busy_ = false;
};

// Opens the session on the profile's opening take and starts its worker;
// job 1 (the opening take) is submitted, so the session is busy with edit
// counter 1. A worker that cannot start gives "worker_start" with the
// system's text.
std::expected<Session, SessionError> open_session(const PlayerProfile& profile,
                                                  const RepaintWaker& waker);

// Edits the take: new settings (refused with "Invalid performance settings";
// unchanged settings are submitted again only when the session has neither a
// prepared score nor a job in flight), a new take of everything or of a
// region (refused with the region's text), or the opening take again.
// Returns the snapshot after the submission.
std::expected<SessionSnapshot, SessionError> apply_session_request(Session& session,
                                                                   const SessionRequest& request);

// The outcome of the newest job, when the worker has recorded it: empty, or
// one event. A prepared take becomes current; a failure or an identical
// re-take puts the working settings back to the applied ones.
std::vector<SessionEvent> take_prepared_result(Session& session);

// Replaces the output link and submits the current take again (normally
// from the cache), so that it reaches the new render stream.
void attach_output_link(Session& session, OutputLink link);

// The session's state as the interface reads it; changes nothing.
SessionSnapshot snapshot_session(const Session& session);

// Waits on the worker's condition variable until a result waits in its slot,
// the worker shuts down, or `deadline` passes on the monotonic clock. True
// only when a result waits at the end; it is left for
// `take_prepared_result`.
bool wait_for_session_result(Session& session, std::chrono::steady_clock::time_point deadline);

// Submits the working settings as a new job with the given base score (a
// re-take's), replacing any job the worker has not started.
void submit_preparation(Session& session, std::shared_ptr<const Score> base);

// A deep copy of a take.
Settings clone_settings(const Settings& settings);

// Worker-side steps, for the worker and its tests.

// The score of a composition key, with `take` as its take number and no
// variations: the take's arrangement, then the profile role's score.
std::expected<Score, Error> compose_role_score(const Settings& key, const PlayerProfile& profile,
                                               std::uint32_t take);

// The worker's memory of the last composed take: a composition key (the
// settings with the default sound and neutral shaping) and its score.
struct CompositionCache {
    struct Entry {
        Settings key;
        std::shared_ptr<const Score> score;
    };
    std::optional<Entry> entry;
};

// The take's score: from the cache when the key matches (or only further
// variations need composing), shaped when the shaping is not neutral. With
// neutral shaping the cached score itself is returned.
std::expected<std::shared_ptr<const Score>, Error> prepare_take_score(const PlayerProfile& profile,
                                                                      const Settings& settings,
                                                                      CompositionCache& cache);

}  // namespace player
