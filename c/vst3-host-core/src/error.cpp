/*
 * Builds the host's error values and turns them into messages. A value holds a kind and a few
 * general slots such as `text`, `sizes` and `bus`, whose meaning depends on the kind. The named
 * constructors fill the slots and to_string reads them back, so the slot order in a constructor
 * must match the placeholders of its message. Formatting waits until to_string is called, and an
 * automation failure travels inside a HostError as a complete AutomationError.
 */
#include "vst3_host/error.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "base/display.hpp"
#include "base/text.hpp"

namespace vst3_host {
namespace {

// A Linux path is a string of bytes and need not be UTF-8. Invalid parts are replaced here, so the
// stored text is meant for reading and may no longer open the file.
std::string display_path(const std::filesystem::path& path) {
    return base::replace_invalid_utf8(path.native());
}

// Anything other than Input reads as Output.
const char* direction_text(Direction direction) {
    return direction == Direction::Input ? "Input" : "Output";
}

// Common start of the automation errors; kinds that concern no single parameter pass 0, and their
// messages leave the ID out.
AutomationError automation_of(AutomationError::Kind kind, vst3::ParamID parameter) {
    AutomationError error;
    error.kind = kind;
    error.parameter = parameter;
    return error;
}

// The base of the helpers below: it sets only the kind, and each helper adds the slots its kind
// needs.
HostError of(HostError::Kind kind) {
    HostError error;
    error.kind = kind;
    return error;
}

// Fills the first text slot only; kinds with two texts set `text2` themselves.
HostError with_text(HostError::Kind kind, std::string text) {
    HostError error = of(kind);
    error.text = std::move(text);
    return error;
}

HostError with_bus(HostError::Kind kind, std::uint32_t bus) {
    HostError error = of(kind);
    error.bus = bus;
    return error;
}

// Stores up to three numbers by position. What `a`, `b` and `c` mean is settled by the message of
// the kind, and left-out ones are zero.
HostError with_sizes(HostError::Kind kind, std::size_t a, std::size_t b = 0, std::size_t c = 0) {
    HostError error = of(kind);
    error.sizes[0] = a;
    error.sizes[1] = b;
    error.sizes[2] = c;
    return error;
}

// Bus numbers are counted per direction, so audio bus errors need both parts to name one bus.
HostError with_audio_bus(HostError::Kind kind, Direction direction, std::uint32_t bus) {
    HostError error = with_bus(kind, bus);
    error.direction = direction;
    return error;
}

// Lists the kinds whose message is a fixed sentence. It has to agree with to_string: a kind whose
// message gains a value must leave the list, or plain() would build it with the slot unset.
bool has_no_payload(HostError::Kind kind) {
    using K = HostError::Kind;
    switch (kind) {
        case K::UsePlanarEntryPoint:
        case K::PreparedForStereo:
        case K::OfflineNotPrepared:
        case K::BounceLayoutChanged:
        case K::BounceExceedsCapacity:
        case K::InvalidOutputCapture:
        case K::OutputCaptureReserve:
        case K::EventOutputsNeedPreparation:
        case K::NoCompletedEventOutput:
        case K::EventInputsNeedPreparation:
        case K::EventInputStorageExceeded:
        case K::SourceRejectedEventWrites:
        case K::MidiMappingNotPrepared:
        case K::MidiMappingChanged:
        case K::MidiMappingInvalid:
        case K::AudioLayoutNeedsPreparation:
        case K::RestoreThroughReplacement:
        case K::NoMonoOrStereoPair:
        case K::SharedProcessorUnavailable:
        case K::StateCapacity:
        case K::ReplacementRetired:
            return true;
        // A newly added kind lands here, so plain() rejects it until it is listed on purpose.
        default:
            return false;
    }
}

}  // namespace

// With 9 lanes and a limit of 8 the text reads "9 parameter lanes exceed the prepared limit of 8".
AutomationError AutomationError::lane_limit(std::size_t lanes, std::size_t limit) {
    AutomationError error = automation_of(Kind::LaneLimit, 0);
    error.sizes[0] = lanes;
    error.sizes[1] = limit;
    return error;
}

// The lane count goes into its own field here, not into `sizes` as in lane_limit.
AutomationError AutomationError::lane_reserve(std::uint16_t lanes) {
    AutomationError error = automation_of(Kind::LaneReserve, 0);
    error.lanes = lanes;
    return error;
}

// The ID is that of the parameter found out of order; the one before it is not recorded.
AutomationError AutomationError::parameter_order(vst3::ParamID parameter) {
    return automation_of(Kind::ParameterOrder, parameter);
}

// Concerns a parameter whose automation does not start at sample zero of the block.
AutomationError AutomationError::missing_initial_point(vst3::ParamID parameter) {
    return automation_of(Kind::MissingInitialPoint, parameter);
}

// Carries the parameter alone; the range itself is not kept.
AutomationError AutomationError::point_range_outside_buffer(vst3::ParamID parameter) {
    return automation_of(Kind::PointRangeOutsideBuffer, parameter);
}

// Samples count from zero, so in a 512-frame block the last valid one is 511, and 512 is reported
// as outside its 512-frame block.
AutomationError AutomationError::point_outside_block(vst3::ParamID parameter, std::size_t sample,
                                                     std::size_t block_frames) {
    AutomationError error = automation_of(Kind::PointOutsideBlock, parameter);
    error.sizes[0] = sample;
    error.sizes[1] = block_frames;
    return error;
}

// Serves two cases, a point on the same sample as the one before and a point that goes back, as
// samples have to rise strictly.
AutomationError AutomationError::repeated_sample(vst3::ParamID parameter, std::size_t sample) {
    AutomationError error = automation_of(Kind::RepeatedSample, parameter);
    error.sizes[0] = sample;
    return error;
}

// Keeps the position and not the value, so the message does not tell NaN from infinity.
AutomationError AutomationError::non_finite_value(vst3::ParamID parameter, std::size_t sample) {
    AutomationError error = automation_of(Kind::NonFiniteValue, parameter);
    error.sizes[0] = sample;
    return error;
}

AutomationError AutomationError::queue_unavailable() {
    return automation_of(Kind::QueueUnavailable, 0);
}

// Each case reads the slots its constructor filled. Reading others would compile and print zeros
// or unrelated numbers.
std::string AutomationError::to_string() const {
    switch (kind) {
        case Kind::LaneLimit:
            return fmt::format("{} parameter lanes exceed the prepared limit of {}", sizes[0],
                               sizes[1]);
        case Kind::LaneReserve:
            return fmt::format("could not reserve {} VST3 automation lanes", lanes);
        case Kind::ParameterOrder:
            return fmt::format("automation parameter {} must follow the preceding parameter ID",
                               parameter);
        case Kind::MissingInitialPoint:
            return fmt::format("automation parameter {} needs an initial point at sample zero",
                               parameter);
        case Kind::PointRangeOutsideBuffer:
            return fmt::format(
                "automation parameter {} has a point range outside the supplied buffer", parameter);
        case Kind::PointOutsideBlock:
            return fmt::format(
                "automation parameter {} has a point at sample {} outside its {}-frame block",
                parameter, sizes[0], sizes[1]);
        case Kind::RepeatedSample:
            return fmt::format("automation parameter {} repeats or reverses sample {}", parameter,
                               sizes[0]);
        case Kind::NonFiniteValue:
            return fmt::format(
                "automation parameter {} needs a finite normalized value at sample {}", parameter,
                sizes[0]);
        case Kind::QueueUnavailable:
            return "the prepared VST3 parameter queue is unavailable";
    }
    // Reached only by a kind outside the enumeration, and keeps the function from ending without a
    // result.
    return "the prepared VST3 parameter queue is unavailable";
}

// For kinds that need no further data. Passing any other kind is a programming error and ends the
// process, because the message would otherwise be built from empty slots.
HostError HostError::plain(Kind kind) {
    if (!has_no_payload(kind)) {
        // Written to stderr before the abort, with the kind as its number in the enumeration.
        std::fprintf(stderr, "HostError %d carries a payload and needs its own constructor\n",
                     static_cast<int>(kind));
        std::abort();
    }
    return of(kind);
}

HostError HostError::bundle_not_found(const std::filesystem::path& bundle) {
    return with_text(Kind::BundleNotFound, display_path(bundle));
}

// The path goes first and the loader's message second, giving "failed to load VST3 library <path>:
// <message>".
HostError HostError::library_load(const std::filesystem::path& module, std::string message) {
    HostError error = with_text(Kind::LibraryLoad, display_path(module));
    error.text2 = std::move(message);
    return error;
}

HostError HostError::missing_factory_export(const std::filesystem::path& module) {
    return with_text(Kind::MissingFactoryExport, display_path(module));
}

// The count is signed and stored as the factory reported it, so a negative count shows up
// unchanged in the message.
HostError HostError::unsupported_class_count(std::int32_t count) {
    HostError error = of(Kind::UnsupportedClassCount);
    error.count = count;
    return error;
}

// Uses the same slot as the class count; only the kind tells the two apart.
HostError HostError::unsupported_program_count(std::int32_t count) {
    HostError error = of(Kind::UnsupportedProgramCount);
    error.count = count;
    return error;
}

// Takes the UID already written as text, so the message shows it in the form the caller used.
HostError HostError::class_not_found(std::string uid_text) {
    return with_text(Kind::ClassNotFound, std::move(uid_text));
}

HostError HostError::invalid_uid(std::string text) {
    return with_text(Kind::InvalidUid, std::move(text));
}

// Names the call that failed and keeps its raw status. The editor start-up, for instance, reports
// a failed attach this way.
HostError HostError::abi_call(CallLabel label, vst3::tresult status) {
    HostError error = of(Kind::AbiCall);
    error.label = label;
    error.status = status;
    return error;
}

// The reason is appended to a fixed opening, so it should read as the rest of a sentence and not
// as one of its own.
HostError HostError::invalid_audio_configuration(std::string reason) {
    return with_text(Kind::InvalidAudioConfiguration, std::move(reason));
}

// The three event bus errors carry only the bus number; the direction is part of the kind.
HostError HostError::event_output_bus_unavailable(std::uint32_t bus) {
    return with_bus(Kind::EventOutputBusUnavailable, bus);
}

HostError HostError::event_input_bus_unavailable(std::uint32_t bus) {
    return with_bus(Kind::EventInputBusUnavailable, bus);
}

HostError HostError::event_input_bus_repeated(std::uint32_t bus) {
    return with_bus(Kind::EventInputBusRepeated, bus);
}

// The offset takes the first size slot and the bus its own field, while the message names the bus
// first.
HostError HostError::invalid_event(std::uint32_t bus, std::size_t offset) {
    HostError error = with_sizes(Kind::InvalidEvent, offset);
    error.bus = bus;
    return error;
}

// The message shows the status byte in decimal: 0xB0 appears as 176.
HostError HostError::midi_output_unrepresentable(std::uint8_t status_byte) {
    HostError error = of(Kind::MidiOutputUnrepresentable);
    error.byte = status_byte;
    return error;
}

// Source first, destination second; the message names both rates in that order, so swapped
// arguments would blame the wrong side.
HostError HostError::event_rate_mismatch(double source_rate, double destination_rate) {
    HostError error = of(Kind::EventRateMismatch);
    error.rates[0] = source_rate;
    error.rates[1] = destination_rate;
    return error;
}

// Here the expected number comes first and the found one second, the reverse of the audio bus
// errors below. Both are plain sizes, so the compiler does not notice a swap.
HostError HostError::event_frame_mismatch(std::size_t expected, std::size_t found) {
    return with_sizes(Kind::EventFrameMismatch, expected, found);
}

// Stores the configured limit and not the number of mappings that was asked for.
HostError HostError::midi_mapping_limit(std::size_t limit) {
    return with_sizes(Kind::MidiMappingLimit, limit);
}

// The position tells which controller event was refused; the message leaves open whether its
// address, value or offset was at fault.
HostError HostError::invalid_controller_event(std::size_t position) {
    return with_sizes(Kind::InvalidControllerEvent, position);
}

HostError HostError::controller_block_limit(std::size_t limit) {
    return with_sizes(Kind::ControllerBlockLimit, limit);
}

HostError HostError::audio_bus_unavailable(Direction direction, std::uint32_t bus) {
    return with_audio_bus(Kind::AudioBusUnavailable, direction, bus);
}

HostError HostError::audio_bus_bound_twice(Direction direction, std::uint32_t bus) {
    return with_audio_bus(Kind::AudioBusBoundTwice, direction, bus);
}

// Found comes before expected: (Input, 1, 1, 2) reads "VST3 Input bus 1 has 1 channels, expected
// 2".
HostError HostError::audio_bus_channels(Direction direction, std::uint32_t bus, std::size_t found,
                                        std::size_t expected) {
    HostError error = with_audio_bus(Kind::AudioBusChannels, direction, bus);
    error.sizes[0] = found;
    error.sizes[1] = expected;
    return error;
}

// Uses all three size slots, in the order channel, found, expected. Channel 1 of input bus 0 with
// 256 frames instead of 512 reads "VST3 Input bus 0, channel 1 has 256 frames, expected 512".
HostError HostError::audio_channel_frames(Direction direction, std::uint32_t bus,
                                          std::size_t channel, std::size_t found,
                                          std::size_t expected) {
    HostError error = with_audio_bus(Kind::AudioChannelFrames, direction, bus);
    error.sizes[0] = channel;
    error.sizes[1] = found;
    error.sizes[2] = expected;
    return error;
}

// Neither side is taken as the right one: both lengths are kept so that the message can show the
// difference.
HostError HostError::stereo_insert_frames(std::size_t left, std::size_t right) {
    return with_sizes(Kind::StereoInsertFrames, left, right);
}

// Found first, expected second, as with the channels of an audio bus.
HostError HostError::sidechain_channels(std::size_t found, std::size_t expected) {
    return with_sizes(Kind::SidechainChannels, found, expected);
}

// The same three numbers as for an audio channel, but without direction or bus, since the message
// speaks of the sidechain alone.
HostError HostError::sidechain_frames(std::size_t channel, std::size_t found,
                                      std::size_t expected) {
    return with_sizes(Kind::SidechainFrames, channel, found, expected);
}

HostError HostError::invalid_clock_position(std::size_t offset) {
    return with_sizes(Kind::InvalidClockPosition, offset);
}

// The order is frames, offset, maximum: 300 frames at offset 256 with a maximum of 256 reads
// "supplied 300 frames at offset 256, maximum 256".
HostError HostError::clock_frames(std::size_t frames, std::size_t offset, std::size_t maximum) {
    return with_sizes(Kind::ClockFrames, frames, offset, maximum);
}

// Wraps the whole inner error, so callers can still inspect its kind and parameter and need not
// parse a message.
HostError HostError::automation_failed(AutomationError automation_error) {
    HostError error = of(Kind::Automation);
    error.automation = automation_error;
    return error;
}

// The number is how many events storage was wanted for.
HostError HostError::note_event_reserve(std::size_t events) {
    return with_sizes(Kind::NoteEventReserve, events);
}

// Covers the start-up failures of the editor window, from a missing view to a refused X11
// connection; the text says which.
HostError HostError::editor_unavailable(std::string text) {
    return with_text(Kind::EditorUnavailable, std::move(text));
}

HostError HostError::state_encoding(std::string text) {
    return with_text(Kind::StateEncoding, std::move(text));
}

// The class named in the state goes into `text` and the wanted one into `text2`. Both are strings,
// so only the argument order keeps them apart.
HostError HostError::state_class_mismatch(std::string found, std::string expected) {
    HostError error = with_text(Kind::StateClassMismatch, std::move(found));
    error.text2 = std::move(expected);
    return error;
}

// Keeps the error code itself, so callers can compare it; its wording is looked up when the
// message is built.
HostError HostError::io_error(std::error_code io_error) {
    HostError error = of(Kind::Io);
    error.io = io_error;
    return error;
}

// The counterpart of the constructors. There is no default case, which lets a compiler warn about
// a kind that has no message yet.
std::string HostError::to_string() const {
    switch (kind) {
        case Kind::BundleNotFound:
            return fmt::format("VST3 bundle not found at {}", text);
        case Kind::LibraryLoad:
            return fmt::format("failed to load VST3 library {}: {}", text, text2);
        case Kind::MissingFactoryExport:
            return fmt::format("VST3 module does not export GetPluginFactory: {}", text);
        case Kind::UnsupportedClassCount:
            return fmt::format("VST3 factory reported an unsupported class count of {}", count);
        case Kind::UnsupportedProgramCount:
            return fmt::format("VST3 controller reported an unsupported program count of {}",
                               count);
        case Kind::ClassNotFound:
            return fmt::format("VST3 class {} was not found in module", text);
        case Kind::InvalidUid:
            return fmt::format("invalid VST3 UID string: {}", text);
        case Kind::AbiCall:
            // The label is resolved to its name only here, and the status is printed as a number
            // without being translated.
            return fmt::format("VST3 ABI call `{}` failed with status {}", label.text(), status);
        case Kind::InvalidAudioConfiguration:
            return fmt::format("invalid audio configuration: {}", text);
        case Kind::UsePlanarEntryPoint:
            return "use the planar audio bus entry point for this VST3 instance";
        case Kind::PreparedForStereo:
            return "the VST3 instance was prepared for stereo audio";
        case Kind::OfflineNotPrepared:
            return "prepare the VST3 processor in offline mode before bouncing audio";
        case Kind::BounceLayoutChanged:
            return "the VST3 processor changed its latency or audio layout during the bounce";
        case Kind::BounceExceedsCapacity:
            return "the requested VST3 bounce exceeds the audio buffer capacity";
        case Kind::InvalidOutputCapture:
            return "invalid VST3 output capture configuration";
        case Kind::OutputCaptureReserve:
            return "could not reserve VST3 output capture storage";
        case Kind::EventOutputBusUnavailable:
            return fmt::format("VST3 event output bus {} is unavailable", bus);
        case Kind::EventOutputsNeedPreparation:
            return "the VST3 event outputs need preparation after an I/O change";
        case Kind::NoCompletedEventOutput:
            return "there is no completed VST3 event output block";
        case Kind::EventInputBusUnavailable:
            return fmt::format("VST3 event input bus {} is unavailable", bus);
        case Kind::EventInputsNeedPreparation:
            return "the VST3 event inputs need preparation";
        case Kind::EventInputBusRepeated:
            return fmt::format("VST3 event input bus {} is selected more than once", bus);
        case Kind::EventInputStorageExceeded:
            return "VST3 event input exceeds its prepared storage";
        case Kind::InvalidEvent:
            return fmt::format("invalid VST3 event for input bus {} at block offset {}", bus,
                               sizes[0]);
        case Kind::MidiOutputUnrepresentable:
            return fmt::format("VST3 MIDI output message {} has no processor input representation",
                               byte);
        case Kind::SourceRejectedEventWrites:
            return "the VST3 source processor rejected one or more event writes";
        case Kind::EventRateMismatch:
            // The rates are floating-point and go through display_float, so the shared helper
            // decides how they are written.
            return fmt::format(
                "VST3 event routing needs matching rates, but the source is {} Hz and the "
                "destination is {} Hz",
                base::display_float(rates[0]), base::display_float(rates[1]));
        case Kind::EventFrameMismatch:
            return fmt::format(
                "VST3 event routing expected {} frames for the destination block, "
                "found {}",
                sizes[0], sizes[1]);
        case Kind::MidiMappingNotPrepared:
            return "prepare the VST3 MIDI controller mapping before delivering controllers";
        case Kind::MidiMappingChanged:
            return "the VST3 MIDI controller mapping changed and needs preparation";
        case Kind::MidiMappingInvalid:
            return "the VST3 MIDI controller mapping configuration or assignment is invalid";
        case Kind::MidiMappingLimit:
            return fmt::format("VST3 MIDI controller mappings exceed the configured limit of {}",
                               sizes[0]);
        case Kind::InvalidControllerEvent:
            return fmt::format(
                "VST3 controller event {} has an invalid address, value or block offset", sizes[0]);
        case Kind::ControllerBlockLimit:
            return fmt::format(
                "the VST3 MIDI controller block exceeds its limit of {} mapped "
                "changes",
                sizes[0]);
        case Kind::AudioLayoutNeedsPreparation:
            return "the VST3 audio layout needs preparation after an I/O change";
        case Kind::RestoreThroughReplacement:
            return "restore state for this VST3 layout through a replacement instance";
        case Kind::AudioBusUnavailable:
            return fmt::format("VST3 {} bus {} is unavailable for audio", direction_text(direction),
                               bus);
        case Kind::AudioBusBoundTwice:
            return fmt::format("VST3 {} bus {} is bound more than once", direction_text(direction),
                               bus);
        case Kind::AudioBusChannels:
            return fmt::format("VST3 {} bus {} has {} channels, expected {}",
                               direction_text(direction), bus, sizes[0], sizes[1]);
        case Kind::AudioChannelFrames:
            return fmt::format("VST3 {} bus {}, channel {} has {} frames, expected {}",
                               direction_text(direction), bus, sizes[0], sizes[1], sizes[2]);
        case Kind::NoMonoOrStereoPair:
            return "the plugin has no mono or stereo main input and output pair";
        case Kind::StereoInsertFrames:
            return fmt::format("stereo insert input has {} left frames and {} right frames",
                               sizes[0], sizes[1]);
        case Kind::SidechainChannels:
            return fmt::format("sidechain has {} channels, expected {}", sizes[0], sizes[1]);
        case Kind::SidechainFrames:
            return fmt::format("sidechain channel {} has {} frames, expected {}", sizes[0],
                               sizes[1], sizes[2]);
        case Kind::InvalidClockPosition:
            return fmt::format("invalid VST3 process clock position at block offset {}", sizes[0]);
        case Kind::ClockFrames:
            return fmt::format("VST3 process clock supplied {} frames at offset {}, maximum {}",
                               sizes[0], sizes[1], sizes[2]);
        case Kind::Automation:
            // Passes the inner message on without a prefix, so it reads the same whether it comes
            // alone or inside a HostError.
            return automation.to_string();
        case Kind::SharedProcessorUnavailable:
            return "the shared VST3 processor is unavailable";
        case Kind::NoteEventReserve:
            return fmt::format("could not reserve {} VST3 note events", sizes[0]);
        case Kind::EditorUnavailable:
            return fmt::format("plugin editor unavailable: {}", text);
        case Kind::StateEncoding:
            return fmt::format("state encoding error: {}", text);
        case Kind::StateClassMismatch:
            return fmt::format("VST3 state belongs to class {}, expected {}", text, text2);
        case Kind::StateCapacity:
            return "VST3 state exceeds the state stream capacity";
        case Kind::ReplacementRetired:
            return "the VST3 replacement source has been retired";
        case Kind::Io:
            return fmt::format("I/O error: {}", io.message());
    }
    // Reached by a kind outside the enumeration, for example from a cast number. The number is
    // printed, as no name exists for it.
    return fmt::format("unknown VST3 host error {}", static_cast<int>(kind));
}

std::string describe_host_error(const HostError& error) {
    return error.to_string();
}

}  // namespace vst3_host
