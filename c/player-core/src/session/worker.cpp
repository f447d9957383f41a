/*
 * Prepares scores and instruments on a background thread for a session held by the interface
 * thread. A request changes the session's working settings and puts a copy of them in a one-place
 * slot; the worker takes it, composes or reuses a score, builds an instrument if the patch
 * changed, publishes both to the output link and leaves one result. The session collects that
 * result and either adopts its settings and score or falls back to the last applied settings. A
 * newer job replaces a waiting one and makes a running one give way, so a recorded result belongs
 * to the latest submission.
 */
#include "player/session/worker.hpp"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>
#include <variant>

#include "player/parts/arrangement.hpp"
#include "player/parts/expression.hpp"
#include "player/parts/region.hpp"
#include "player/parts/role_score.hpp"

namespace player {

std::uint8_t patch_tag(const std::optional<ProgramDescriptor>& patch) noexcept {
    // With no patch there is no variant index to report, so a reserved tag stands in for it.
    if (!patch) return kNothingLoadedTag;
    return static_cast<std::uint8_t>(patch->value.index());
}

std::uint8_t PatchSlot::tag() const {
    const std::lock_guard lock(mutex_);
    return patch_tag(patch_);
}

bool PatchSlot::matches(const ProgramDescriptor& wanted) const {
    const std::lock_guard lock(mutex_);
    // Variant equality: same alternative, then names byte for byte or all
    // digest bytes.
    return patch_.has_value() && *patch_ == wanted;
}

void PatchSlot::store(const ProgramDescriptor& patch) {
    ProgramDescriptor copy = patch;  // allocate before taking the lock
    const std::lock_guard lock(mutex_);
    patch_ = std::move(copy);
}

std::expected<PlayingInstrument, Error> build_playing_instrument(Role role,
                                                                 std::uint32_t sample_rate,
                                                                 const Sound& sound) {
    auto engine = create_instrument_engine(role, sample_rate, sound);
    if (!engine) return std::unexpected(std::move(engine.error()));
    auto auditions = build_audition_voices(role, sample_rate, sound);
    if (!auditions) return std::unexpected(std::move(auditions.error()));
    return PlayingInstrument{std::move(*auditions), std::move(*engine)};
}

// A bypassed or ignored take sound gets the default mix, so kit settings in the take have no
// effect then.
KitMix frame_kit(const Sound& sound, bool ignore_take_sound) noexcept {
    if (sound.bypass || ignore_take_sound) return KitMix{};
    return sound.kit;
}

std::uint64_t SessionEvent::job() const noexcept {
    // Compiles only while every alternative of the variant has a `job` member, which a new kind of
    // event must therefore have too.
    return std::visit([](const auto& event) { return event.job; }, value);
}

// The state the interface thread and the worker share; one mutex guards the
// three slots, the condition variable wakes either side.
struct SessionWorkerShared {
    struct Job {
        Settings settings;
        // A copy of the session's link, so the worker does not read the session itself.
        std::optional<OutputLink> link;
        std::uint64_t number = 0;
        std::shared_ptr<const Score> base;  // a re-take's score to differ from
    };
    struct Result {
        Settings settings;  // as the worker finished them
        SessionEvent event;
        std::shared_ptr<const Score> score;  // only for `Prepared`
    };

