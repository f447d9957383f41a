/*
 * Pins the exact wording and numbering of the host's errors. Two tables pair an error built by its
 * factory function with the enumerator number and the full sentence it must render, and an
 * automation error is also checked when wrapped in a HostError. The remaining tests cover unusual
 * payload values, the fixed call names that ABI errors quote, equality by payload, and the abort
 * when a kind with a payload is built without one. The tests share no state, so their order does
 * not matter.
 */
#include "vst3_host/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <set>

namespace vst3_host {
namespace {

using K = HostError::Kind;
using A = AutomationError;

// A new kind needs a row here as well as its enumerator, because the row count is compared with
// kKindCount at the end. Inserting a kind in the middle shifts the numbers of all later rows.
TEST(HostErrorText, EveryVariantRendersItsRow) {
    // The direction is printed as a capitalised word in the audio bus messages ("VST3 Input bus
    // 0"), unlike the event bus messages, whose lower-case "input" is part of the fixed sentence.
    const auto in = Direction::Input;
    const auto out = Direction::Output;
    // Payloads of one row mostly differ from each other, so swapped arguments change the text:
    // audio_bus_channels(in, 1, 6, 2) must read bus 1, 6 channels, expected 2. Number formats are
    // pinned too: 0xF8 prints in decimal as 248, 4294967295 stays unsigned, a class count of -1
    // keeps its sign, and a rate of 44100.0 prints without a decimal point.
    const struct {
        HostError error;
        // Expected numeric value of the error's kind, written out by hand so that reordering the
        // enumerators is noticed.
        int number;
        const char* text;
    } rows[] = {
        {HostError::bundle_not_found("/plugins/Keys.vst3"), 0,
         "VST3 bundle not found at /plugins/Keys.vst3"},
        {HostError::library_load("/p/K.so", "cannot open shared object file"), 1,
         "failed to load VST3 library /p/K.so: cannot open shared object file"},
        {HostError::missing_factory_export("/p/K.so"), 2,
         "VST3 module does not export GetPluginFactory: /p/K.so"},
        {HostError::unsupported_class_count(-1), 3,
         "VST3 factory reported an unsupported class count of -1"},
        {HostError::unsupported_program_count(8193), 4,
         "VST3 controller reported an unsupported program count of 8193"},
        {HostError::class_not_found("00112233445566778899aabbccddeeff"), 5,
         "VST3 class 00112233445566778899aabbccddeeff was not found in module"},
        {HostError::invalid_uid("xyz"), 6, "invalid VST3 UID string: xyz"},
        {HostError::abi_call(labels::kSetupProcessing, 2), 7,
         "VST3 ABI call `setupProcessing` failed with status 2"},
        {HostError::invalid_audio_configuration("invalid rate 0"), 8,
         "invalid audio configuration: invalid rate 0"},
        {HostError::plain(K::UsePlanarEntryPoint), 9,
         "use the planar audio bus entry point for this VST3 instance"},
        {HostError::plain(K::PreparedForStereo), 10,
         "the VST3 instance was prepared for stereo audio"},
        {HostError::plain(K::OfflineNotPrepared), 11,
         "prepare the VST3 processor in offline mode before bouncing audio"},
        {HostError::plain(K::BounceLayoutChanged), 12,
         "the VST3 processor changed its latency or audio layout during the bounce"},
        {HostError::plain(K::BounceExceedsCapacity), 13,
         "the requested VST3 bounce exceeds the audio buffer capacity"},
        {HostError::plain(K::InvalidOutputCapture), 14,
         "invalid VST3 output capture configuration"},
        {HostError::plain(K::OutputCaptureReserve), 15,
         "could not reserve VST3 output capture storage"},
        {HostError::event_output_bus_unavailable(2), 16, "VST3 event output bus 2 is unavailable"},
        {HostError::plain(K::EventOutputsNeedPreparation), 17,
         "the VST3 event outputs need preparation after an I/O change"},
        {HostError::plain(K::NoCompletedEventOutput), 18,
         "there is no completed VST3 event output block"},
        {HostError::event_input_bus_unavailable(4294967295u), 19,
         "VST3 event input bus 4294967295 is unavailable"},
        {HostError::plain(K::EventInputsNeedPreparation), 20,
         "the VST3 event inputs need preparation"},
        {HostError::event_input_bus_repeated(1), 21,
         "VST3 event input bus 1 is selected more than once"},
        {HostError::plain(K::EventInputStorageExceeded), 22,
         "VST3 event input exceeds its prepared storage"},
        {HostError::invalid_event(3, 511), 23,
         "invalid VST3 event for input bus 3 at block offset 511"},
        {HostError::midi_output_unrepresentable(0xF8), 24,
         "VST3 MIDI output message 248 has no processor input representation"},
        {HostError::plain(K::SourceRejectedEventWrites), 25,
         "the VST3 source processor rejected one or more event writes"},
        {HostError::event_rate_mismatch(44100.0, 48000.0), 26,
         "VST3 event routing needs matching rates, but the source is 44100 Hz and the destination "
         "is 48000 Hz"},
        {HostError::event_frame_mismatch(512, 256), 27,
         "VST3 event routing expected 512 frames for the destination block, found 256"},
        {HostError::plain(K::MidiMappingNotPrepared), 28,
         "prepare the VST3 MIDI controller mapping before delivering controllers"},
        {HostError::plain(K::MidiMappingChanged), 29,
         "the VST3 MIDI controller mapping changed and needs preparation"},
        {HostError::plain(K::MidiMappingInvalid), 30,
         "the VST3 MIDI controller mapping configuration or assignment is invalid"},
        {HostError::midi_mapping_limit(2048), 31,
         "VST3 MIDI controller mappings exceed the configured limit of 2048"},
        {HostError::invalid_controller_event(7), 32,
         "VST3 controller event 7 has an invalid address, value or block offset"},
        {HostError::controller_block_limit(1024), 33,
         "the VST3 MIDI controller block exceeds its limit of 1024 mapped changes"},
        {HostError::plain(K::AudioLayoutNeedsPreparation), 34,
         "the VST3 audio layout needs preparation after an I/O change"},
        {HostError::plain(K::RestoreThroughReplacement), 35,
         "restore state for this VST3 layout through a replacement instance"},
        {HostError::audio_bus_unavailable(out, 3), 36,
         "VST3 Output bus 3 is unavailable for audio"},
        {HostError::audio_bus_bound_twice(in, 0), 37, "VST3 Input bus 0 is bound more than once"},
        {HostError::audio_bus_channels(in, 1, 6, 2), 38,
         "VST3 Input bus 1 has 6 channels, expected 2"},
        {HostError::audio_channel_frames(out, 0, 1, 256, 512), 39,
         "VST3 Output bus 0, channel 1 has 256 frames, expected 512"},
        {HostError::plain(K::NoMonoOrStereoPair), 40,
         "the plugin has no mono or stereo main input and output pair"},
        {HostError::stereo_insert_frames(512, 511), 41,
         "stereo insert input has 512 left frames and 511 right frames"},
        {HostError::sidechain_channels(1, 2), 42, "sidechain has 1 channels, expected 2"},
        {HostError::sidechain_frames(1, 64, 128), 43,
         "sidechain channel 1 has 64 frames, expected 128"},
        {HostError::invalid_clock_position(17), 44,
         "invalid VST3 process clock position at block offset 17"},
        {HostError::clock_frames(600, 10, 512), 45,
         "VST3 process clock supplied 600 frames at offset 10, maximum 512"},
        {HostError::automation_failed(A::repeated_sample(17, 64)), 46,
         "automation parameter 17 repeats or reverses sample 64"},
        {HostError::plain(K::SharedProcessorUnavailable), 47,
         "the shared VST3 processor is unavailable"},
        {HostError::note_event_reserve(1024), 48, "could not reserve 1024 VST3 note events"},
        {HostError::editor_unavailable("plugin does not provide an editor view"), 49,
         "plugin editor unavailable: plugin does not provide an editor view"},
        {HostError::state_encoding("plugin mutex poisoned"), 50,
         "state encoding error: plugin mutex poisoned"},
        {HostError::state_class_mismatch("aa", "bb"), 51,
         "VST3 state belongs to class aa, expected bb"},
        {HostError::plain(K::StateCapacity), 52, "VST3 state exceeds the state stream capacity"},
        {HostError::plain(K::ReplacementRetired), 53,
         "the VST3 replacement source has been retired"},
        {HostError::io_error(std::make_error_code(std::errc::no_such_file_or_directory)), 54,
         "I/O error: No such file or directory"},
    };
    // A set drops duplicates, so two rows with the same number leave it smaller than the kind
    // count.
    std::set<int> numbers;
    for (const auto& row : rows) {
        // These checks are non-fatal, so one run reports every row that differs instead of
        // stopping at the first.
        EXPECT_EQ(static_cast<int>(row.error.kind), row.number);
        EXPECT_EQ(row.error.to_string(), row.text) << row.number;
        // The free function has to give the same sentence as the member, with nothing added around
        // it.
        EXPECT_EQ(describe_host_error(row.error), row.text) << row.number;
        numbers.insert(row.number);
    }
    // Together with the next check this rules out gaps: if kKindCount is 55 and the largest number
    // is 54, the 55 distinct numbers listed from 0 upwards are exactly 0 to 54.
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(HostError::kKindCount));
    EXPECT_EQ(*numbers.rbegin(), 54);
}

// Automation errors have their own numbering from 0 to 8, separate from the HostError kinds: a
// repeated sample is 6 here, while the HostError that carries it is 46.
TEST(HostErrorText, EveryAutomationVariantRendersItsRow) {
    // Same row layout as the HostError table, but built from the inner error type so that it can
    // be rendered both alone and wrapped. The limits again use distinct values:
    // point_outside_block(5, 600, 512) is parameter 5, sample 600, block of 512 frames.
    const struct {
        AutomationError error;
        int number;
        const char* text;
    } rows[] = {
        {A::lane_limit(9, 8), 0, "9 parameter lanes exceed the prepared limit of 8"},
        {A::lane_reserve(65535), 1, "could not reserve 65535 VST3 automation lanes"},
        {A::parameter_order(4294967295u), 2,
         "automation parameter 4294967295 must follow the preceding parameter ID"},
        {A::missing_initial_point(3), 3,
         "automation parameter 3 needs an initial point at sample zero"},
        {A::point_range_outside_buffer(3), 4,
         "automation parameter 3 has a point range outside the supplied buffer"},
        {A::point_outside_block(5, 600, 512), 5,
         "automation parameter 5 has a point at sample 600 outside its 512-frame block"},
        {A::repeated_sample(17, 64), 6, "automation parameter 17 repeats or reverses sample 64"},
        {A::non_finite_value(2, 0), 7,
         "automation parameter 2 needs a finite normalized value at sample 0"},
        {A::queue_unavailable(), 8, "the prepared VST3 parameter queue is unavailable"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(static_cast<int>(row.error.kind), row.number);
        // The inner error renders a complete sentence by itself, which is what lets the wrapped
        // form below use it unchanged.
        EXPECT_EQ(row.error.to_string(), row.text) << row.number;
        // Carried by HostError 46 with no prefix of its own.
        EXPECT_EQ(HostError::automation_failed(row.error).to_string(), row.text) << row.number;
    }
}

// Covers values that a formatter easily gets wrong: negative statuses, fractional and non-finite
// rates, very large numbers, invalid UTF-8 and system error codes. The last check expects 2^64 -
// 1, so it holds where size_t has 64 bits.
TEST(HostErrorText, PayloadEdgeCases) {
    // The label goes between the backticks exactly as stored, including its space, and the status
    // keeps its minus sign.
    EXPECT_EQ(HostError::abi_call(labels::kQueryAudioProcessor, -1).to_string(),
              "VST3 ABI call `query IAudioProcessor` failed with status -1");
    // Parentheses inside a label are plain text; they tell this embedded attach apart from the
    // ordinary `IPlugView::attached` call.
    EXPECT_EQ(HostError::abi_call(labels::kPlugViewAttachedEmbedded, 1).to_string(),
              "VST3 ABI call `IPlugView::attached(embedded)` failed with status 1");
    // A fraction is kept (44100.5), while not-a-number must be spelled "NaN" and not "nan" as
    // printf would write it.
    EXPECT_EQ(HostError::event_rate_mismatch(44100.5, std::nan("")).to_string(),
              "VST3 event routing needs matching rates, but the source is 44100.5 Hz and the "
              "destination is NaN Hz");
    // Large rates are written out in full without an exponent: 1e21 becomes a 1 followed by 21
    // zeros. Small ones use the short form, so 0.1 does not show the extra digits of its binary
    // value.
    EXPECT_EQ(HostError::event_rate_mismatch(1e21, 0.1).to_string(),
              "VST3 event routing needs matching rates, but the source is 1000000000000000000000 "
              "Hz and the destination is 0.1 Hz");
    // A path that is not UTF-8 is shown with the bad byte replaced.
    EXPECT_EQ(HostError::bundle_not_found("/plugins/K\xFF.vst3").to_string(),
              "VST3 bundle not found at /plugins/K\xEF\xBF\xBD.vst3");
    // The words after the prefix are the error code's own message, so this expectation depends on
    // the C++ library's text for EACCES.
    EXPECT_EQ(HostError::io_error(std::error_code(EACCES, std::generic_category())).to_string(),
              "I/O error: Permission denied");
    // The payload size is machine-word wide.
    EXPECT_EQ(HostError::note_event_reserve(std::numeric_limits<std::size_t>::max()).to_string(),
              "could not reserve 18446744073709551615 VST3 note events");
}

// These names appear inside user-visible ABI error messages, so renaming one also changes the
// rendered text, as with `setupProcessing` in the table of variants.
TEST(HostErrorText, LabelsAreTheFixedCallNames) {
    // The order must match the joined string below. A new label needs an entry here and its text
    // at the same position there.
    const CallLabel all[] = {
        labels::kCreateInstanceComponent,
        labels::kPluginBaseInitialize,
        labels::kQueryAudioProcessor,
        labels::kComponentGetState,
        labels::kControllerGetState,
        labels::kComponentSetState,
        labels::kControllerSetState,
        labels::kControllerSetComponentState,
        labels::kHostApplicationGetName,
        labels::kGetBusInfoAudio,
        labels::kActivateBusAudio,
        labels::kSetBusArrangements,
        labels::kGetBusInfoSidechain,
        labels::kActivateBusSidechain,
        labels::kGetBusInfoEventInput,
        labels::kGetBusInfoEventOutput,
        labels::kActivateBusEventInput,
        labels::kActivateBusEventOutput,
        labels::kSetupProcessing,
        labels::kSetActive,
        labels::kSetProcessing,
        labels::kAudioProcessorProcess,
        labels::kGetMidiControllerAssignment,
        labels::kGetMidi1ControllerAssignments,
        labels::kGetMidi2ControllerAssignments,
        labels::kPlugViewAttached,
        labels::kPlugViewAttachedEmbedded,
    };
    std::string joined;
    for (const auto& label : all) {
        joined += label.text();
        // The separator follows the last label too, which is why the expected string ends with
        // one. It also marks where each label ends, so text that moved from one label to its
        // neighbour would be noticed.
        joined += '|';
    }
    // The adjacent literals form one string, so a single comparison checks the spelling and the
    // order of the whole list.
    EXPECT_EQ(joined,
              "createInstance(IComponent)|IPluginBase::initialize|query IAudioProcessor|"
              "IComponent::getState|IEditController::getState|IComponent::setState|"
              "IEditController::setState|IEditController::setComponentState|"
              "IHostApplication::getName|getBusInfo(audio)|activateBus(audio)|setBusArrangements|"
              "getBusInfo(sidechain)|activateBus(sidechain)|getBusInfo(event input)|"
              "getBusInfo(event output)|activateBus(event input)|activateBus(event output)|"
              "setupProcessing|setActive(1)|setProcessing(1)|IAudioProcessor::process|"
              "getMidiControllerAssignment|getMidi1ControllerAssignments|"
              "getMidi2ControllerAssignments|IPlugView::attached|IPlugView::attached(embedded)|");
}

// Each unequal pair below differs in one part only, which shows that this part takes part in the
// comparison: first the status, then the label, then the bus direction.
TEST(HostErrorValue, EqualityComparesThePayload) {
    // Two separately built errors must be equal, so the comparison goes by content and not by
    // object identity.
    EXPECT_EQ(HostError::abi_call(labels::kSetupProcessing, 2),
              HostError::abi_call(labels::kSetupProcessing, 2));
    EXPECT_NE(HostError::abi_call(labels::kSetupProcessing, 2),
              HostError::abi_call(labels::kSetupProcessing, 3));
    EXPECT_NE(HostError::abi_call(labels::kSetupProcessing, 2),
              HostError::abi_call(labels::kSetActive, 2));
    EXPECT_NE(HostError::audio_bus_unavailable(Direction::Input, 1),
              HostError::audio_bus_unavailable(Direction::Output, 1));
}

// EXPECT_DEATH runs the statement in a child process and matches the pattern against its standard
// error. The call therefore has to end the process; throwing an exception would not pass. AbiCall
// serves as the example because its message needs a label and a status, which plain() has no way
// to receive.
TEST(HostErrorDeathTest, APayloadVariantIsNotPlain) {
    EXPECT_DEATH(HostError::plain(K::AbiCall), "carries a payload");
}

}  // namespace
}  // namespace vst3_host
