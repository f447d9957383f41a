// The hosted-instrument manager over fake companion bundles: discovery
// through real probe children (this program is its own probe child), the
// remembered state, export copies, the output hand-off and the editors.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "audio_testing/audio.hpp"
#include "companion_fixture.hpp"
#include "player/session/worker.hpp"
#include "player_kit/hosting/host.hpp"
#include "x11_testing/xvfb.hpp"

namespace player_kit {
namespace {

using namespace player_kit::test;
using player::InsertState;
using player::Role;

// Takes the same host name as found_bundle and BesideProgram, so the hosts and the direct searches
// of these tests go by one plug-in folder name.
AppDescriptor test_app() {
    return AppDescriptor{test_host_name(), "Vt-01", {1, 2, 3}};
}

// The waker is default-constructed: these tests move the host along by calling poll_plugin_host
// themselves rather than waiting for a repaint.
PluginHost new_host() {
    return PluginHost(test_app(), player::RepaintWaker{});
}

// Identity comes from the spec and the last two strings stay empty, so two states built from the
// same spec and flag compare equal. The tests rely on that to show that a remembered state was
// left untouched.
InsertState state_of(const CompanionSpec& companion, bool bypassed = false) {
    return InsertState{companion.uid, companion.name, companion.vendor, bypassed, "", ""};
}

// Polls as the interface does until the discovery is over; its last code.
std::uint8_t poll_until_discovered(PluginHost& host, cpal::AudioOutput* output = nullptr) {
    // Overwritten in any case, since eventually runs its condition at least once before it looks
    // at the clock.
    std::uint8_t code = kVstDone;
    EXPECT_TRUE(eventually([&] {
        // The loop ends with the very poll that clears the discovery, so the code kept is the one
        // that reports its outcome. On a timeout the expectation fails and the code of the last
        // poll is returned.
        code = poll_plugin_host(host, output, 1.0f);
        return !host.discovery.has_value();
    }));
    return code;
}

const player::CompanionRecord kPellam = player::companion_record(player::ProductKind::Pellam);

// The slug is the lower-case form that the search tests below write as the product into a bundle's
// identity file.
TEST(CompanionCatalog, SlugsAndPluginNamesComeFromTheProductNames) {
    const auto braxel = player::companion_record(player::ProductKind::Braxel);
    EXPECT_EQ(braxel.slug, "braxel");
    EXPECT_EQ(braxel.plugin_names[0], "Braxel");
    EXPECT_EQ(kPellam.slug, "pellam");
    EXPECT_EQ(player::companion_record(player::ProductKind::Calvane).slug, "calvane");
}

// The vendor is trimmed and compared without ASCII case, but it must match as a whole: "Tarsel"
// does not stand for "Tarsel Software".
TEST(PluginClasses, SameClassAndCompanionClassCompareTrimmedWithoutAsciiCase) {
    vst3_host::ClassDescriptor d;
    d.uid = "50656c6c616d00000000000000000001";
    d.vendor = "Tarsel Software";
    EXPECT_TRUE(same_class(ClassKey{d.uid, "  tarsel SOFTWARE\t"}, d));
    // The uid gets no such leniency: the same digits with an upper-case C are another class.
    EXPECT_FALSE(same_class(ClassKey{"50656C6C616D00000000000000000001", d.vendor}, d));
    EXPECT_FALSE(same_class(ClassKey{d.uid, "Tarsel"}, d));
    // Vendor and name must both fit; the two refusals below each break just one of them.
    EXPECT_TRUE(is_companion_class(kPellam, " TARSEL software ", " pellam"));
    EXPECT_FALSE(is_companion_class(kPellam, "Tarsel", "Pellam"));
    EXPECT_FALSE(is_companion_class(kPellam, "Tarsel Software", "Braxel"));
    // The folder form is in lower case with hyphens for the spaces.
    EXPECT_EQ(plugin_folder_name("Vantorelle Drum Player"), "vantorelle-drum-player");
}

TEST(PluginHostState, DrumsHaveNoCompanionButKeepTheRememberedState) {
    auto host = new_host();
    // The refusal comes at once and no discovery is left running, so there is nothing to poll for.
    EXPECT_EQ(start_plugin_discovery(host, Role::drums, std::nullopt, true), kVstIncompatible);
    EXPECT_FALSE(host.discovery);
    const auto state = state_of(CompanionSpec{});
    // The code says incompatible, yet the state is still stored, as the check on remembered shows.
    // A caller must not read this code as "nothing changed".
    EXPECT_EQ(select_instrument_plugin(host, Role::drums, state, nullptr), kVstIncompatible);
    EXPECT_FALSE(host.discovery);
    EXPECT_EQ(host.remembered, state);
    // Captured unchanged, so a performance file keeps it.
    auto captured = capture_insert_state(host);
    // The result has two layers: the outer one tells whether capturing worked, the inner one
    // whether there is a state to save.
    ASSERT_TRUE(captured);
    EXPECT_EQ(*captured, state);
    // No state: nothing remembered any more, done.
    EXPECT_EQ(select_instrument_plugin(host, Role::drums, std::nullopt, nullptr), kVstDone);
    EXPECT_FALSE(host.remembered);
    captured = capture_insert_state(host);
    ASSERT_TRUE(captured);
    // Capturing still succeeds here; it is the inner optional that is empty.
    EXPECT_FALSE(*captured);
}

// With no chosen path, a remembered vendor other than the companion's ends the start at once with
// the missing code. The state has to survive that, or saving afterwards would lose the other
// maker's settings.
TEST(PluginHostState, AnotherMakersStateIsOnlyFoundFromAChosenPath) {
    auto host = new_host();
    CompanionSpec other;
    other.vendor = "Other Maker";
    host.remembered = state_of(other);
    EXPECT_EQ(start_plugin_discovery(host, Role::keys, std::nullopt, false), kVstMissing);
    EXPECT_FALSE(host.discovery);
    EXPECT_EQ(host.remembered, state_of(other));
}

// Three outcomes: nothing remembered gives success with no copy, a remembered state that is not
// bypassed gives an error because its plug-in is not loaded, and a bypassed one gives success with
// no copy, as it would not sound anyway.
TEST(PluginHostState, ExportIsRefusedOnlyForARememberedStateThatIsNotBypassed) {
    auto host = new_host();
    auto copy = copy_plugin_for_export(host);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(*copy);
    host.remembered = state_of(CompanionSpec{}, false);
    copy = copy_plugin_for_export(host);
    ASSERT_FALSE(copy);
    EXPECT_EQ(copy.error(), kVstMissing);
    host.remembered = state_of(CompanionSpec{}, true);
    copy = copy_plugin_for_export(host);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(*copy);
}

// Attaching, unloading and polling have nothing to do without a plug-in and count as done, even
// with a null output. Only opening an editor needs a plug-in and reports it missing.
TEST(PluginHostState, OutputOperationsWithoutAPlugin) {
    auto host = new_host();
    EXPECT_EQ(attach_plugin_to_output(host, nullptr), kVstDone);
    EXPECT_EQ(open_plugin_editor(host, 1.0f), kVstMissing);
    EXPECT_EQ(unload_plugin(host, nullptr), kVstDone);
    EXPECT_EQ(poll_plugin_host(host, nullptr, 1.0f), kVstDone);
}

// Gives the default companion a uid ending in n as two decimal digits: 7 ends in 07 and 12 in 12.
// Keep n within 0 to 99, or the uid changes its length. The tests use different numbers, so their
// classes stay distinct.
CompanionSpec spec_with(int n) {
    CompanionSpec companion;
    companion.uid =
        "50656c6c616d000000000000000000" + std::string(n < 10 ? "0" : "") + std::to_string(n);
    return companion;
}

// The bundle the search finds, or the code it answers.
std::variant<fs::path, std::uint8_t> found_bundle(
    const std::optional<fs::path>& chosen = std::nullopt,
    const std::optional<ClassKey>& key = std::nullopt) {
    // The folder name is the one BesideProgram is built with, so this search also looks at the
    // copies a test puts next to the program.
    auto found = find_companion_plugin(kPellam, plugin_folder_name(test_host_name()), chosen, key);
    if (const auto* code = std::get_if<std::uint8_t>(&found)) return *code;
    // Paths are made canonical here and in the expectations, so a temporary folder reached through
    // a symbolic link still compares equal.
    return fs::weakly_canonical(std::get<vst3_host::ClassDescriptor>(found).bundle);
}

// Copies are added from the lowest rank to the highest, and each new one must take over from the
// one before: the "Tarsel" folder, "Tarsel Software", the root itself, then the copy beside the
// program. Each has its own uid, which the searches by key at the end need.
TEST(CompanionSearchThreads, TheCopyBesideTheProgramWinsThenTheRootsInOrder) {
    TempHome home;
    BesideProgram beside(plugin_folder_name(test_host_name()));
    // The folder beside the program exists but is empty. No bundle at all gives the missing code,
    // while bundles that do not fit give the incompatible one.
    EXPECT_EQ(found_bundle(), (std::variant<fs::path, std::uint8_t>(kVstMissing)));
    const auto tarsel = home.vst3() / "Tarsel" / "Pellam.vst3";
    const auto tarsel_software = home.vst3() / "Tarsel Software" / "Pellam.vst3";
    const auto root = home.vst3() / "Pellam.vst3";
    const auto shipped = beside.plugins() / "Pellam.vst3";
    make_companion(tarsel, spec_with(3));
    EXPECT_EQ(found_bundle(), (std::variant<fs::path, std::uint8_t>(fs::weakly_canonical(tarsel))));
    make_companion(tarsel_software, spec_with(4));
    EXPECT_EQ(found_bundle(),
              (std::variant<fs::path, std::uint8_t>(fs::weakly_canonical(tarsel_software))));
    make_companion(root, spec_with(2));
    EXPECT_EQ(found_bundle(), (std::variant<fs::path, std::uint8_t>(fs::weakly_canonical(root))));
    make_companion(shipped, spec_with(1));
    EXPECT_EQ(found_bundle(),
              (std::variant<fs::path, std::uint8_t>(fs::weakly_canonical(shipped))));
    // A key of another class passes over all of them.
    EXPECT_EQ(found_bundle(std::nullopt, ClassKey{spec_with(9).uid, "Tarsel Software"}),
              (std::variant<fs::path, std::uint8_t>(kVstIncompatible)));
    // The key's class is found wherever it lies.
    EXPECT_EQ(found_bundle(std::nullopt, ClassKey{spec_with(4).uid, "tarsel software"}),
              (std::variant<fs::path, std::uint8_t>(fs::weakly_canonical(tarsel_software))));
}

TEST(CompanionSearchThreads, AnotherCompanionsProductIsTakenOnlyFromAChosenPath) {
    TempHome home;
    const auto bundle = home.vst3() / "Pellam.vst3";
    auto companion = spec_with(5);
    // Name and vendor still say Pellam, so the product in the identity file alone makes the search
    // pass over this bundle.
    companion.product = "braxel";
    make_companion(bundle, companion);
    EXPECT_EQ(found_bundle(), (std::variant<fs::path, std::uint8_t>(kVstIncompatible)));
    // Naming the path lifts that refusal for the same, unchanged bundle.
    EXPECT_EQ(found_bundle(bundle),
              (std::variant<fs::path, std::uint8_t>(fs::weakly_canonical(bundle))));
    // Its own product, and an effect for keys, decide the same way.
    const auto own = home.path() / "own" / "Pellam.vst3";
    auto own_spec = spec_with(6);
    own_spec.product = "pellam";
    make_companion(own, own_spec);
    EXPECT_EQ(found_bundle(own), (std::variant<fs::path, std::uint8_t>(fs::weakly_canonical(own))));
    // The old bundle has to go first, because a rename onto a folder that is not empty fails.
    fs::remove_all(bundle);
    fs::create_directories(home.vst3());
    fs::rename(own, bundle);
    // The bundle moved from a folder outside the search roots to one inside them. Its product is
    // the companion's own, so the search now takes it without a chosen path.
    EXPECT_EQ(found_bundle(), (std::variant<fs::path, std::uint8_t>(fs::weakly_canonical(bundle))));
    // A chosen path that is not a .vst3 bundle is not scanned.
    EXPECT_EQ(found_bundle(home.path() / "own"),
              (std::variant<fs::path, std::uint8_t>(kVstIncompatible)));
}

TEST(CompanionSearchThreads, AnEffectIsNoKeysCompanion) {
    TempHome home;
    auto companion = spec_with(7);
    // The only departure from a spec that fits, in a folder the search is known to cover, so the
    // refusal can only come from the category.
    companion.sub_categories = "Fx|Delay";
    make_companion(home.vst3() / "Tarsel" / "Pellam.vst3", companion);
    EXPECT_EQ(found_bundle(), (std::variant<fs::path, std::uint8_t>(kVstIncompatible)));
}

// A host with the companion in ~/.vst3 loaded through discovery.
struct LoadedHost {
    // Declared first on purpose: HOME is switched before the bundle path is formed and the search
    // runs, and the folder is removed only after the host below has been destroyed.
    TempHome home;
    fs::path bundle = home.vst3() / "Pellam.vst3";
    PluginHost host = new_host();
    // Borrowed from the loaded module, not owned. Tests use it to script the fake's answers and to
    // read its recorded calls.
    vst3_host::testing::FakeWorld* world = nullptr;

