// The state chunk through host streams, and the shared application's
// operations behind it: readiness, render engines, encoding and restoring,
// with the readiness wait cut to 200 ms.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "player/session/document_file.hpp"
#include "player_kit/vst/state.hpp"
#include "vst3_host/com/application.hpp"
#include "vst3_host/com/stream.hpp"
#include "vst_fixtures.hpp"

namespace player_kit::vst {
namespace {

using namespace vst_test;

constexpr std::chrono::milliseconds kTestWait{200};
// For a take that must outlast the wait: composing one takes far longer.
constexpr std::chrono::milliseconds kShortWait{1};

// Hands out one byte per read, answering `answer` when a byte came; writes nothing.
class OneByteStream final : public vst3::Object<OneByteStream, vst3::IBStream> {
  public:
    static OneByteStream* create(std::vector<std::uint8_t> bytes,
                                 vst3::tresult answer = vst3::kResultFalse) {
        return new OneByteStream(std::move(bytes), answer);
    }
    // Ignores how much was asked for beyond one byte, so a reader has to loop and add up the
    // counts. At the end, or for a count below 1, it reports 0 bytes.
    vst3::tresult read(void* buffer, vst3::int32 count, vst3::int32* read) override {
        if (position_ >= bytes_.size() || count < 1) {
            *read = 0;
            return vst3::kResultFalse;
        }
        static_cast<std::uint8_t*>(buffer)[0] = bytes_[position_++];
        *read = 1;
        // By default this is kResultFalse even though a byte came: a reader must go by the count,
        // not take the answer as the end of the stream.
        return answer_;
    }
    vst3::tresult write(void*, vst3::int32, vst3::int32* written) override {
        *written = 0;
        return vst3::kResultOk;
    }
    // Neither seek nor tell works, so a load from this stream can only succeed by reading forward,
    // without asking for the size first.
    vst3::tresult seek(vst3::int64, vst3::int32, vst3::int64*) override {
        return vst3::kNotImplemented;
    }
    vst3::tresult tell(vst3::int64*) override { return vst3::kNotImplemented; }

  private:
    // The destructor is private, so the object lives on the heap and goes away through its
    // reference count; the tests hold it in Releasing.
    friend class vst3::Object<OneByteStream, vst3::IBStream>;
    OneByteStream(std::vector<std::uint8_t> bytes, vst3::tresult answer)
        : bytes_(std::move(bytes)), answer_(answer) {}
    ~OneByteStream() = default;
    std::vector<std::uint8_t> bytes_;
    vst3::tresult answer_;
    std::size_t position_ = 0;
};

// Reports 0 bytes for every read and write.
class EmptyStream final : public vst3::Object<EmptyStream, vst3::IBStream> {
  public:
    static EmptyStream* create() { return new EmptyStream(); }
    // Success with no bytes: a reader that looped on the result alone would never finish.
    vst3::tresult read(void*, vst3::int32, vst3::int32* read) override {
        *read = 0;
        return vst3::kResultOk;
    }
    vst3::tresult write(void*, vst3::int32, vst3::int32* written) override {
        *written = 0;
        return vst3::kResultOk;
    }
    vst3::tresult seek(vst3::int64, vst3::int32, vst3::int64*) override {
        return vst3::kNotImplemented;
    }
    vst3::tresult tell(vst3::int64*) override { return vst3::kNotImplemented; }