    // Also held while a take is published, so no submission or shutdown can slip in between the
    // check for a newer job and the publication.
    std::mutex mutex;
    // Both the worker and a caller waiting for a result sleep on this, hence notify_all
    // throughout: notify_one could wake the wrong side.
    std::condition_variable wake;
    // A single place, not a queue: a second submission replaces a job the worker has not yet
    // taken.
    std::optional<Job> pending;
    std::optional<Result> result;
    bool shutdown = false;
    // Scores prepared or attempted so far; read without the lock.
    std::atomic<std::uint64_t> attempts{0};
};

namespace {

using Shared = SessionWorkerShared;

// The part of the settings that decides the composed notes. Sound and shaping are set to their
// defaults, so a change to either leaves the key equal and the cached composition usable.
Settings composition_key(const Settings& settings) {
    Settings key = clone_settings(settings);
    key.sound = Sound{};
    key.shaping = Shaping{};
    return key;
}

// The new instrument of a job, with the patch it was built from.
struct InstrumentOutcome {
    // Kept beside the instrument because the link's patch slot is written only after publication;
    // an instrument dropped before that must not count as loaded.
    ProgramDescriptor patch;
    std::unique_ptr<PlayingInstrument> instrument;
};

// U1 to U6. An instrument that is not published stays in `outcome`, to be
// freed by the caller once the shared lock is released.
std::expected<void, Error> publish_prepared_take(OutputLink& link,
                                                 std::shared_ptr<const Score> score,
                                                 std::uint64_t job, const KitMix& kit,
                                                 std::optional<InstrumentOutcome>& outcome) {
    // Checked before anything is published, so a score for another role leaves the output as it
    // was.
    if (score->role != link.role) return std::unexpected(Error::of(Error::Kind::IncorrectPart));
    if (outcome) {
        if (link.instruments.closed()) {
            return std::unexpected(Error::of(Error::Kind::AudioPortClosed));
        }
        link.instruments.publish(std::move(outcome->instrument));
        // Later jobs compare their wanted patch with this slot, so it has to follow each published
        // instrument or they would rebuild it or wrongly skip a build.
        link.patch->store(outcome->patch);
        outcome.reset();
    }
    link.scores.collect_retired();
    auto frame = std::make_unique<ScoreFrame>(ScoreFrame{kit, std::move(score), job});
    // Tested again here because the port may have closed since the caller looked; the frame is
    // then freed on return.
    if (link.scores.closed()) return std::unexpected(Error::of(Error::Kind::AudioPortClosed));
    link.scores.publish(std::move(frame));
    return {};
}

// W4: the instrument the job needs, when its patch differs from the loaded
// one; none when the loaded one will do.
std::expected<std::optional<InstrumentOutcome>, Error> job_instrument(Shared::Job& job) {
    OutputLink& link = *job.link;
    const Sound& sound = job.settings.sound;
    // Checked even when the loaded instrument would do, so settings that do not fit the role fail
    // the job either way.
    if (!sound_is_valid(sound, link.role)) {
        return std::unexpected(Error::of(Error::Kind::IncompatibleInstrumentSettings));
    }
    link.instruments.collect_retired();
    // The condition is the whole `||` expression: either flag asks for the direct program, and the
    // take's own patch counts only when both are off.
    const ProgramDescriptor wanted =
        link.ignore_take_sound || sound.bypass ? ProgramDescriptor::direct() : sound.patch;
    // An empty optional inside a successful result means nothing needs building, which the caller
    // must tell apart from an error. Only the patch is compared here; the kit mix travels with the
    // score frame.
    if (link.patch->matches(wanted)) return std::optional<InstrumentOutcome>{};
    auto built = build_playing_instrument(link.role, link.sample_rate,
                                          link.ignore_take_sound ? Sound{} : sound);
    if (!built) return std::unexpected(std::move(built.error()));
    return std::optional<InstrumentOutcome>{
        InstrumentOutcome{wanted, std::make_unique<PlayingInstrument>(std::move(*built))}};
}

// Whether the job must give way: shutdown, or a newer job waiting.
bool overtaken(Shared& shared) {
    const std::lock_guard lock(shared.mutex);
    return shared.shutdown || shared.pending.has_value();
}

std::uint64_t elapsed_micros(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

// One job, W2 to W7; false when the worker must end.
bool run_job(const PlayerProfile& profile, Shared& shared, const RepaintWaker& waker,
             CompositionCache& cache, Shared::Job job) {
    // Started before composing, so the reported time covers the score, any instrument build and
    // the publication.
    const auto start = std::chrono::steady_clock::now();

    // W3.
    std::shared_ptr<const Score> score;
    // From here on a failure and a score exclude each other: whichever step fails also leaves
    // `score` empty, and the session relies on that to tell success from failure.
    std::optional<Error> failure;
    if (!job.base) {
        // Relaxed order is enough, since the counter stands alone and no other data is read on the
        // strength of it.
        shared.attempts.fetch_add(1, std::memory_order_relaxed);
        auto prepared = prepare_take_score(profile, job.settings, cache);
        if (prepared) {
            score = std::move(*prepared);
        } else {
            failure = std::move(prepared.error());
        }
    } else {
        std::optional<Beats> region;
        // The region of the last variation is the one being re-taken; without variations the
        // comparison gets no region.
        if (!job.settings.variations.empty()) region = job.settings.variations.back().beats;
        // A re-take should differ from its base. The first round uses the settings as submitted
        // and the later ones edit them again, so at most four scores are tried. If all four match
        // the base, neither score nor failure is set and the job ends as `Identical`.
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (attempt > 0) {
                // W5 below finds the newer job or the shutdown.
                if (overtaken(shared)) break;
                if (auto edited = edit_beat_regions(job.settings, region); !edited) {
                    failure = std::move(edited.error());
                    break;
                }
            }
            shared.attempts.fetch_add(1, std::memory_order_relaxed);
            auto prepared = prepare_take_score(profile, job.settings, cache);
            if (!prepared) {
                failure = std::move(prepared.error());
                break;
            }
            if (take_scores_differ(**prepared, *job.base, region)) {
                score = std::move(*prepared);
                break;
            }
        }
    }

    // W4.
    std::optional<InstrumentOutcome> instrument;
    // Without a link, or with its score port closed, no instrument is built and nothing is
    // published, yet the job can still end as `Prepared`.
    if (score && job.link && !job.link->scores.closed()) {
        auto outcome = job_instrument(job);
        if (outcome) {
            instrument = std::move(*outcome);
        } else {
            failure = std::move(outcome.error());
            // Without its instrument the score must not be published or adopted, so the job ends
            // as `Failed`.
            score.reset();
        }
    }

    {
        // W5.
        std::unique_lock lock(shared.mutex);
        // On an early return the lock, declared last, is released first; the score and instrument
        // are freed after that.
        if (shared.shutdown) return false;
        if (shared.pending) return true;  // overtaken: nothing recorded or published

        // W6.
        if (!failure && score && job.link && !job.link->scores.closed()) {
            auto published = publish_prepared_take(
                *job.link, score, job.number,
                frame_kit(job.settings.sound, job.link->ignore_take_sound), instrument);
            if (!published) {
                failure = std::move(published.error());
                score.reset();
            }
        }
        // Stands only if neither branch below applies. A loop cut short by a newer job or a
        // shutdown does not get this far, because only this thread empties the pending slot and
        // the checks above have returned.
        SessionEvent event{SessionEvent::Identical{job.number}};
        if (failure) {
            event.value = SessionEvent::Failed{std::move(*failure), job.number};
        } else if (score) {
            // Read before the score is moved into the result below.
            const auto events = static_cast<std::uint64_t>(score->events.size());
            event.value = SessionEvent::Prepared{job.number, events, elapsed_micros(start)};
        }
        // The settings go back with the score because a re-take may have edited them between
        // attempts; the session must adopt the ones that made this score.
        shared.result = Shared::Result{std::move(job.settings), std::move(event), std::move(score)};
    }

    // W7. An instrument left unpublished goes here, outside the lock.
    instrument.reset();
    shared.wake.notify_all();
    // The repaint callback runs on this thread. The shared lock is already released, so a callback
    // that asks for the result does not block on it.
    waker.wake();
    return true;
}

// Records a job that ended by an exception as `Failed` with the
// exception's text, unless the job was overtaken; false at shutdown.
bool record_thrown_job(Shared& shared, const RepaintWaker& waker, std::uint64_t number) noexcept {
    try {
        std::string text = "Preparation failed";
        try {
            // Rethrows the exception being handled to read its text, so this function may be
            // called only from inside a catch block; elsewhere a bare throw ends the program.
            throw;
        } catch (const std::exception& e) {
            text = e.what();
        } catch (...) {
        }
        // The session drops the settings of a failed result.
        Shared::Result failed{Settings{},
                              SessionEvent{SessionEvent::Failed{
                                  Error{Error::Kind::Preparation, std::move(text)}, number}},
                              nullptr};
        {
            const std::lock_guard lock(shared.mutex);
            if (shared.shutdown) return false;
            if (shared.pending) return true;
            shared.result = std::move(failed);
        }
        shared.wake.notify_all();
        waker.wake();
    } catch (...) {
        // Nothing can be recorded; the next submission replaces the slot.
    }
    // Read afresh, since a shutdown may have come while the failure was being recorded or while
    // the callback ran.
    const std::lock_guard lock(shared.mutex);
    return !shared.shutdown;
}

// W1 to W7, once per job, until shutdown. Whatever a job throws ends that
// job, never the thread, so stopping the worker can always join it.
void run_preparation_worker(const PlayerProfile& profile, Shared& shared,
                            const RepaintWaker& waker) noexcept {
    // Lives on this thread's stack and is used by it alone, so it needs no lock. It outlasts
    // single jobs, which lets the next one reuse the composition.
    CompositionCache cache;
    for (;;) {
        // Declared outside the try block so that the handler can still name the job that threw.
        std::uint64_t number = 0;
        try {
            std::optional<Shared::Job> job;
            {
                std::unique_lock lock(shared.mutex);
                shared.wake.wait(lock, [&] { return shared.shutdown || shared.pending; });
                if (shared.shutdown) return;
                job = std::move(shared.pending);
                // Moving from an optional leaves it engaged. Without the reset the emptied job
                // would still look pending, and the running one would count as overtaken.
                shared.pending.reset();
            }
            number = job->number;
            if (!run_job(profile, shared, waker, cache, std::move(*job))) return;
        } catch (...) {
            // A cache left half-updated is dropped with the job.
            cache.entry.reset();
            if (!record_thrown_job(shared, waker, number)) return;
        }
    }
}

// Puts a job in the slot and drops whatever it supersedes: an uncollected result and a job not yet
// started. Both are moved into locals declared before the lock, so their scores and settings are
// freed after the mutex is released.
void submit_job(Shared& shared, Shared::Job job) {
    std::optional<Shared::Result> dropped_result;
    std::optional<Shared::Job> dropped_job;
    {
        const std::lock_guard lock(shared.mutex);
        dropped_result = std::move(shared.result);
        shared.result.reset();
        dropped_job = std::move(shared.pending);
        shared.pending = std::move(job);
    }
    shared.wake.notify_all();
}

// Takes the result without waiting and empties the slot, so a result is handed out once; nullopt
// when there is none.
std::optional<Shared::Result> take_worker_result(Shared& shared) {
    const std::lock_guard lock(shared.mutex);
    std::optional<Shared::Result> result = std::move(shared.result);
    shared.result.reset();
    return result;
}

}  // namespace

Settings clone_settings(const Settings& settings) {
    return settings;
}

std::uint64_t Session::preparation_attempts() const noexcept {
    // Zero once the session is stopped or moved from, as the counter lives in the shared state.
    return shared_ ? shared_->attempts.load(std::memory_order_relaxed) : 0;
}

// Ends the worker and waits for it. A running job notices the flag only between steps, so this can
// block until the current composition or instrument build is done. A second call, or one on a
// moved-from session, returns at once because `shared_` is null.
void Session::stop() noexcept {
    if (!shared_) return;
    {
        // Set under the mutex so that the worker cannot miss it between testing its wait condition
        // and falling asleep.
        const std::lock_guard lock(shared_->mutex);
        shared_->shutdown = true;
    }
    // The worker and anyone waiting for a result.
    shared_->wake.notify_all();
    if (thread_.joinable()) {
        try {
            thread_.join();
        } catch (...) {
            // Joining fails only when the thread is gone already.
        }
    }
    shared_.reset();
}

// The running worker is undisturbed by a move, since it holds the shared state and copies of the
// profile and waker, not the session. The source keeps a null `shared_`, so its destructor has
// nothing to stop.
Session::Session(Session&& other) noexcept
    : working_(std::move(other.working_)),
      applied_(std::move(other.applied_)),
      profile_(other.profile_),
      link_(std::move(other.link_)),
      shared_(std::move(other.shared_)),
      thread_(std::move(other.thread_)),
      edit_counter_(other.edit_counter_),
      revision_(other.revision_),
      prepared_(std::move(other.prepared_)),
      busy_(other.busy_) {
    // A moved-from optional stays engaged, so it is cleared by hand.
    other.link_.reset();
}

Session& Session::operator=(Session&& other) noexcept {
    if (this != &other) {
        // The old worker must be joined first: assigning to a thread object that is still joinable
        // ends the program.
        stop();
        working_ = std::move(other.working_);
        applied_ = std::move(other.applied_);
        profile_ = other.profile_;
        link_ = std::move(other.link_);
        other.link_.reset();
        shared_ = std::move(other.shared_);
        thread_ = std::move(other.thread_);
        edit_counter_ = other.edit_counter_;
        revision_ = other.revision_;
        prepared_ = std::move(other.prepared_);
        busy_ = other.busy_;
    }
    return *this;
}

Session::~Session() {
    // Joined before the members are released, so no job is still using the output link by then.
    stop();
    working_ = Settings{};
    applied_ = Settings{};
    prepared_.reset();
    link_.reset();
}

// Queues the working settings as a new job; a null `base` asks for an ordinary take without the
// check for a difference. The session must be open, because `shared_` is dereferenced untested.
void submit_preparation(Session& session, std::shared_ptr<const Score> base) {
    // S1, S2, S3.
    ++session.edit_counter_;
    session.busy_ = true;
    submit_job(*session.shared_, Shared::Job{clone_settings(session.working_), session.link_,
                                             session.edit_counter_, std::move(base)});
}

std::expected<Session, SessionError> open_session(const PlayerProfile& profile,
                                                  const RepaintWaker& waker) {
    Session session;
    session.profile_ = profile;
    session.working_ = default_take_settings(profile);
    session.applied_ = clone_settings(session.working_);
    session.shared_ = std::make_shared<Shared>();
    try {
        // Captures by value: the session is moved out to the caller on return, so a reference to
        // it would dangle. The shared pointer keeps the state alive for as long as the thread
        // runs.
        session.thread_ = std::thread([profile, shared = session.shared_, waker] {
            // Linux keeps 15 bytes of a thread's name.
            ::pthread_setname_np(::pthread_self(), "instrument-prep");
            run_preparation_worker(profile, *shared, waker);
        });
    } catch (const std::system_error& e) {
        session.shared_.reset();
        return std::unexpected(SessionError{"worker_start", e.what()});
    }
    // Submits the default settings, so a session is busy from the start and has no score until the
    // first result is taken.
    submit_preparation(session, nullptr);
    return session;
}

SessionSnapshot snapshot_session(const Session& session) {
    SessionSnapshot snapshot;
    // The revision stays unset until a first score has been adopted.
    if (session.prepared_score()) snapshot.revision = session.revision();
    snapshot.settings = clone_settings(session.working_settings());
    snapshot.edit_counter = session.edit_counter();
    snapshot.busy = session.busy();
    snapshot.role = session.profile().role;
    return snapshot;
}

std::expected<SessionSnapshot, SessionError> apply_session_request(Session& session,
                                                                   const SessionRequest& request) {
    if (const auto* settings = std::get_if<Settings>(&request.value)) {
        // A1, A2.
        if (!settings_are_valid(*settings, session.profile_)) {
            return std::unexpected(
                SessionError{"invalid_argument", "Invalid performance settings"});
        }
        const bool unchanged = *settings == session.working_;
        // Unchanged settings start no new job while a score exists or one is being made. After a
        // failed first job neither holds, so sending the same settings again retries.
        if (!(unchanged && (session.prepared_ || session.busy_))) {
            session.working_ = clone_settings(*settings);
            submit_preparation(session, nullptr);
        }
    } else if (std::holds_alternative<SessionRequest::ResetSettings>(request.value)) {
        // A4.
        session.working_ = default_take_settings(session.profile_);
        submit_preparation(session, nullptr);
    } else {
        // A3: the region edit is tried on a copy, so a refusal changes nothing.
        std::optional<Beats> region;
        if (const auto* take = std::get_if<SessionRequest::NewRegionTake>(&request.value)) {
            region = Beats{take->first, take->end};
        }
        Settings edited = clone_settings(session.working_);
        if (auto result = edit_beat_regions(edited, region); !result) {
            return std::unexpected(SessionError{"invalid_argument", result.error().to_string()});
        }
        session.working_ = std::move(edited);
        // The current score becomes the base the new take must differ from. Before the first score
        // it is null, and the job runs as an ordinary one.
        submit_preparation(session, session.prepared_);
    }
    // A5.
    return snapshot_session(session);
}

// Collects a finished job without waiting and returns its event, or an empty list when nothing is
// ready. The working settings change here even without a success, so callers should read them
// again afterwards.
std::vector<SessionEvent> take_prepared_result(Session& session) {
    // T1.
    auto result = take_worker_result(*session.shared_);
    if (!result) return {};
    // T2, T3, T4.
    session.busy_ = false;
    if (result->score) {
        session.working_ = std::move(result->settings);
        session.applied_ = clone_settings(session.working_);
        // The counter equals this result's job number: every submission raises it and discards the
        // older result under the lock.
        session.revision_ = session.edit_counter_;
        session.prepared_ = std::move(result->score);
    } else {
        // After `Failed` or `Identical` the edit is undone, back to the settings of the last
        // adopted score, or to the defaults if there was none. Score and revision stay as they
        // are.
        session.working_ = clone_settings(session.applied_);
    }
    std::vector<SessionEvent> events;
    events.push_back(std::move(result->event));
    return events;
}

// Waits for a result but leaves it in the slot for `take_prepared_result`. False means the
// deadline passed or the worker is shutting down with nothing recorded.
bool wait_for_session_result(Session& session, std::chrono::steady_clock::time_point deadline) {
    if (!session.shared_) return false;
    Shared& shared = *session.shared_;
    std::unique_lock lock(shared.mutex);
    shared.wake.wait_until(lock, deadline, [&] { return shared.shutdown || shared.result; });
    return shared.result.has_value();
}

void attach_output_link(Session& session, OutputLink link) {
    session.link_ = std::move(link);
    // The new output has received nothing yet, so the current settings are submitted again; if
    // they match the worker's cache, the notes are not composed afresh.
    submit_preparation(session, nullptr);
}

// Composes one full-length take. Both the base take and the source of each varied region come from
// here, differing only in the take number; clearing the variations leaves their merging to the
// caller.
std::expected<Score, Error> compose_role_score(const Settings& key, const PlayerProfile& profile,
                                               std::uint32_t take) {
    Settings whole = clone_settings(key);
    whole.take = take;
    whole.variations.clear();
    auto arrangement = compose_take_arrangement(profile, whole);
    if (!arrangement) return std::unexpected(std::move(arrangement.error()));
    return build_role_score(arrangement->song, arrangement->plan, profile.role);
}

// Composes through a one-entry cache of unshaped scores and applies shaping last. An error leaves
// the earlier entry in place, because the entry is replaced only after each variation has been
// merged.
std::expected<std::shared_ptr<const Score>, Error> prepare_take_score(const PlayerProfile& profile,
                                                                      const Settings& settings,
                                                                      CompositionCache& cache) {
    // P1.
    Settings key = composition_key(settings);
    const Shaping kept = settings.shaping;

    // P2, P3.
    if (!(cache.entry && cache.entry->key == key)) {
        std::shared_ptr<const Score> start;
        std::size_t from = 0;
        // A cached score can serve as a starting point when its variations are the first ones of
        // the new key. With two cached and three wanted, the key is cut to two and compared whole;
        // if equal, `from` is 2 and one region is composed. The size test keeps resize from
        // padding the list.
        if (cache.entry && key.variations.size() >= cache.entry->key.variations.size()) {
            Settings cut = clone_settings(key);
            cut.variations.resize(cache.entry->key.variations.size());
            if (cut == cache.entry->key) {
                start = cache.entry->score;
                from = cut.variations.size();
            }
        }
        if (!start) {
            auto composed = compose_role_score(key, profile, key.take);
            if (!composed) return std::unexpected(std::move(composed.error()));
            start = std::make_shared<const Score>(std::move(*composed));
        }
        // P4.
        for (std::size_t i = from; i < key.variations.size(); ++i) {
            const Variation& variation = key.variations[i];
            auto region = compose_role_score(key, profile, variation.take);
            if (!region) return std::unexpected(std::move(region.error()));
            auto merged =
                merge_region_score(*start, variation.beats.first, variation.beats.end, *region);
            if (!merged) return std::unexpected(std::move(merged.error()));
            // A new object each time: the score started from may still be held by the cache or the
            // session and must not change.
            start = std::make_shared<const Score>(std::move(*merged));
        }
        // P5.
        cache.entry = CompositionCache::Entry{std::move(key), std::move(start)};
    }

    // P6.
    if (kept.balance == 0.5f && kept.ring == 1.0f) return cache.entry->score;
    // Works from the unshaped cached score, so successive changes do not add up: balance 0.7
    // followed by 0.6 gives the same as 0.6 alone.
    auto shaped = apply_shaping(*cache.entry->score, kept.balance, kept.ring);
    if (!shaped) return std::unexpected(std::move(shaped.error()));
    return std::shared_ptr<const Score>(std::make_shared<const Score>(std::move(*shaped)));
}

}  // namespace player