    // Runs the whole path once: write the bundle, start the discovery, poll it to its end, then
    // reach into the module it loaded. A given output is passed on to each of those polls.
    explicit LoadedHost(int n, cpal::AudioOutput* output = nullptr) {
        make_companion(bundle, spec_with(n));
        EXPECT_EQ(start_plugin_discovery(host, Role::keys, std::nullopt, false), kVstDone);
        EXPECT_TRUE(host.discovery);
        EXPECT_EQ(poll_until_discovered(host, output), kVstDone);
        // Must come after the discovery: world_of does not load the module itself and answers null
        // unless this process already has it.
        world = world_of(bundle);
        if (!host.loaded || world == nullptr) {
            ADD_FAILURE() << "the companion was not loaded";
            // A constructor cannot use the ASSERT macros, and the tests go on to dereference both
            // loaded and world, so the program stops here.
            std::abort();
        }
    }
    int calls_of(std::string_view method) const {
        int n = 0;
        // Counts calls whose text starts with the method's name, so anything recorded after the
        // name does not matter. A longer method name with the same beginning would be counted too.
        for (const auto& call : world->calls()) n += call.rfind(method, 0) == 0 ? 1 : 0;
        return n;
    }
};

TEST(PluginHostThreads, DiscoveryLoadsTheCompanionAndTheSameClassReloadsWithoutIt) {
    LoadedHost f(10);
    const auto& descriptor = f.host.loaded->instance.descriptor();
    EXPECT_EQ(descriptor.name, "Pellam");
    EXPECT_EQ(descriptor.uid, spec_with(10).uid);
    // No output was given, so the plug-in is prepared at 48000 until it is attached to a device
    // with another rate.
    EXPECT_EQ(f.host.loaded->prepared_rate, 48000u);
    EXPECT_FALSE(f.host.remembered);

    f.host.loaded->bypass->store(true);
    auto captured = capture_insert_state(f.host);
    ASSERT_TRUE(captured);
    ASSERT_TRUE(*captured);
    EXPECT_EQ((*captured)->uid, descriptor.uid);
    EXPECT_EQ((*captured)->name, "Pellam");
    EXPECT_EQ((*captured)->vendor, "Tarsel Software");
    EXPECT_TRUE((*captured)->bypassed);

    // Drops the calls made while loading, so the setState count below belongs to the selection
    // alone.
    f.world->clear_calls();
    // The address serves only as the instance's identity. It is compared and never read, since the
    // selection replaces that instance.
    const auto* before = &f.host.loaded->instance.cell();
    EXPECT_EQ(select_instrument_plugin(f.host, Role::keys, *captured, nullptr), kVstDone);
    // The class is already loaded, so a new instance is made on the spot without a search.
    EXPECT_FALSE(f.host.discovery);
    ASSERT_TRUE(f.host.loaded);
    EXPECT_NE(&f.host.loaded->instance.cell(), before);
    EXPECT_TRUE(f.host.loaded->bypass->load());  // from the state
    EXPECT_FALSE(f.host.remembered);
    EXPECT_EQ(f.calls_of("IComponent::setState"), 1);

    // A state of another class is remembered and looked for again.
    auto other = state_of(spec_with(11));
    // Done means only that the search has started; the loaded plug-in is gone already and the
    // outcome comes from polling.
    EXPECT_EQ(select_instrument_plugin(f.host, Role::keys, other, nullptr), kVstDone);
    EXPECT_FALSE(f.host.loaded);
    ASSERT_TRUE(f.host.discovery);
    // During a discovery there is no settled state to save, so capturing fails rather than
    // answering with an empty one.
    EXPECT_EQ(capture_insert_state(f.host).error(), kVstError);
    EXPECT_EQ(copy_plugin_for_export(f.host).error(), kVstMissing);
    // The bundle on disk holds uid 10 and the state asks for 11. The search fails, and the state
    // stays for a later try.
    EXPECT_EQ(poll_until_discovered(f.host), kVstIncompatible);
    EXPECT_EQ(f.host.remembered, other);
}

TEST(PluginHostThreads, ExportCopiesTheLiveInstanceUnlessBypassed) {
    LoadedHost f(12);
    auto copy = copy_plugin_for_export(f.host);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(*copy);
    // The copy sits in an optional inside the result, hence the two stars. The live instance runs
    // at 48000 while the export gets 44100, so the processor's rate must come from the argument.
    auto processor = make_export_processor(std::move(**copy), 44100);
    ASSERT_TRUE(processor) << processor.error();
    EXPECT_TRUE((*processor)->may_block());
    EXPECT_EQ((*processor)->sample_rate(), 44100.0);
    EXPECT_EQ((*processor)->kind(), player::InsertKind::instrument);
    // Bypassing the live plug-in turns the same request into a success without a copy, so an empty
    // result is not a failure.
    f.host.loaded->bypass->store(true);
    copy = copy_plugin_for_export(f.host);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(*copy);
}

TEST(PluginHostThreads, AFailingInstantiationKeepsThePluginAndTheState) {
    LoadedHost f(13);
    const auto* before = &f.host.loaded->instance.cell();
    // From here on the fake refuses to initialize, so making the second instance fails after the
    // module is already in use.
    f.world->answer("IPluginBase::initialize", vst3::kResultFalse);
    // A copy rather than a reference, because the descriptor belongs to the instance that a
    // successful call would replace.
    auto descriptor = f.host.loaded->instance.descriptor();
    f.host.remembered = state_of(spec_with(13));
    EXPECT_EQ(instantiate_plugin(f.host, descriptor, nullptr), kVstError);
    // Back to normal answers, so the refusal further down is due to the class and not to the
    // scripted failure.
    f.world->clear_answers();
    ASSERT_TRUE(f.host.loaded);
    // The same address means the old instance was kept, not replaced by an equal one.
    EXPECT_EQ(&f.host.loaded->instance.cell(), before);
    EXPECT_EQ(f.host.remembered, state_of(spec_with(13)));
    // A remembered state of another class is refused before anything loads.
    f.host.remembered = state_of(spec_with(99));
    EXPECT_EQ(instantiate_plugin(f.host, descriptor, nullptr), kVstIncompatible);
    EXPECT_EQ(&f.host.loaded->instance.cell(), before);
}

TEST(PluginHostThreads, AttachAtANewRatePreparesOnceAndTheSameRateOnlyHandsOver) {
    audio_testing::ClockedDevice device;
    // Offers only 44100, which differs from the 48000 the plug-in is loaded with, so the first
    // attach has to prepare it anew.
    device.rates = {44100};
    audio_testing::AlsaConfig config;
    config.clocked_device("clocked", device).default_device("clocked");
    auto scoped = audio_testing::ScopedAlsaConfig::install(config);
    ASSERT_TRUE(scoped) << scoped.error();
    auto session = player::open_session(player::kDrumsProfile, player::RepaintWaker{});
    ASSERT_TRUE(session);
    auto output = cpal::start_audio_output(Role::drums, player::new_shared_output_state(),
                                           player::RepaintWaker{});
    ASSERT_TRUE(output) << output.error();
    // Not running yet: the device refuses.
    LoadedHost f(14);
    // Nothing has polled the output yet; the loop below polls until it reports that it is running.
    EXPECT_EQ(attach_plugin_to_output(f.host, &*output), kVstDevice);
    ASSERT_TRUE(eventually([&] {
        EXPECT_EQ(cpal::poll_audio_output(*output, *session), std::nullopt);
        return output->running.has_value();
    }));
    // Loading has already prepared the plug-in once; clearing makes the counts below those of the
    // attaches.
    f.world->clear_calls();
    EXPECT_EQ(attach_plugin_to_output(f.host, &*output), kVstDone);
    EXPECT_EQ(f.calls_of("IAudioProcessor::setupProcessing"), 1);
    EXPECT_EQ(f.host.loaded->prepared_rate, 44100u);
    EXPECT_EQ(attach_plugin_to_output(f.host, &*output), kVstDone);
    // Still one after the second attach: the rate already fits, so only the hand-over is repeated.
    EXPECT_EQ(f.calls_of("IAudioProcessor::setupProcessing"), 1);
    // The render stream takes the newest processor; the hand-over shows as
    // processing at the device's rate.
    ASSERT_TRUE(eventually([&] { return f.calls_of("IAudioProcessor::process") > 0; }));
    // Unloading detaches it and frees the plug-in.
    EXPECT_EQ(unload_plugin(f.host, &*output), kVstDone);
    EXPECT_FALSE(f.host.loaded);
    // Unloading returns before every object is gone, as the output may still hold the processor.
    // The polls go on until the fake counts none alive.
    ASSERT_TRUE(eventually([&] {
        (void)cpal::poll_audio_output(*output, *session);
        return f.world->live_objects() == 0;
    }));
}

TEST(PluginHostThreads, TheEditorOpensInAppElseInAWindowOfItsOwn) {
    auto server = x11_testing::Xvfb::start();
    ASSERT_TRUE(server) << server.error();
    LoadedHost f(16);
    // Set before the first opening, which asks the plug-in for its view.
    f.world->settings.make_view = true;
    EXPECT_EQ(open_plugin_editor(f.host, 1.0f), kVstDone);
    ASSERT_TRUE(f.host.loaded->embedded_editor);
    EXPECT_TRUE(f.host.loaded->embedded_editor->active());
    EXPECT_FALSE(f.host.loaded->editor_window);
    EXPECT_EQ(open_plugin_editor(f.host, 1.0f), kVstDone);  // already open
    // Needed before the next step: opening while an editor is up just answers done and would not
    // look at the changed view settings.
    close_plugin_editor(f.host);
    EXPECT_FALSE(f.host.loaded->embedded_editor);

    // A view that refuses the frame surface gets a window.
    f.world->settings.view.platform_types = {"X11EmbedWindowID"};
    EXPECT_EQ(open_plugin_editor(f.host, 1.0f), kVstDone);
    EXPECT_FALSE(f.host.loaded->embedded_editor);
    ASSERT_TRUE(f.host.loaded->editor_window);
    EXPECT_TRUE(f.host.loaded->editor_window->alive());
    close_plugin_editor(f.host);
    EXPECT_FALSE(f.host.loaded->editor_window);

    // Neither: the window code.
    f.world->settings.view.platform_types = {};
    EXPECT_EQ(open_plugin_editor(f.host, 1.0f), kVstWindow);
    // A failed opening leaves nothing behind that a later poll would report.
    EXPECT_EQ(poll_plugin_host(f.host, nullptr, 1.0f), kVstDone);
}

std::vector<float> read_floats(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    // The capture is still being written, so the file may end inside a sample. The division drops
    // the rest: 10 bytes give 2 floats. A file that cannot be opened gives an empty list.
    std::vector<float> out(bytes.size() / sizeof(float));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

// The longest run of one loud value on the left channel of interleaved
// stereo from `from` on: the fake instrument holds a constant level per
// note, which the built-in drums never do.
std::size_t longest_plateau(const std::vector<float>& samples, std::size_t from) {
    std::size_t best = 0;
    std::size_t run = 0;
    // Steps over whole frames and compares with the frame before, so it starts one frame late;
    // `from` must be even to stay on the left channel. Left values 0.2, 0.2, 0.2, 0.3 give runs of
    // 1, 2 and 0, so the result is 2, one less than the number of equal frames.
    for (std::size_t i = from + 2; i + 1 < samples.size(); i += 2) {
        // The level check is needed because silence is a constant value too and would count as one
        // long run.
        run = std::abs(samples[i]) > 0.05f && samples[i] == samples[i - 2] ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// Looks at both channels and gives 0 when nothing lies at or after `from`.
float peak_from(const std::vector<float>& samples, std::size_t from) {
    float peak = 0.0f;
    for (std::size_t i = from; i < samples.size(); ++i) peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

// The last second of the capture: loud, and whether the fake instrument's
// held levels are in it.
struct CaptureTail {
    bool loud = false;
    bool held_levels = false;
};

CaptureTail capture_tail(const fs::path& path, std::size_t from) {
    constexpr std::size_t kSecond = 96000;  // 48 kHz stereo
    const auto samples = read_floats(path);
    // The whole second must lie after `from`, so sound captured before that point cannot decide
    // the answer. Until enough has arrived both flags stay false and the callers keep waiting.
    if (samples.size() < from + kSecond) return {};
    const std::size_t start = samples.size() - kSecond;
    // 256 repeats are about 5.3 ms at 48 kHz.
    return {peak_from(samples, start) > 0.05f, longest_plateau(samples, start) >= 256};
}

TEST(PluginHostPulse, TheKeysCompanionPlaysIntoTheOutputUntilUnloaded) {
    auto server = audio_testing::PulseServer::start();
    ASSERT_TRUE(server) << server.error();
    audio_testing::AlsaConfig config;
    config.pulse_device("pulse_out", server->server()).default_device("pulse_out");
    auto scoped = audio_testing::ScopedAlsaConfig::install(config);
    ASSERT_TRUE(scoped) << scoped.error();
    auto dir = audio_testing::TempDir::create().value();
    const auto capture_path = dir.path() / "capture.raw";
    // Started before the output, so the capture holds the sound from its beginning.
    auto capture = server->start_capture(capture_path);
    ASSERT_TRUE(capture) << capture.error();

    auto session = player::open_session(player::kDrumsProfile, player::RepaintWaker{});
    ASSERT_TRUE(session);
    auto control = player::new_shared_output_state();
    // Set before the output starts, so the drums play without a further command.
    control->playing.store(1);
    auto output = cpal::start_audio_output(Role::drums, control, player::RepaintWaker{});
    ASSERT_TRUE(output) << output.error();
    // Each wait below has to keep calling this, since the output and the session move on only when
    // polled. Results that are ready are taken and dropped.
    const auto poll_output = [&] {
        EXPECT_EQ(cpal::poll_audio_output(*output, *session), std::nullopt);
        (void)player::take_prepared_result(*session);
    };
    ASSERT_TRUE(eventually([&] {
        poll_output();
        return output->running.has_value();
    }));
    // The built-in drums sound, without held levels. (The sink may lag the
    // output by seconds, so only what the capture holds decides.)
    ASSERT_TRUE(eventually([&] {
        poll_output();
        return capture_tail(capture_path, 0).loud;
    }));
    EXPECT_FALSE(capture_tail(capture_path, 0).held_levels);

    // Found through a probe child, loaded and handed to the running output.
    const std::size_t loaded_at = read_floats(capture_path).size();
    LoadedHost f(20, &*output);
    EXPECT_EQ(f.host.loaded->prepared_rate, 48000u);
    EXPECT_EQ(attach_plugin_to_output(f.host, &*output), kVstDone);
    // Waits for a held level rather than for loudness, because the drums were already loud before
    // the plug-in came.
    ASSERT_TRUE(eventually([&] {
        poll_output();
        return capture_tail(capture_path, loaded_at).held_levels;
    })) << "no held note level in the capture";

    // Unloaded: the built-in drums again.
    EXPECT_EQ(unload_plugin(f.host, &*output), kVstDone);
    // Notes held before the unloading can still be arriving and stay within the last second for a
    // while, so this waits until that second is loud without them.
    ASSERT_TRUE(eventually([&] {
        poll_output();
        const auto tail = capture_tail(capture_path, loaded_at);
        return tail.loud && !tail.held_levels;
    })) << "the held levels stay";
    // Comes last because every wait above reads the file this process writes.
    x11_testing::stop_process(*capture);
}

}  // namespace
}  // namespace player_kit
