#pragma once
// The performance document: the part that the program plays and the takes
// of settings from which it is composed.
//
// Every operation here is a function of its arguments or edits one value in
// place; the owner of the value serialises access. `kit_channel_gain(s)` may
// also be called from the audio callback: it allocates nothing.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arranger/style/catalog.hpp"
#include "player/error.hpp"
#include "player/library/programs.hpp"

namespace player {

// The part that the program plays; fixed per program by its profile.
enum class Role : std::uint8_t {
    keys = 0,
    bass = 1,
    drums = 2,
    guitar = 3,
};

// The player's hand technique; its effect belongs to the take composition.
enum class HandPosition : std::uint8_t {
    natural = 0,
    first = 1,
    second = 2,
    third = 3,
};

// A run of whole quarter-note beats of the chart, counted from 0: the beats
// from `first` up to, not including, `end`.
struct Beats {
    std::uint16_t first = 0;
    std::uint16_t end = 0;
    bool operator==(const Beats&) const = default;
};

// A region of a take composed again with its own take number.
struct Variation {
    Beats beats;
    std::uint32_t take = 0;
    bool operator==(const Variation&) const = default;
};

// Balance 0.5 with ring 1.0 leaves a part's score as composed.
struct Shaping {
    float balance = 0.5f;  // 0..=1
    float ring = 1.0f;     // 0..=1
    bool operator==(const Shaping&) const = default;
};

// One drum-kit mixer channel.
struct Channel {
    std::int8_t db = 0;   // -60..=12; -60 and below silence the channel
    std::int8_t pan = 0;  // -100 full left ..= 100 full right
    bool mute = false;
    bool solo = false;
    bool operator==(const Channel&) const = default;
};

// The six kit voices: 0 bass drum, 1 snare, 2 hi-hat, 3 toms, 4 ride,
// 5 other cymbals and percussion.
inline constexpr std::size_t kKitChannelCount = 6;

struct KitMix {
    std::array<Channel, kKitChannelCount> channels{};
    bool operator==(const KitMix&) const = default;
};

// The instrument of a take. With `bypass` set the engine plays the role's
// built-in instrument and the patch stays stored.
struct Sound {
    ProgramDescriptor patch = ProgramDescriptor::direct();
    bool bypass = false;
    KitMix kit;
    bool operator==(const Sound&) const = default;
};

inline constexpr std::size_t kMaxChartBytes = 2048;
inline constexpr std::uint16_t kMinTakeBpm = 40;
inline constexpr std::uint16_t kMaxTakeBpm = 220;
inline constexpr std::uint8_t kMaxScene = 2;
inline constexpr std::size_t kMaxVariations = 16;
inline constexpr std::uint16_t kMaxRegionBeat = 128;

// One take: everything needed to compose it again. Fields in the order the
// performance file writes them.
struct Settings {
    std::string chart;                         // chord chart text
    std::uint16_t bpm = 0;                     // 40..=220
    std::uint8_t scene = 0;                    // 0..=2; decides the style while it is automatic
    std::optional<arranger::StyleKind> style;  // absent: automatic
    float density = 0.0f;                      // 0..=1
    float effort = 0.0f;                       // 0..=1
    HandPosition hand = HandPosition::natural;
    Shaping shaping;
    Sound sound;
    std::uint32_t take = 0;             // take number of the whole take
    std::vector<Variation> variations;  // re-taken regions, in the order added
    bool operator==(const Settings&) const = default;
};

inline constexpr std::uint16_t kDocumentVersion = 1;

struct Document {
    std::uint16_t version = kDocumentVersion;
    Role role = Role::drums;
    std::array<Settings, 2> takes;  // take A, take B
    bool alternate = false;         // false: take A is current
    float level = 0.85f;            // output level 0..=1
    bool follow = true;             // the "Follow host" switch
    bool operator==(const Document&) const = default;
};

// One mood of the scene dial.
struct SceneRow {
    std::string_view style_id;  // registry identifier of the scene's style
    float density = 0.0f;
    float effort = 0.0f;
    std::uint8_t label = 0;  // index of the scene's label text
};

// The constant record of a program from which new takes and documents are
// made and against which loaded ones are checked.
struct PlayerProfile {
    std::array<SceneRow, 3> scenes;
    std::string_view opening_chart;
    std::uint16_t opening_bpm = 0;
    Role role = Role::drums;
};

// The profile of this program, which plays the drums.
inline constexpr PlayerProfile kDrumsProfile{
    {{{"rock", 0.44f, 0.70f, 2}, {"funk", 0.70f, 0.45f, 1}, {"modern-hip-hop", 0.27f, 0.38f, 0}}},
    "G | D/F# | Em C | D",
    106,
    Role::drums,
};

Settings default_take_settings(const PlayerProfile& profile);
Document new_document(const PlayerProfile& profile);

// At most 16 variations; a chart of at most 2048 bytes that is not blank;
// bpm 40..=220; scene, hand and a chosen style within their ranges; shaping,
// density and effort within 0..=1 (NaN fails); a sound valid for the role.
bool settings_are_valid(const Settings& settings, const PlayerProfile& profile);

// Drums: direct patch and every channel within its ranges. Other roles: the
// default kit and a valid program descriptor.
bool sound_is_valid(const Sound& sound, Role role);

// Direct patch, no bypass, default kit.
bool sound_is_default(const Sound& sound);

struct ChannelGain {
    float left = 0.0f;
    float right = 0.0f;
    bool operator==(const ChannelGain&) const = default;
};

// The gains of one channel, given whether any channel of its kit is soloed.
// Centred channels get the full gain on both sides.
ChannelGain kit_channel_gain(const Channel& channel, bool any_solo) noexcept;
std::array<ChannelGain, kKitChannelCount> kit_channel_gains(const KitMix& kit) noexcept;

// Replaces the chart; a changed chart drops the take's variations.
void set_take_chart(Settings& settings, std::string_view chart);

// Without a region: a whole new take. With one: re-takes the beats
// [first, end) with the next take number, replacing the regions inside it.
// Fails with "Select complete beats" or "Too many individual regions" and
// leaves the take unchanged.
std::expected<void, Error> edit_beat_regions(Settings& settings, std::optional<Beats> region);

// The registry identifier of the style the take composes with: the chosen
// style's, else the scene row's; none when the scene is out of range.
std::optional<std::string> take_style_name(const Settings& settings,
                                           std::span<const SceneRow, 3> scenes);

}  // namespace player
