// The plug-in's audio processor over the real session: setup, the block
// checks, the Volume points splitting a block, notes as host events, blocks
// without buffers, silence flags, allocation and a second thread changing
// the instance while the audio thread renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "alloc/allocation_trap.hpp"
#include "player/session/document_file.hpp"
#include "vst_fixtures.hpp"

namespace player_kit::vst {
namespace {

using namespace vst_test;

// An exact test: a very small sample still counts as sound, and so does NaN, which compares
// unequal to zero. Negative zero counts as silent, and an empty vector gives true.
bool all_zero(const std::vector<float>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; });
}

TEST(PluginSetup, RefusesBadSetupsAndPreparesAtTheNearestRate) {
    auto plugin = instance();
    // Before any setup there is no sample rate to measure a tail by, and the answer is 0.
    EXPECT_EQ(get_tail_samples(*plugin), 0u);
    EXPECT_EQ(setup_processing(*plugin, nullptr), vst3::kInvalidArgument);
    struct Case {
        vst3::ProcessSetup setup;
        vst3::tresult result;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Two kinds of refusal: a sample format or block length that can't be used gives
    // kInvalidArgument, while a rate outside the accepted range, or NaN, gives kResultFalse. The
    // length 1'048'577 is one above the largest accepted, which the setup at 44100.5 uses below.
    const Case cases[] = {
        {{0, vst3::SymbolicSampleSizes::kSample64, 512, kRate}, vst3::kInvalidArgument},
        {setup(kRate, 0), vst3::kInvalidArgument},
        {setup(kRate, 1'048'577), vst3::kInvalidArgument},
        {setup(8000.0), vst3::kResultFalse},
        {setup(192'000.5), vst3::kResultFalse},
        {setup(nan), vst3::kResultFalse},
    };
    for (Case c : cases) {
        EXPECT_EQ(setup_processing(*plugin, &c.setup), c.result)
            << c.setup.sampleRate << " " << c.setup.maxSamplesPerBlock;
    }
    // A refused setup leaves no renderer behind, and activation needs one.
    EXPECT_FALSE(plugin->renderer);
    EXPECT_EQ(set_active(*plugin, 1), vst3::kResultFalse) << "nothing prepared yet";

    vst3::ProcessSetup odd = setup(44100.5, 1'048'576);
    ASSERT_EQ(setup_processing(*plugin, &odd), vst3::kResultOk);
    ASSERT_TRUE(plugin->renderer);
    // The fractional rate is rounded to the nearest whole one, 44100.5 up to 44101. The tail is
    // two seconds at that rate: 2 × 44101 = 88202 frames, and 96000 for the next setup at 48000.
    EXPECT_EQ(plugin->renderer->sample_rate, 44101u);
    EXPECT_EQ(get_tail_samples(*plugin), 88202u);

    vst3::ProcessSetup standard = setup(kRate);
    ASSERT_EQ(setup_processing(*plugin, &standard), vst3::kResultOk);
    EXPECT_EQ(get_tail_samples(*plugin), 96000u);
    ASSERT_EQ(set_active(*plugin, 1), vst3::kResultOk);
    // The same setup was accepted a moment ago, so the refusal comes from being active alone. A
    // host has to deactivate before it prepares again.
    EXPECT_EQ(setup_processing(*plugin, &standard), vst3::kInvalidArgument) << "active";
}

TEST(PluginSetup, BusArrangementsAndSampleSizes) {
    auto plugin = instance();
    vst3::SpeakerArrangement stereo = vst3::SpeakerArr::kStereo;
    vst3::SpeakerArrangement mono = vst3::SpeakerArr::kMono;
    // The one layout taken is no input and a single stereo output. Mono output or an added input
    // is answered with kResultFalse, so the host can propose something else.
    EXPECT_EQ(set_bus_arrangements(*plugin, nullptr, 0, &stereo, 1), vst3::kResultOk);
    EXPECT_EQ(set_bus_arrangements(*plugin, nullptr, 0, &mono, 1), vst3::kResultFalse);
    EXPECT_EQ(set_bus_arrangements(*plugin, &stereo, 1, &stereo, 1), vst3::kResultFalse);
    vst3::SpeakerArrangement got = 0;
    EXPECT_EQ(get_bus_arrangement(*plugin, vst3::BusDirections::kOutput, 0, &got), vst3::kResultOk);
    EXPECT_EQ(got, vst3::SpeakerArr::kStereo);
    // With no input bus, index 0 is already out of range in that direction.
    EXPECT_EQ(get_bus_arrangement(*plugin, vst3::BusDirections::kInput, 0, &got),
              vst3::kInvalidArgument);
    EXPECT_EQ(can_process_sample_size(*plugin, vst3::SymbolicSampleSizes::kSample32),
              vst3::kResultTrue);
    EXPECT_EQ(can_process_sample_size(*plugin, vst3::SymbolicSampleSizes::kSample64),
              vst3::kResultFalse);
    // Processing can start only after activation, and this instance was never set up or activated.
    EXPECT_EQ(set_processing(*plugin, 1), vst3::kResultFalse) << "not active";
}

TEST(PluginProcess, RefusesBadBlocksBeforeAnyChange) {
    auto plugin = running_instance();
    EXPECT_EQ(process(*plugin, nullptr), vst3::kInvalidArgument);
    {
        // One frame more than the length the instance was prepared for.
        HostBlock too_long(kMaxBlock + 1);
        EXPECT_EQ(process(*plugin, &too_long.data), vst3::kInvalidArgument);
    }
    {
        HostBlock two_buses(64);
        vst3::AudioBusBuffers buses[2] = {two_buses.bus, two_buses.bus};
        two_buses.data.outputs = buses;
        two_buses.data.numOutputs = 2;
        EXPECT_EQ(process(*plugin, &two_buses.data), vst3::kInvalidArgument);
    }
    {
        HostBlock mono(64);
        mono.bus.numChannels = 1;
        EXPECT_EQ(process(*plugin, &mono.data), vst3::kInvalidArgument);
        // The buffer still holds the value HostBlock put there, so the block was refused before a
        // sample was written.
        EXPECT_EQ(mono.left[0], 0.25f) << "nothing rendered";
    }
    {
        HostBlock overlapping(64);
        std::vector<float> shared(128);
        // Two channels of 64 frames in 128 samples. With the right one starting at 63 they share
        // sample 63 and the block is refused; starting at 64 they only touch, which is allowed.
        overlapping.channels = {shared.data(), shared.data() + 63};
        overlapping.bus.channelBuffers32 = overlapping.channels.data();
        EXPECT_EQ(process(*plugin, &overlapping.data), vst3::kInvalidArgument);
        overlapping.channels = {shared.data(), shared.data() + 64};
        EXPECT_EQ(process(*plugin, &overlapping.data), vst3::kResultOk) << "adjacent";
    }
    {
        HostBlock doubles(64);
        doubles.data.symbolicSampleSize = vst3::SymbolicSampleSizes::kSample64;
        EXPECT_EQ(process(*plugin, &doubles.data), vst3::kInvalidArgument);
    }
}

TEST(PluginProcess, AnInactiveBlockIsSilentAndAFlushTakesOnlyOffsetZero) {
    auto plugin = instance();
    // Prepared but not activated, which is the state the first half of this test needs.
    vst3::ProcessSetup prepared = setup();
    ASSERT_EQ(setup_processing(*plugin, &prepared), vst3::kResultOk);

    HostBlock block(64);
    // The call succeeds without activation, but the buffers must be cleared and not left as they
    // came. The flags carry one bit per channel, so 3 marks both as silent.
    EXPECT_EQ(process(*plugin, &block.data), vst3::kResultOk);
    EXPECT_TRUE(all_zero(block.left) && all_zero(block.right));
    EXPECT_EQ(block.bus.silenceFlags, 3u);

    Releasing<vst3_host::InputParameterChanges> changes(
        vst3_host::InputParameterChanges::create(4));
    auto* queue = *changes->take_next(kVolumeParameter);
    ASSERT_TRUE(queue->append(5, 0.1));
    // A flush has no frames and no output buffers: the host uses it to hand over parameter changes
    // alone.
    HostBlock flush(0, false);
    flush.data.inputParameterChanges = changes.get();
    EXPECT_EQ(process(*plugin, &flush.data), vst3::kResultOk);
    // In a block of no frames just offset 0 can be due, so the point at 5 is passed over and the
    // gain keeps its starting value of 0.85.
    EXPECT_EQ(plugin->host_link->target_gain.load(), 0.85f) << "offset 5 in a flush";
    // Two points at the same offset show which one counts: the first, 0.4. Had the second been
    // read, the gain would have ended at the limit of 1.
    ASSERT_TRUE(queue->set_points(std::vector<vst3_host::QueuePoint>{{0, 0.4}, {0, 1.7}}));
    EXPECT_EQ(process(*plugin, &flush.data), vst3::kResultOk);
    EXPECT_EQ(plugin->host_link->target_gain.load(), 0.4f) << "a flush reads one point";
    // Alone in the queue, 1.7 is read and brought down to 1, the top of the normalized range.
    ASSERT_TRUE(queue->set_points(std::vector<vst3_host::QueuePoint>{{0, 1.7}}));
    EXPECT_EQ(process(*plugin, &flush.data), vst3::kResultOk);
    EXPECT_EQ(plugin->host_link->target_gain.load(), 1.0f) << "clamped";
}

// Points at 10, 5 and 20 of a 64-frame block sound as host blocks of 10, 10
// and 44 frames with the level set between them: the point at 5 comes after
// 10 and is skipped.
TEST(PluginProcess, VolumePointsSplitTheBlock) {
    auto pointed = running_instance();
    Releasing<vst3_host::InputParameterChanges> changes(
        vst3_host::InputParameterChanges::create(4));
    // A queue of another parameter and a second queue of Volume are ignored.
    ASSERT_TRUE((*changes->take_next(7))->append(0, 0.0));
    // The first queue for Volume is the one that counts. The other two queues hold 0 at offset 0,
    // so reading either would silence the start of the block and break the comparison with the
    // split instance.
    auto* queue = *changes->take_next(kVolumeParameter);
    ASSERT_TRUE(
        queue->set_points(std::vector<vst3_host::QueuePoint>{{10, 0.2}, {5, 0.0}, {20, 0.6}}));
    ASSERT_TRUE((*changes->take_next(kVolumeParameter))->append(0, 0.0));

    auto split = running_instance();
    std::vector<float> expected_left, expected_right;
    for (int round = 0; round < 20; ++round) {
        // The host position in quarter notes. At 120 beats per minute and 48000 frames a second a
        // quarter lasts 24000 frames, so each 64-frame round moves on by 64 / 24000.
        const double quarters = round * 64 * 120.0 / (kRate * 60.0);
        HostBlock block(64);
        block.context = playing_at(quarters);
        block.data.inputParameterChanges = changes.get();
        ASSERT_EQ(process(*pointed, &block.data), vst3::kResultOk);
        // The last accepted point stays in force after the block, which sets the level the next
        // round starts from.
        EXPECT_EQ(pointed->host_link->target_gain.load(), 0.6f);

        // The same frames as three host blocks.
        std::vector<float> left, right;
        // Frames 0 to 10, 10 to 20 and 20 to 64: the cuts lie at the two points that are accepted.
        const vst3::int32 cuts[] = {0, 10, 20, 64};
        // The first piece plays at the level from before the block: the starting 0.85 in round 0,
        // and afterwards the 0.6 left by the last point of the previous round.
        const double levels[] = {round == 0 ? 0.85 : 0.6, 0.2, 0.6};
        for (int piece = 0; piece < 3; ++piece) {
            ASSERT_EQ(set_param_normalized(*split, kVolumeParameter, levels[piece]),
                      vst3::kResultOk);
            HostBlock part(cuts[piece + 1] - cuts[piece]);
            // Each piece gets the position of its own first frame, so to the second instance the
            // three blocks are one continuous stretch of time.
            part.context = playing_at(quarters + cuts[piece] * 120.0 / (kRate * 60.0));
            ASSERT_EQ(process(*split, &part.data), vst3::kResultOk);
            left.insert(left.end(), part.left.begin(), part.left.end());
            right.insert(right.end(), part.right.begin(), part.right.end());
        }
        for (std::size_t i = 0; i < 64; ++i) {
            // A small tolerance is enough here, because the two instances reach the same levels by
            // different routes: points inside a block and parameter calls between blocks.
            EXPECT_NEAR(block.left[i], left[i], 1e-6f) << round << " " << i;
            EXPECT_NEAR(block.right[i], right[i], 1e-6f) << round << " " << i;
        }
    }
}

TEST(PluginProcess, HostBlockSizesDoNotChangeTheOutput) {
    constexpr vst3::int32 kTotal = 48000;
    auto reference = running_instance();
    const HostRun whole = run_blocks(*reference, kTotal, 4096);
    // Guards the comparisons below, which two runs without notes or sound would pass as well.
    ASSERT_FALSE(whole.events.empty());
    EXPECT_FALSE(all_zero(whole.left));
    // From a single frame up to more than a thousand, including 333 and 1100, which don't divide
    // the total evenly. Samples are compared exactly, so nothing audible may depend on where the
    // host cuts its blocks.
    for (const vst3::int32 block : {1, 64, 333, 512, 1100}) {
        auto plugin = running_instance();
        const HostRun cut = run_blocks(*plugin, kTotal, block);
        EXPECT_EQ(cut.left, whole.left) << block;
        EXPECT_EQ(cut.right, whole.right) << block;
        EXPECT_TRUE(same_events(cut.events, whole.events)) << block;
    }
}

TEST(PluginProcess, NotesBecomeHostEventsAtTheirFrameWithTheirPosition) {
    constexpr vst3::int32 kTotal = 48000;
    auto plugin = running_instance();
    const HostRun run = run_blocks(*plugin, kTotal, 4096);
    // Set when a note falls more than 512 frames into its host block. It shows that offsets are
    // counted from the start of the whole block and not restarted partway through a long one.
    bool beyond_a_piece = false;
    for (const vst3_host::CapturedEvent& captured : run.events) {
        const vst3::Event& event = captured.event;
        EXPECT_EQ(event.busIndex, 0);
        EXPECT_EQ(event.flags, 0);
        // The position must belong to the note's own frame and not to the start of its block: a
        // note at frame 24000 sits at 1.0.
        const double expected_ppq = static_cast<double>(captured.frame) * 120.0 / (kRate * 60.0);
        EXPECT_NEAR(event.ppqPosition, expected_ppq, 1e-9);
        if (event.sampleOffset % 4096 > 512) beyond_a_piece = true;
        if (event.type == vst3::Event::kNoteOnEvent) {
            EXPECT_EQ(event.noteOn.channel, 9) << "drums";
            // No note id is given, which VST 3 writes as -1.
            EXPECT_EQ(event.noteOn.noteId, -1);
            EXPECT_GT(event.noteOn.velocity, 0.0f);
        } else {
            EXPECT_EQ(event.type, vst3::Event::kNoteOffEvent);
        }
    }
    EXPECT_TRUE(beyond_a_piece);

    // Without output buffers the same notes come at the same frames.
    auto silent = running_instance();
    // The last argument leaves out the audio buffers. Notes and the cursor must still advance, or
    // the two instances would drift apart for hosts that take events alone.
    const HostRun without = run_blocks(*silent, kTotal, 4096, false);
    EXPECT_TRUE(same_events(without.events, run.events));
    EXPECT_EQ(silent->renderer->stream.cursor.position, plugin->renderer->stream.cursor.position);
}

TEST(PluginProcess, HostEventsOfEachKind) {
    struct Case {
        player::BlockEvent in;
        vst3::uint16 type;
    };
    // The first field of each input event is 0, while the call below passes 17 as the offset: the
    // host event takes its place from the argument. Full velocity 127 becomes 1.0, and the channel
    // 0x19 is cut to its low four bits, 9.
    const Case cases[] = {
        {{0, 9, player::kBlockNoteOn, 38, 127}, vst3::Event::kNoteOnEvent},
        {{0, 0x19, player::kBlockNoteOff, 38, 0}, vst3::Event::kNoteOffEvent},
        {{0, 7, player::kBlockPedal, 1, 0}, vst3::Event::kLegacyMIDICCOutEvent},
        {{0, 7, player::kBlockPedal, 0, 0}, vst3::Event::kLegacyMIDICCOutEvent},
    };
    for (const Case& c : cases) {
        const vst3::Event out = host_note_event(c.in, 17, 2.5);
        EXPECT_EQ(out.type, c.type);
        EXPECT_EQ(out.sampleOffset, 17);
        EXPECT_EQ(out.ppqPosition, 2.5);
        if (c.type == vst3::Event::kNoteOnEvent) {
            EXPECT_EQ(out.noteOn.velocity, 1.0f);
            EXPECT_EQ(out.noteOn.pitch, 38);
            EXPECT_EQ(out.noteOn.length, 0);
        } else if (c.type == vst3::Event::kNoteOffEvent) {
            EXPECT_EQ(out.noteOff.channel, 9) << "the low four bits";
            EXPECT_EQ(out.noteOff.noteId, -1);
        } else {
            // A pedal event becomes MIDI controller 64, the sustain pedal, with data1 as the
            // switch: 1 sends 127 and 0 sends 0.
            EXPECT_EQ(out.midiCCOut.controlNumber, 64);
            EXPECT_EQ(out.midiCCOut.channel, 7);
            EXPECT_EQ(out.midiCCOut.value, c.in.data1 == 1 ? 127 : 0);
        }
    }
}

TEST(PluginProcess, FollowingTheHostOrKeepingItsOwnTransport) {
    auto plugin = running_instance();
    // An invalid tempo: the link's tempo is 0.
    HostBlock fast(512);
    // 600 beats per minute isn't accepted as a tempo, yet the block is still processed and the
    // host's play state is still taken over.
    fast.context = playing_at(0.0, 600.0);
    ASSERT_EQ(process(*plugin, &fast.data), vst3::kResultOk);
    EXPECT_EQ(plugin->host_link->host_tempo.load(), 0.0f);
    EXPECT_EQ(plugin->host_link->playing.load(), 1) << "following: the host plays";

    HostBlock stopped(512);
    stopped.context = playing_at(0.0);
    // Clears just the playing bit, so the tempo in the context stays valid and reaches the link as
    // 120.
    stopped.context.state &= ~vst3::ProcessContextState::kPlaying;
    ASSERT_EQ(process(*plugin, &stopped.data), vst3::kResultOk);
    EXPECT_EQ(plugin->host_link->host_tempo.load(), 120.0f);
    EXPECT_EQ(plugin->host_link->playing.load(), 0);

    // Not following: the host's play state changes nothing.
    plugin->follow->store(0);
    HostBlock playing(512);
    // The host plays while the link still holds 0 from the stopped block. If the host were
    // followed here, both checks below would turn to playing.
    playing.context = playing_at(0.0);
    ASSERT_EQ(process(*plugin, &playing.data), vst3::kResultOk);
    EXPECT_EQ(plugin->host_link->playing.load(), 0);
    EXPECT_FALSE(plugin->renderer->stream.cursor.playing);
    // Starts the plug-in's own transport. The next block reports a stopped host, and the cursor
    // must run regardless.
    plugin->host_link->playing.store(1);
    HostBlock own(512);
    own.context = stopped.context;
    ASSERT_EQ(process(*plugin, &own.data), vst3::kResultOk);
    EXPECT_TRUE(plugin->renderer->stream.cursor.playing) << "its own transport plays";
    EXPECT_EQ(plugin->host_link->playing.load(), 1);
}

TEST(PluginProcess, SilenceFlagsPerChannelAndAnInactiveOutputBus) {
    auto plugin = running_instance();
    // A kit panned fully left leaves the right channel silent.
    {
        // The lock is held while the document is copied, edited and restored, and is released at
        // the end of this scope, before the first block is processed.
        auto app = plugin->application->mutex.lock();
        ASSERT_TRUE(app);
        player::Document left = plugin->application->state.document;
        for (player::Channel& channel : left.takes[0].sound.kit.channels) channel.pan = -100;
        // The edited document goes in as encoded state, the same path by which a host restores a
        // saved project, so the renderer picks up the pan from there.
        const std::string json = *player::encode_document(left, player::kDrumsProfile);
        ASSERT_TRUE(restore_state(
            *plugin->application,
            std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size())));
    }
    std::vector<vst3::uint64> flags;
    for (int i = 0; i < 40; ++i) {
        HostBlock block(1024);
        block.context = playing_at(i * 1024 * 120.0 / (kRate * 60.0));
        ASSERT_EQ(process(*plugin, &block.data), vst3::kResultOk);
        flags.push_back(block.bus.silenceFlags);
        // Bit 0 belongs to the left channel and bit 1 to the right. The test works both ways: a
        // flag on a sounding channel fails, and so does a missing flag on a silent one.
        EXPECT_EQ((block.bus.silenceFlags & 1) != 0, all_zero(block.left));
        EXPECT_EQ((block.bus.silenceFlags & 2) != 0, all_zero(block.right));
    }
    // Some block must have the value 2, left sounding and right silent. Without this the loop
    // would also pass if the kit never played.
    EXPECT_NE(std::find(flags.begin(), flags.end(), 2u), flags.end()) << "left sounding only";

    // Turns the output bus off while the instance stays active and the host keeps playing.
    plugin->audio_output_active.store(false);
    HostBlock muted(1024);
    // Continues right after the 40 blocks above, so the position doesn't jump.
    muted.context = playing_at(40 * 1024 * 120.0 / (kRate * 60.0));
    Releasing<vst3_host::OutputEventStore> store(event_store());
    muted.data.outputEvents = store.get();
    ASSERT_TRUE(store->open(0, 1024));
    const auto before = plugin->renderer->stream.cursor.position;
    ASSERT_EQ(process(*plugin, &muted.data), vst3::kResultOk);
    EXPECT_TRUE(all_zero(muted.left) && all_zero(muted.right));
    EXPECT_EQ(muted.bus.silenceFlags, 3u);
    // A silent bus doesn't stop the transport, so the place in the music is right when the bus is
    // switched on again.
    EXPECT_NE(plugin->renderer->stream.cursor.position, before) << "time still advances";
}

TEST(PluginProcess, ProcessNeitherAllocatesNorFrees) {
    if (!alloc_testing::AllocationTrap::available()) {
        GTEST_SKIP() << "the sanitizers own the allocator";
    }
    auto plugin = running_instance();
    Releasing<vst3_host::InputParameterChanges> changes(
        vst3_host::InputParameterChanges::create(4));
    // Points at 10 and 300 put level changes inside the 1024-frame blocks, so that path is
    // measured too.
    ASSERT_TRUE((*changes->take_next(kVolumeParameter))
                    ->set_points(std::vector<vst3_host::QueuePoint>{{10, 0.5}, {300, 0.7}}));
    Releasing<vst3_host::OutputEventStore> store(event_store());
    HostBlock block(1024);
    HostBlock no_output(1024, false);
    for (HostBlock* b : {&block, &no_output}) {
        b->data.inputParameterChanges = changes.get();
        b->data.outputEvents = store.get();
    }
    ASSERT_TRUE(store->open(0, 1024));
    // The first block takes over the instrument and is left outside the counted loop, which
    // measures steady running.
    ASSERT_EQ(process(*plugin, &block.data), vst3::kResultOk);  // takes the instrument
    std::size_t allocations = 0;
    std::size_t frees = 0;
    for (int i = 1; i < 60; ++i) {
        block.context = playing_at(i * 1024 * 120.0 / (kRate * 60.0));
        no_output.context = block.context;
        // Asked for before the trap is set, so the request itself isn't counted but whatever the
        // next block does about it is. Round 30 is even and renders with buffers.
        if (i == 30) request_render_reset(*plugin);
        // Made anew in each round, after the contexts are written, so that it covers the process
        // call and not the test's own preparation.
        alloc_testing::AllocationTrap trap;
        // Even rounds render into buffers and odd ones run without, which puts both paths under
        // the trap on the same instance.
        EXPECT_EQ(process(*plugin, i % 2 == 0 ? &block.data : &no_output.data), vst3::kResultOk);
        allocations += trap.allocations();
        frees += trap.frees();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
}

TEST(PluginThreads, RendersWhileAnotherThreadChangesTheInstance) {
    auto plugin = running_instance();
    // Tells the audio thread to stop. The thread reads it once per block, so it finishes the block
    // in hand first.
    std::atomic<bool> done{false};
    // Counts the blocks answered with kResultFalse, which is how the main thread learns that the
    // audio thread met a held lock.
    std::atomic<int> busy{0};
    std::thread audio([&] {
        Releasing<vst3_host::OutputEventStore> store(event_store());
        for (int i = 0; !done.load(); ++i) {
            HostBlock block(256);
            block.context = playing_at(i * 256 * 120.0 / (kRate * 60.0));
            block.data.outputEvents = store.get();
            (void)store->reset();
            (void)store->open(0, 256);
            const vst3::tresult result = process(*plugin, &block.data);
            // The audio thread doesn't wait for the processor. A block it can't render is reported
            // as kResultFalse, and its buffers must be cleared all the same, or the host would
            // play what was left in them.
            if (result == vst3::kResultFalse) {
                busy.fetch_add(1);
                EXPECT_TRUE(all_zero(block.left) && all_zero(block.right));
            } else {
                EXPECT_EQ(result, vst3::kResultOk);
            }
        }
    });
    for (int round = 0; round < 3; ++round) {
        // Sweeps Volume from 0 to 1 in steps of 0.01 while blocks are being rendered. Each change
        // must be accepted, whatever the audio thread is doing.
        for (int i = 0; i <= 100; ++i) {
            EXPECT_EQ(set_param_normalized(*plugin, kVolumeParameter, i / 100.0), vst3::kResultOk);
        }
        vst3::ProcessSetup again = setup();
        EXPECT_EQ(setup_processing(*plugin, &again), vst3::kInvalidArgument) << "active";
        // Deactivate, prepare, activate, start processing: a setup is refused while active, and
        // processing needs activation. The audio thread keeps calling process throughout, so its
        // blocks land between these steps as well.
        EXPECT_EQ(set_active(*plugin, 0), vst3::kResultOk);
        EXPECT_EQ(setup_processing(*plugin, &again), vst3::kResultOk);
        EXPECT_EQ(set_active(*plugin, 1), vst3::kResultOk);
        EXPECT_EQ(set_processing(*plugin, 1), vst3::kResultOk);
    }
    {
        // A held processor lock: silence and kResultFalse for the block.
        auto held = plugin->processor.lock();
        ASSERT_TRUE(held);
        const int before = busy.load();
        // The deadline turns a block that is never refused into a failed check after 60 seconds
        // instead of a test that hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (busy.load() == before && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        EXPECT_GT(busy.load(), before);
    }
    // Set after the lock above has been released. The thread uses plugin, done and busy by
    // reference, so it has to be joined before they go out of scope.
    done.store(true);
    audio.join();
}

}  // namespace
}  // namespace player_kit::vst
