#pragma once
// The song model: the one musical input of every generator. Plain values that
// own their data; `validate_song` is what every consumer runs before trusting one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sequencer/model/meter.hpp"
#include "sequencer/timing/entry/clock.hpp"
#include "sequencer/timing/instructions.hpp"

namespace harmony {
enum class ChordKind : std::uint8_t;
}  // namespace harmony

namespace sequencer {

inline constexpr float kMinTempoBpm = 20.0f;
inline constexpr float kMaxTempoBpm = 320.0f;
inline constexpr std::uint16_t kMinTicksPerQuarter = 24;
inline constexpr std::uint16_t kMaxTicksPerQuarter = 9600;
inline constexpr std::uint64_t kMaxSongLengthTicks = 0x0FFFFFFF;
inline constexpr std::size_t kMaxSongSections = 65536;
inline constexpr std::size_t kMaxSongChords = 65536;

// Section kind of every section this library builds ("no role").
inline constexpr std::uint8_t kSectionKindNone = 10;
inline constexpr std::uint8_t kMaxSectionKind = 10;
// A slash bass of kNoBass means the chord has none.
inline constexpr std::uint8_t kNoBass = 12;
// The unknown chord: its symbol is a free label, never parsed.
inline constexpr std::uint8_t kUnknownChordQuality = 21;

struct SongSection {
    std::string id;
    std::string label;
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;  // exclusive
    float weight = 1.0f;
    std::uint8_t kind = kSectionKindNone;

    bool operator==(const SongSection&) const = default;
};

struct SongChord {
    std::string id;
    std::string symbol;  // the spelling shown to the player
    std::string source;  // who wrote it; "user" for the player's chords
    std::uint64_t start_tick = 0;
    std::uint64_t length_ticks = 0;
    float weight = 1.0f;
    std::uint8_t root = 0;        // pitch class 0..=11
    std::uint8_t bass = kNoBass;  // pitch class, or kNoBass
    std::uint8_t quality = 0;     // song-chord quality code 0..=21

    bool operator==(const SongChord&) const = default;
};

// Carried through copies and comparisons; never set, validated or read here.
struct SongAnnotation {
    std::string text;
    float value = 0.0f;
    std::array<std::uint8_t, 2> bytes{};

    bool operator==(const SongAnnotation&) const = default;
};

struct Song {
    std::string name;
    std::uint32_t schema = 3;  // 1..=3; meter points and instructions need 3
    float tempo_bpm = 120.0f;
    TimeSignature time_signature;  // must be the clock's meter at tick 0
    std::uint16_t ticks_per_quarter = 960;
    std::uint64_t length_ticks = 0;
    std::vector<MeterPoint> meter_points;
    std::vector<PlaybackInstruction> playback_instructions;
    std::vector<SongSection> sections;
    std::vector<SongChord> chords;
    std::optional<SongAnnotation> annotation;

    // Field by field; a NaN float never compares equal.
    bool operator==(const Song&) const = default;
};

struct SongError {
    enum class Kind : std::uint8_t { InvalidSongModel, InvalidChord };

    Kind kind = Kind::InvalidSongModel;
    std::string message;

    static SongError model(std::string message) {
        return {Kind::InvalidSongModel, std::move(message)};
    }
    static SongError chord(std::string message) { return {Kind::InvalidChord, std::move(message)}; }

    bool operator==(const SongError&) const = default;

    // "invalid song model: {}" or "invalid chord: {}".
    std::string to_string() const;
};

// Nothing, or the first broken rule of the song model: schema, tempo, meter,
// resolution, length, meter map, playback instructions, unique ids, sections,
// then chords (each chord symbol must parse, except the unknown chord's label).
std::expected<void, SongError> validate_song(const Song& song);

// The built-in template: "Four-chord session", one 4/4 bar per chord at 960
// ticks per quarter, one section "section-a". Fails on a tempo outside
// 20..=320 BPM or a chord text that does not parse.
std::expected<Song, SongError> four_chord_session(const std::array<std::string_view, 4>& symbols,
                                                  float tempo_bpm);

// Fills the chord's harmony from a chord name: canonical symbol, root, bass,
// quality, weight 1 and source "user"; id and timing stay. The chord is
// untouched on failure.
std::expected<void, SongError> parse_chord_event(SongChord& chord, std::string_view text);

// As parse_chord_event, but keeps the player's spelling (trimmed) as the symbol.
std::expected<void, SongError> set_chord_symbol_text(SongChord& chord, std::string_view text);

// The song's quality code of a chord kind; the unknown-chord code for a value
// outside the enumeration.
std::uint8_t song_chord_quality(harmony::ChordKind kind);

// The song's clock (first bar ordinal 0), or the timing error's text.
std::expected<Clock, std::string> song_clock(const Song& song);

bool song_sections_equal(const std::vector<SongSection>& a, const std::vector<SongSection>& b);
bool song_chords_equal(const std::vector<SongChord>& a, const std::vector<SongChord>& b);

}  // namespace sequencer
