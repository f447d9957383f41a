/*
 * Describes a failure as a flat record: a kind, plus payload slots that all kinds share. The kind
 * decides which slots carry meaning and in what order, as noted beside each enumerator. The static
 * functions take a kind's payload as typed arguments, so callers need not know the slots, while
 * kinds without payload go through one common function. A failure in the automation lanes is a
 * record of the same design, nested by value in the outer one. Both compare by value and can be
 * turned into text.
 */
#pragma once
// HostError: the one error of the VST3 instrument host, and AutomationError,
// which it carries for the automation lanes of a block.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "vst3/abi/types.hpp"

namespace vst3_host {

// The fixed text naming a failed VST3 call; never owned.
class CallLabel {
  public:
    // Not explicit, so a literal converts to a label wherever one is expected. Being consteval, it
    // accepts only text known at compile time; a pointer computed at run time does not compile.
    // This is what lets the class keep a bare view that cannot dangle.
    consteval CallLabel(const char* text) : text_(text) {}
    constexpr std::string_view text() const { return text_; }
    // Compares the characters, not the addresses, so equal literals from different source files
    // match.
    bool operator==(const CallLabel& other) const { return text() == other.text(); }

  private:
    std::string_view text_;
};

namespace labels {
// These texts appear word for word in error messages and also decide whether two labels are equal,
// so changing one changes both.
inline constexpr CallLabel kCreateInstanceComponent = "createInstance(IComponent)";
inline constexpr CallLabel kPluginBaseInitialize = "IPluginBase::initialize";
inline constexpr CallLabel kQueryAudioProcessor = "query IAudioProcessor";
inline constexpr CallLabel kComponentGetState = "IComponent::getState";
inline constexpr CallLabel kControllerGetState = "IEditController::getState";
inline constexpr CallLabel kComponentSetState = "IComponent::setState";
inline constexpr CallLabel kControllerSetState = "IEditController::setState";
inline constexpr CallLabel kControllerSetComponentState = "IEditController::setComponentState";
inline constexpr CallLabel kHostApplicationGetName = "IHostApplication::getName";
inline constexpr CallLabel kGetBusInfoAudio = "getBusInfo(audio)";
inline constexpr CallLabel kActivateBusAudio = "activateBus(audio)";
inline constexpr CallLabel kSetBusArrangements = "setBusArrangements";
inline constexpr CallLabel kGetBusInfoSidechain = "getBusInfo(sidechain)";
inline constexpr CallLabel kActivateBusSidechain = "activateBus(sidechain)";
inline constexpr CallLabel kGetBusInfoEventInput = "getBusInfo(event input)";
inline constexpr CallLabel kGetBusInfoEventOutput = "getBusInfo(event output)";
inline constexpr CallLabel kActivateBusEventInput = "activateBus(event input)";
inline constexpr CallLabel kActivateBusEventOutput = "activateBus(event output)";
inline constexpr CallLabel kSetupProcessing = "setupProcessing";
// The argument belongs to the text: this label names the call that switches on, not the one with
// 0.
inline constexpr CallLabel kSetActive = "setActive(1)";
inline constexpr CallLabel kSetProcessing = "setProcessing(1)";
inline constexpr CallLabel kAudioProcessorProcess = "IAudioProcessor::process";
inline constexpr CallLabel kGetMidiControllerAssignment = "getMidiControllerAssignment";
inline constexpr CallLabel kGetMidi1ControllerAssignments = "getMidi1ControllerAssignments";
inline constexpr CallLabel kGetMidi2ControllerAssignments = "getMidi2ControllerAssignments";
inline constexpr CallLabel kPlugViewAttached = "IPlugView::attached";
// Differs from the label above so that the two ways of attaching a view stay distinct in messages
// and comparisons.
inline constexpr CallLabel kPlugViewAttachedEmbedded = "IPlugView::attached(embedded)";
}  // namespace labels

enum class Direction : std::uint8_t { Input, Output };

// Only the fields noted beside the kind have meaning; read `kind` before any of them.
struct AutomationError {
    enum class Kind : std::uint8_t {
        LaneLimit = 0,                // sizes[0] lanes, sizes[1] limit
        LaneReserve = 1,              // lanes
        ParameterOrder = 2,           // parameter
        MissingInitialPoint = 3,      // parameter
        PointRangeOutsideBuffer = 4,  // parameter
        PointOutsideBlock = 5,        // parameter, sizes[0] sample, sizes[1] block frames
        RepeatedSample = 6,           // parameter, sizes[0] sample
        NonFiniteValue = 7,           // parameter, sizes[0] sample
        QueueUnavailable = 8,
    };