  private:
    friend class vst3::Object<EmptyStream, vst3::IBStream>;
    EmptyStream() = default;
    ~EmptyStream() = default;
};

std::unique_ptr<PluginInstance> waiting_instance() {
    auto plugin = instance();
    plugin->application->ready_wait = kTestWait;
    return plugin;
}

// Builds a chunk as a host would hand it over: the payload's size in four bytes, lowest first,
// then the payload. "12345" becomes 5, 0, 0, 0 and the five characters. The size does not count
// the four bytes themselves.
std::vector<std::uint8_t> chunk_of(std::string_view payload) {
    const auto n = static_cast<std::uint32_t>(payload.size());
    std::vector<std::uint8_t> bytes = {
        static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
        static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
    for (const char c : payload) bytes.push_back(static_cast<std::uint8_t>(c));
    return bytes;
}

// A failed save is recorded but does not stop the caller, which then gets whatever bytes reached
// the stream.
std::vector<std::uint8_t> save(PluginInstance& plugin) {
    Releasing<vst3_host::HostStream> stream(vst3_host::HostStream::create());
    EXPECT_EQ(get_state(plugin, stream.get()), vst3::kResultOk);
    return stream->take_bytes();
}

vst3::tresult load(PluginInstance& plugin, const std::vector<std::uint8_t>& bytes) {
    Releasing<vst3_host::HostStream> stream(vst3_host::HostStream::create(bytes));
    return set_state(plugin, stream.get());
}

// Copies the document under the lock, so the caller can compare it after the lock is free. The
// tests that hold the guard themselves read the state directly instead.
player::Document document_of(PluginInstance& plugin) {
    auto guard = plugin.application->mutex.lock();
    EXPECT_TRUE(guard);
    return plugin.application->state.document;
}

// The result is unwrapped without a check, so the document must be one that encodes.
std::string encoded(const player::Document& document) {
    return *player::encode_document(document, player::kDrumsProfile);
}

// A take whose composing outlasts a short wait: 32 bars with 16 regions
// re-taken, each composed as a take of its own.
void make_slow(player::Settings& take) {
    std::string chart = "G | D/F# | Em C | D";
    // Four bars and seven repeats of them: 4 + 7 * 4 = 32.
    for (int i = 1; i < 8; ++i) chart += " | G | D/F# | Em C | D";
    player::set_take_chart(take, chart);
    for (std::uint16_t i = 0; i < 16; ++i) {
        // Regions run from beat 0 to 4, 8 to 12 and so on up to 120 to 124. The gap between
        // neighbours keeps them sixteen separate regions.
        const auto first = static_cast<std::uint16_t>(i * 8);
        // A failure here leaves only this helper; the calling test goes on with the regions made
        // so far.
        ASSERT_TRUE(player::edit_beat_regions(
            take, player::Beats{first, static_cast<std::uint16_t>(first + 4)}));
    }
}

TEST(PluginState, ASavedChunkIsItsLengthThenTheDocumentAndLoadsAgain) {
    auto plugin = waiting_instance();
    const std::vector<std::uint8_t> chunk = save(*plugin);
    ASSERT_GE(chunk.size(), 4u);
    // Put together by hand, lowest byte first, so that the layout is checked independently of the
    // code that reads chunks.
    const std::uint32_t length = chunk[0] | chunk[1] << 8 | chunk[2] << 16 | chunk[3] << 24;
    EXPECT_EQ(length, chunk.size() - 4);
    const std::string payload(chunk.begin() + 4, chunk.end());
    const player::Document saved = *player::decode_document(payload);
    EXPECT_EQ(saved.level, 0.85f);
    EXPECT_TRUE(saved.follow);
    EXPECT_EQ(saved, document_of(*plugin));

    // Component setState, then the controller's setComponentState.
    EXPECT_EQ(load(*plugin, chunk), vst3::kResultOk);
    EXPECT_EQ(load(*plugin, chunk), vst3::kResultOk);
    EXPECT_EQ(document_of(*plugin), saved);

    // The same chunk one byte at a time, each with kResultFalse: both the length and the payload
    // have to be gathered over many reads.
    Releasing<OneByteStream> trickle(OneByteStream::create(chunk));
    EXPECT_EQ(set_state(*plugin, trickle.get()), vst3::kResultOk);
}

TEST(PluginState, BadChunksChangeNothing) {
    auto plugin = waiting_instance();
    // Level 0.5 and the flipped setting differ from a fresh instance, so a refused chunk that
    // reset the document to its defaults would show up as well as one that was partly applied.
    player::Document changed = document_of(*plugin);
    changed.level = 0.5f;
    changed.alternate = true;
    ASSERT_EQ(load(*plugin, chunk_of(encoded(changed))), vst3::kResultOk);
    ASSERT_EQ(document_of(*plugin), changed);

    // The header claims 0x9C * 256 + 0x40 = 39,936 + 64 = 40,000 bytes, but two follow.
    std::vector<std::uint8_t> too_long = chunk_of("{}");
    too_long[0] = 0x40;  // 40,000
    too_long[1] = 0x9C;
    // The header still says 5 while four bytes are left, so the stream ends inside the payload.
    std::vector<std::uint8_t> short_payload = chunk_of("12345");
    short_payload.pop_back();
    // A length of one past the limit is refused before the payload is read; at the limit
    // the payload is read and then refused as no document.
    std::vector<std::uint8_t> past_limit = chunk_of(std::string(kStateChunkLimit + 1, ' '));
    struct Case {
        std::vector<std::uint8_t> bytes;
        vst3::tresult result;
    };
    // The two results tell where a load stopped. kInvalidArgument means that no whole payload
    // within the limit could be read: a cut header, a cut payload or too large a length.
    // kResultFalse means that the payload was read but is no document; a length of 0 belongs here,
    // as an empty payload reads without trouble.
    const Case cases[] = {
        {too_long, vst3::kInvalidArgument},
        {{1, 0}, vst3::kInvalidArgument},
        {chunk_of("{\"version\":1"), vst3::kResultFalse},
        {short_payload, vst3::kInvalidArgument},
        {chunk_of(""), vst3::kResultFalse},
        {chunk_of("not a document"), vst3::kResultFalse},
        {chunk_of(std::string(kStateChunkLimit, ' ')), vst3::kResultFalse},
        {past_limit, vst3::kInvalidArgument},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(*plugin, c.bytes), c.result) << c.bytes.size();
        EXPECT_EQ(document_of(*plugin), changed);
        // The gain and the follow flag live in cells of their own beside the document, so they are
        // checked separately: a refused chunk must not reach them either.
        EXPECT_EQ(plugin->host_link->target_gain.load(), 0.5f);
        EXPECT_EQ(plugin->follow->load(), 1);
    }
    Releasing<EmptyStream> empty(EmptyStream::create());
    // A read that succeeds with 0 bytes ends the load instead of being tried again.
    EXPECT_EQ(set_state(*plugin, empty.get()), vst3::kInvalidArgument);
    EXPECT_EQ(set_state(*plugin, nullptr), vst3::kInvalidArgument);
    // A read that brings a byte but answers neither ok nor false ends the load.
    Releasing<OneByteStream> refusing(
        OneByteStream::create(chunk_of(encoded(changed)), vst3::kNotImplemented));
    EXPECT_EQ(set_state(*plugin, refusing.get()), vst3::kInvalidArgument);
    EXPECT_EQ(document_of(*plugin), changed);
}

TEST(PluginState, SavingRefusesLargePayloadsStreamsThatTakeNothingAndPoison) {
    Releasing<vst3_host::HostStream> stream(vst3_host::HostStream::create());
    const std::vector<std::uint8_t> large(kStateChunkLimit + 1, '{');
    // The size is checked before the length goes out, so the stream stays empty rather than
    // holding a header without its payload.
    EXPECT_EQ(write_state_chunk(*stream.get(), large), vst3::kInvalidArgument);
    EXPECT_TRUE(stream->take_bytes().empty()) << "nothing written";
    const std::vector<std::uint8_t> limit(kStateChunkLimit, ' ');
    // Writing does not look into the payload: spaces are no document, yet exactly the limit is
    // accepted. The size below adds the four length bytes.
    EXPECT_EQ(write_state_chunk(*stream.get(), limit), vst3::kResultOk);
    EXPECT_EQ(stream->take_bytes().size(), kStateChunkLimit + 4);

    auto plugin = waiting_instance();
    Releasing<EmptyStream> empty(EmptyStream::create());
    // The stream answers ok but takes 0 bytes; saving goes by the count and reports failure.
    EXPECT_EQ(get_state(*plugin, empty.get()), vst3::kResultFalse);
    EXPECT_EQ(get_state(*plugin, nullptr), vst3::kInvalidArgument);

    // Saved while the lock still works, so that the refusal of this chunk further down comes from
    // the poisoned lock and not from its bytes.
    const std::vector<std::uint8_t> chunk = save(*plugin);
    {
        // The scope frees the guard before the calls below, which then meet a poisoned lock rather
        // than a held one.
        auto guard = plugin->application->mutex.lock();
        ASSERT_TRUE(guard);
        guard->poison();
    }
    Releasing<vst3_host::HostStream> after(vst3_host::HostStream::create());
    EXPECT_EQ(get_state(*plugin, after.get()), vst3::kResultFalse);
    EXPECT_EQ(load(*plugin, chunk), vst3::kResultFalse);
    // Saving takes the lock before it looks at the stream; loading reads the stream first.
    EXPECT_EQ(get_state(*plugin, nullptr), vst3::kResultFalse);
    EXPECT_EQ(set_state(*plugin, nullptr), vst3::kInvalidArgument);
    // Too long a chunk is refused while it is being read, before the lock matters, so the answer
    // is the same as on a working instance.
    EXPECT_EQ(load(*plugin, chunk_of(std::string(kStateChunkLimit + 1, ' '))),
              vst3::kInvalidArgument);
    vst3::ProcessSetup prepared = setup();
    EXPECT_EQ(setup_processing(*plugin, &prepared), vst3::kResultFalse);
}

TEST(PluginState, SavingFlushesPendingEditsFirst) {
    auto plugin = waiting_instance();
    Releasing<vst3_host::HostComponentHandler> handler(vst3_host::HostComponentHandler::create());
    ASSERT_EQ(set_component_handler(*plugin, handler.get()), vst3::kResultOk);
    // Only puts the edit into the plug-in's queue; the handler has not heard of it yet. Saving has
    // to pass it on, which the count of 1 drained edit shows.
    queue_edit(*plugin->edits, {kEditPerform, 0, 0.3});
    save(*plugin);
    std::vector<vst3_host::ParameterEdit> drained;
    drained.reserve(4);
    EXPECT_EQ(handler->drain(drained), 1u);
}

TEST(PluginApplicationThreads, BuiltInPluginMode) {
    // The escape takes exactly four hex digits, so the text is VT, an en dash and then 01.
    EXPECT_EQ(plugin_descriptor(), (AppDescriptor{"Vantorelle", "VT\u201301", {0x67, 0x77, 0xFF}}));
    auto plugin = waiting_instance();
    auto guard = plugin->application->mutex.lock();
    ASSERT_TRUE(guard);
    const PlayerState& state = plugin->application->state;
    EXPECT_EQ(state.hosting_kind, 1);
    EXPECT_EQ(state.theme_choice, 1);
    EXPECT_EQ(plugin->follow->load(), 1);
    EXPECT_EQ(plugin->host_link->target_gain.load(), 0.85f);
    EXPECT_FALSE(plugin->reset_request->load());
    // Compares addresses, not values: the instance and the player state share one output link and
    // one follow cell. With separate copies, a change made on one side would never reach the
    // other.
    EXPECT_EQ(plugin->host_link.get(), state.output.get());
    EXPECT_EQ(plugin->follow.get(), state.hosting_cell.get());
}

TEST(PluginApplicationThreads, RenderEnginesAtSupportedRatesOnceReady) {
    auto plugin = waiting_instance();
    PluginApplication& app = *plugin->application;
    auto guard = app.mutex.lock();
    ASSERT_TRUE(guard);
    // Remembered to show that a refused rate leaves the session alone: no edit counted and no
    // output link attached.
    const std::uint64_t edits = app.state.session.edit_counter();
    EXPECT_FALSE(render_engine(app, 8000));
    EXPECT_EQ(app.state.session.edit_counter(), edits) << "nothing attached";
    EXPECT_FALSE(app.state.session.has_output_link());

    // Long enough for the opening take to be composed even on a slow machine, so a missing engine
    // here means more than a wait that ran out.
    app.ready_wait = std::chrono::seconds(120);
    auto engine = render_engine(app, 44100);
    ASSERT_TRUE(engine);
    EXPECT_TRUE(app.state.session.has_output_link());
    EXPECT_TRUE(wait_until_ready(app));

    // A take still composing when the wait runs out: no engine.
    app.ready_wait = kShortWait;
    player::Document slow = app.state.document;
    make_slow(slow.takes[0]);
    // True means that the document was accepted, not that its take is composed; the engine asked
    // for next therefore finds the session not ready within 1 ms.
    ASSERT_TRUE(apply_loaded_performance(app.state, slow, HistoryArgument::Keep));
    EXPECT_FALSE(render_engine(app, 48000));
}

TEST(PluginApplicationThreads, RestoringDocuments) {
    auto plugin = waiting_instance();
    PluginApplication& app = *plugin->application;
    // Held to the end of the test, so the functions below are called as their callers in the
    // plug-in would call them, with the lock already taken.
    auto guard = app.mutex.lock();
    ASSERT_TRUE(guard);
    const auto encoded_now = encode_state(app);
    ASSERT_TRUE(encoded_now);
    // Read back from the encoded bytes, so the later comparisons rest on what a host would have
    // stored.
    const player::Document opening = *player::decode_document(*encoded_now);
    EXPECT_EQ(opening.level, 0.85f);
    EXPECT_TRUE(opening.follow);

    // Bytes that are not a document change nothing.
    const std::string junk = "{\"version\":1,\"level\":2}";
    EXPECT_FALSE(restore_state(
        app, std::span(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size())));
    EXPECT_EQ(app.state.document, opening);

    // Follow off and another level.
    player::Document quiet = opening;
    quiet.follow = false;
    quiet.level = 0.25f;
    const std::string quiet_json = encoded(quiet);
    EXPECT_TRUE(restore_state(
        app,
        std::span(reinterpret_cast<const std::uint8_t*>(quiet_json.data()), quiet_json.size())));
    // The restore itself sets the follow cell and the gain; no poll comes between.
    EXPECT_EQ(plugin->follow->load(), 0);
    EXPECT_EQ(plugin->host_link->target_gain.load(), 0.25f);

    // A host level change reaches the document at the next poll step.
    EXPECT_EQ(set_param_normalized(*plugin, 0, 0.6), vst3::kResultOk);
    EXPECT_EQ(app.state.document.level, 0.25f);
    // Until this step the document keeps 0.25 although the host has already set 0.6. Code that
    // reads the level from the document sees the host's change only after a poll.
    poll_session(app.state);
    EXPECT_EQ(app.state.document.level, 0.6f);

    // A take that outlasts the wait: false now, installed once it arrives.
    app.ready_wait = kShortWait;
    player::Document slow = opening;
    make_slow(slow.takes[0]);
    const std::string slow_json = encoded(slow);
    // Here false does not mean refused: the document waits in pending_restore, whereas the junk
    // above was dropped.
    EXPECT_FALSE(restore_state(
        app, std::span(reinterpret_cast<const std::uint8_t*>(slow_json.data()), slow_json.size())));
    EXPECT_NE(app.state.document, slow);
    ASSERT_TRUE(app.state.pending_restore);
    // Waits for the composed take to arrive; the poll after it then installs the document.
    ASSERT_TRUE(player::wait_for_session_result(
        app.state.session, std::chrono::steady_clock::now() + std::chrono::seconds(120)));
    poll_session(app.state);
    EXPECT_EQ(app.state.document.takes, slow.takes);
    // The quiet document had left this at 0, so 1 shows that a late restore sets the follow cell
    // too, not just the takes.
    EXPECT_EQ(plugin->follow->load(), 1);
}

TEST(PluginApplicationThreads, EncodingAfterAWaitThatRanOut) {
    auto plugin = waiting_instance();
    PluginApplication& app = *plugin->application;
    auto guard = app.mutex.lock();
    ASSERT_TRUE(guard);
    app.ready_wait = std::chrono::seconds(120);
    // Lets the opening take finish first. Without a prepared take to fall back on, the save below
    // would be a different case.
    ASSERT_TRUE(wait_until_ready(app));
    app.ready_wait = kShortWait;
    player::Document slow = app.state.document;
    make_slow(slow.takes[0]);
    ASSERT_TRUE(apply_loaded_performance(app.state, slow, HistoryArgument::Keep));
    // Makes sure that the slow take is still being composed; had it finished already, the save
    // would prove nothing about a wait that ran out.
    ASSERT_TRUE(app.state.session.busy());
    // An earlier prepared take lets the current document be saved.
    const auto saved = encode_state(app);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*player::decode_document(*saved), app.state.document);
}

}  // namespace
}  // namespace player_kit::vst