    // The default is the one kind without payload, so the value that sits unused in every other
    // HostError is complete in itself.
    Kind kind = Kind::QueueUnavailable;
    vst3::ParamID parameter = 0;
    // Used by LaneReserve only. LaneLimit reports its count in sizes[0], where a caller's count
    // above 65535 still fits.
    std::uint16_t lanes = 0;
    std::size_t sizes[2] = {0, 0};

    // 129 lanes against a limit of 128 give sizes {129, 128}.
    static AutomationError lane_limit(std::size_t lanes, std::size_t limit);
    static AutomationError lane_reserve(std::uint16_t lanes);
    static AutomationError parameter_order(vst3::ParamID parameter);
    static AutomationError missing_initial_point(vst3::ParamID parameter);
    static AutomationError point_range_outside_buffer(vst3::ParamID parameter);
    // Sample 600 in a block of 512 frames gives sizes {600, 512}; both have the same type, so the
    // compiler does not notice a swap.
    static AutomationError point_outside_block(vst3::ParamID parameter, std::size_t sample,
                                               std::size_t block_frames);
    static AutomationError repeated_sample(vst3::ParamID parameter, std::size_t sample);
    // Says where the value was, not what it was. A stored NaN would make the error unequal to its
    // own copy.
    static AutomationError non_finite_value(vst3::ParamID parameter, std::size_t sample);
    static AutomationError queue_unavailable();

    bool operator==(const AutomationError&) const = default;

    std::string to_string() const;
};

// The strings are owned, so an error outlives the path or message it was made from, but copying
// one can allocate.
struct HostError {
    // Numbered as the host's other modules refer to them.
    enum class Kind : std::uint8_t {
        // An empty note marks a kind without payload, which is made with plain(); each of the
        // others has a function of its own below.
        BundleNotFound = 0,                // text: bundle path
        LibraryLoad = 1,                   // text: module path, text2: loader message
        MissingFactoryExport = 2,          // text: module path
        UnsupportedClassCount = 3,         // count
        UnsupportedProgramCount = 4,       // count
        ClassNotFound = 5,                 // text: class UID text
        InvalidUid = 6,                    // text
        AbiCall = 7,                       // label, status
        InvalidAudioConfiguration = 8,     // text: the reason
        UsePlanarEntryPoint = 9,           //
        PreparedForStereo = 10,            //
        OfflineNotPrepared = 11,           //
        BounceLayoutChanged = 12,          //
        BounceExceedsCapacity = 13,        //
        InvalidOutputCapture = 14,         //
        OutputCaptureReserve = 15,         //
        EventOutputBusUnavailable = 16,    // bus
        EventOutputsNeedPreparation = 17,  //
        NoCompletedEventOutput = 18,       //
        EventInputBusUnavailable = 19,     // bus
        EventInputsNeedPreparation = 20,   //
        EventInputBusRepeated = 21,        // bus
        EventInputStorageExceeded = 22,    //
        InvalidEvent = 23,                 // bus, sizes[0] block offset
        MidiOutputUnrepresentable = 24,    // byte: status byte
        SourceRejectedEventWrites = 25,    //
        EventRateMismatch = 26,            // rates[0] source, rates[1] destination
        EventFrameMismatch = 27,           // sizes[0] expected, sizes[1] found
        MidiMappingNotPrepared = 28,       //
        MidiMappingChanged = 29,           //
        MidiMappingInvalid = 30,           //
        MidiMappingLimit = 31,             // sizes[0] limit
        InvalidControllerEvent = 32,       // sizes[0] event position
        ControllerBlockLimit = 33,         // sizes[0] limit
        AudioLayoutNeedsPreparation = 34,  //
        RestoreThroughReplacement = 35,    //
        AudioBusUnavailable = 36,          // direction, bus
        AudioBusBoundTwice = 37,           // direction, bus
        AudioBusChannels = 38,             // direction, bus, sizes[0] found, sizes[1] expected
        AudioChannelFrames = 39,           // direction, bus, sizes: channel, found, expected
        NoMonoOrStereoPair = 40,           //
        StereoInsertFrames = 41,           // sizes[0] left, sizes[1] right
        SidechainChannels = 42,            // sizes[0] found, sizes[1] expected
        SidechainFrames = 43,              // sizes: channel, found, expected
        InvalidClockPosition = 44,         // sizes[0] block offset
        ClockFrames = 45,                  // sizes: frames, offset, maximum
        Automation = 46,                   // automation
        SharedProcessorUnavailable = 47,   //
        NoteEventReserve = 48,             // sizes[0] events
        EditorUnavailable = 49,            // text
        StateEncoding = 50,                // text
        StateClassMismatch = 51,           // text: found class, text2: expected class
        StateCapacity = 52,                //
        ReplacementRetired = 53,           //
        Io = 54,                           // io
    };
    // The values run from 0 to 54 without a gap, so the count is the last value plus one. It has
    // to grow by hand with each new kind.
    static constexpr int kKindCount = 55;

    // A kind without payload, so a default-constructed error is consistent. It does not mean
    // success, which std::expected expresses instead.
    Kind kind = Kind::UsePlanarEntryPoint;
    std::string text;
    std::string text2;
    CallLabel label = "";
    // Meaningful for AbiCall only; the default 0 is the VST3 success code.
    vst3::tresult status = 0;
    std::int32_t count = 0;
    std::uint32_t bus = 0;
    Direction direction = Direction::Input;
    // The order depends on the kind: some put the found size first, others the expected one.
    std::size_t sizes[3] = {0, 0, 0};
    double rates[2] = {0.0, 0.0};
    std::uint8_t byte = 0;
    std::error_code io;
    AutomationError automation;

    // A variant without payload; `kind` must be one of them.
    static HostError plain(Kind kind);

    static HostError bundle_not_found(const std::filesystem::path& bundle);
    static HostError library_load(const std::filesystem::path& module, std::string message);
    static HostError missing_factory_export(const std::filesystem::path& module);
    static HostError unsupported_class_count(std::int32_t count);
    static HostError unsupported_program_count(std::int32_t count);
    static HostError class_not_found(std::string uid_text);
    static HostError invalid_uid(std::string text);
    // A label for setupProcessing with status 2 gives the message quoted at to_string below.
    static HostError abi_call(CallLabel label, vst3::tresult status);
    static HostError invalid_audio_configuration(std::string reason);
    static HostError event_output_bus_unavailable(std::uint32_t bus);
    static HostError event_input_bus_unavailable(std::uint32_t bus);
    static HostError event_input_bus_repeated(std::uint32_t bus);
    static HostError invalid_event(std::uint32_t bus, std::size_t offset);
    static HostError midi_output_unrepresentable(std::uint8_t status_byte);
    static HostError event_rate_mismatch(double source_rate, double destination_rate);
    // Expected comes first here, unlike in the bus, channel and sidechain functions below.
    static HostError event_frame_mismatch(std::size_t expected, std::size_t found);
    static HostError midi_mapping_limit(std::size_t limit);
    // Counts events, whereas the offset of invalid_event counts frames in the block.
    static HostError invalid_controller_event(std::size_t position);
    static HostError controller_block_limit(std::size_t limit);
    static HostError audio_bus_unavailable(Direction direction, std::uint32_t bus);
    static HostError audio_bus_bound_twice(Direction direction, std::uint32_t bus);
    static HostError audio_bus_channels(Direction direction, std::uint32_t bus, std::size_t found,
                                        std::size_t expected);
    // Channel 0 with 256 frames where 512 were due gives sizes {0, 256, 512}.
    static HostError audio_channel_frames(Direction direction, std::uint32_t bus,
                                          std::size_t channel, std::size_t found,
                                          std::size_t expected);
    static HostError stereo_insert_frames(std::size_t left, std::size_t right);
    static HostError sidechain_channels(std::size_t found, std::size_t expected);
    // The sizes are ordered as in audio_channel_frames, but no direction or bus is named.
    static HostError sidechain_frames(std::size_t channel, std::size_t found, std::size_t expected);
    static HostError invalid_clock_position(std::size_t offset);
    static HostError clock_frames(std::size_t frames, std::size_t offset, std::size_t maximum);
    // Nests the whole error: for repeated_sample(7, 64), the 64 is in automation.sizes[0], not in
    // this record's own sizes.
    static HostError automation_failed(AutomationError error);
    static HostError note_event_reserve(std::size_t events);
    static HostError editor_unavailable(std::string text);
    static HostError state_encoding(std::string text);
    // The found class goes to `text`, the expected one to `text2`.
    static HostError state_class_mismatch(std::string found, std::string expected);
    static HostError io_error(std::error_code error);

    // Compares every field, including those the kind does not use, so a leftover value in an
    // unused slot makes two otherwise equal errors differ.
    bool operator==(const HostError&) const = default;

    // The row's text with its payload filled in, for example
    // "VST3 ABI call `setupProcessing` failed with status 2".
    std::string to_string() const;
};

// The one-line text of a HostError, as the player shows it.
std::string describe_host_error(const HostError& error);

}  // namespace vst3_host
