/*
 * Builds songs and chords from typed chord text and decides whether a song is valid. validate_song
 * tests the scalar fields and list sizes first, then builds a clock from the meter data, then
 * checks the playback instructions, and last the ids and the single sections and chords; it
 * returns the first failure as a SongError. Chord text goes through harmony::parse_chord_name,
 * whose kind a table turns into the song's own quality code. The checks keep no state, so a song
 * that has been edited has to be validated again.
 */
#include "sequencer/model/song.hpp"

#include <fmt/format.h>

#include <cmath>
#include <set>

#include "base/display.hpp"
#include "base/numeric.hpp"
#include "base/text.hpp"
#include "harmony/note/chord.hpp"

namespace sequencer {

std::string SongError::to_string() const {
    switch (kind) {
        case Kind::InvalidSongModel:
            return "invalid song model: " + message;
        case Kind::InvalidChord:
            return "invalid chord: " + message;
    }
    return message;
}

namespace {

// Song-chord quality code of each ChordKind, in kind order.
constexpr std::uint8_t kQualityOfKind[] = {
    0,   // Major
    1,   // Minor
    9,   // Dominant7
    10,  // Major7
    11,  // Minor7
    12,  // MinorMajor7
    4,   // HalfDiminished
    3,   // Diminished7
    2,   // Diminished
    5,   // Augmented
    6,   // Sus2
    7,   // Sus4
    8,   // Dominant7Sus4
    13,  // Add9
    14,  // Sixth
    15,  // MinorSixth
    16,  // Ninth
    17,  // Major9
    18,  // Minor9
    19,  // Eleventh
    20,  // Thirteenth
};
// The table is indexed by the numeric value of the kind, so a ChordKind that is added or moved
// needs its row moved here as well. This assertion notices a changed number of rows but not a
// changed order.
static_assert(std::size(kQualityOfKind) == 21);

// Text made only of white space counts as blank, because it is trimmed before the test.
bool blank(std::string_view text) {
    return base::trim_unicode(text).empty();
}

// Both bounds are inclusive. The test is written as the accepted case, so a NaN, which fails every
// comparison, ends up refused.
std::expected<void, SongError> check_tempo(float tempo) {
    if (std::isfinite(tempo) && tempo >= kMinTempoBpm && tempo <= kMaxTempoBpm) return {};
    return std::unexpected(SongError::model(
        fmt::format("tempo {} must be finite and in {}..={} BPM", base::display_float(tempo),
                    base::display_float(kMinTempoBpm), base::display_float(kMaxTempoBpm))));
}

// The first id that repeats an earlier one, in list order.
template <typename Item>
const std::string* first_duplicate_id(const std::vector<Item>& items) {
    // The set holds views into the items' own strings and copies no id. The returned pointer also
    // points into the list, so it is valid only while the list stays unchanged.
    std::set<std::string_view> seen;
    for (const Item& item : items) {
        if (!seen.insert(item.id).second) return &item.id;
    }
    return nullptr;
}

// Looks at one section on its own: sections may overlap, leave gaps or come in any order.
std::expected<void, SongError> check_section(const SongSection& section,
                                             std::uint64_t song_length) {
    if (blank(section.id) || blank(section.label)) {
        return std::unexpected(SongError::model("section IDs and labels must not be empty"));
    }
    // The span is half-open and needs at least one tick, so an end equal to the song length passes
    // and a start equal to the end fails. Sequencing subtracts start from end without a test of
    // its own, and this strict order keeps that from wrapping below zero.
    if (!(section.start_tick < section.end_tick && section.end_tick <= song_length)) {
        return std::unexpected(
            SongError::model(fmt::format("section {} has an invalid tick span", section.id)));
    }
    // The kind indexes the generators' tables.
    if (section.kind > kMaxSectionKind) {
        return std::unexpected(SongError::model(fmt::format(
            "section {} kind {} must be in 0..={}", section.id, section.kind, kMaxSectionKind)));
    }
    return {};
}

std::expected<void, SongError> check_chord(const SongChord& chord, std::uint64_t song_length) {
    // The saturating sum keeps a huge span from wrapping round to a small end. A start of 2^64 - 1
    // with a length of 2 would wrap to 1 and pass as if it lay inside the song.
    if (blank(chord.id) || chord.length_ticks == 0 ||
        base::sat_add(chord.start_tick, chord.length_ticks) > song_length) {
        return std::unexpected(
            SongError::model(fmt::format("chord {} has an invalid tick span", chord.id)));
    }
    // Root, bass and quality index pitch and quality tables downstream.
    if (chord.root > 11) {
        return std::unexpected(SongError::model(
            fmt::format("chord {} root {} must be in 0..=11", chord.id, chord.root)));
    }
    // The bass has one more legal value than the root: 0 to 11 are pitch classes, and kNoBass at
    // 12 says that the chord has no separate bass.
    if (chord.bass > kNoBass) {
        return std::unexpected(SongError::model(
            fmt::format("chord {} bass {} must be in 0..=12", chord.id, chord.bass)));
    }
    if (chord.quality > kUnknownChordQuality) {
        return std::unexpected(SongError::model(
            fmt::format("chord {} quality {} must be in 0..=21", chord.id, chord.quality)));
    }
    // With the unknown quality the symbol is a free label, so it must not be blank but is not
    // parsed.
    if (chord.quality == kUnknownChordQuality) {
        if (blank(chord.symbol)) {
            return std::unexpected(
                SongError::chord(fmt::format("{} has an empty unknown-chord label", chord.id)));
        }
        return {};
    }
    // The parse serves only as a yes or no here; its root, bass and kind are not compared with the
    // stored fields.
    if (auto parsed = harmony::parse_chord_name(chord.symbol); !parsed) {
        return std::unexpected(
            SongError::chord(fmt::format("{}: {}", chord.id, parsed.error().to_string())));
    }
    return {};
}

}  // namespace

// A kind past the end of the table gives the unknown code instead of a read out of bounds. Minor7,
// for example, has index 4 and gives code 11.
std::uint8_t song_chord_quality(harmony::ChordKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(kQualityOfKind) ? kQualityOfKind[index] : kUnknownChordQuality;
}

// Bars are counted from ordinal 0. The timing error is reduced to text, so validate_song and
// compile_performance can each wrap it in their own error type.
std::expected<Clock, std::string> song_clock(const Song& song) {
    auto clock = build_clock(song.time_signature.numerator, song.time_signature.denominator,
                             song.ticks_per_quarter, song.length_ticks, song.meter_points, 0);
    if (!clock) return std::unexpected(clock.error().to_string());
    return std::move(*clock);
}

std::expected<void, SongError> validate_song(const Song& song) {
    if (song.schema < 1 || song.schema > 3) {
        return std::unexpected(
            SongError::model(fmt::format("unsupported song schema version {}", song.schema)));
    }
    if (auto tempo = check_tempo(song.tempo_bpm); !tempo) return tempo;
    if (auto meter =
            check_time_signature(song.time_signature.numerator, song.time_signature.denominator);
        !meter) {
        return std::unexpected(SongError::model(meter.error()));
    }
    if (song.ticks_per_quarter < kMinTicksPerQuarter ||
        song.ticks_per_quarter > kMaxTicksPerQuarter) {
        return std::unexpected(SongError::model(
            fmt::format("ticks per quarter {} must be in {}..={}", song.ticks_per_quarter,
                        kMinTicksPerQuarter, kMaxTicksPerQuarter)));
    }
    if (song.length_ticks < 1 || song.length_ticks > kMaxSongLengthTicks) {
        return std::unexpected(SongError::model(fmt::format(
            "song length {} ticks must be in 1..={}", song.length_ticks, kMaxSongLengthTicks)));
    }
    // Schemas 1 and 2 allow one constant meter and straight playback. Schema 3 does not require
    // either list to be filled.
    if (song.schema < 3 && (!song.meter_points.empty() || !song.playback_instructions.empty())) {
        return std::unexpected(
            SongError::model("meter maps and playback instructions require song schema 3"));
    }
    // The sizes are tested before the lists are walked, so an oversized list is refused before its
    // ids are gathered into a set.
    if (song.sections.size() > kMaxSongSections) {
        return std::unexpected(
            SongError::model(fmt::format("section count exceeds {}", kMaxSongSections)));
    }
    if (song.chords.size() > kMaxSongChords) {
        return std::unexpected(
            SongError::model(fmt::format("chord count exceeds {}", kMaxSongChords)));
    }

    const auto clock = song_clock(song);
    if (!clock) return std::unexpected(SongError::model(clock.error()));
    // A meter point at tick 0 takes the place of the clock's implicit first point, so the position
    // at tick 0 shows the meter really in force. A song headed 4/4 whose point at tick 0 says 3/4
    // is refused here.
    const auto start = clock_position_at(*clock, 0);
    if (!start || start->time_signature != song.time_signature) {
        return std::unexpected(SongError::model("time_signature must be the actual initial meter"));
    }
    if (auto timeline =
            validate_playback_instructions(song.playback_instructions, song.length_ticks);
        !timeline) {
        return std::unexpected(SongError::model(timeline.error().to_string()));
    }

    // Ids must be unique within their own list, but a section and a chord may share one.
    // Sequencing looks sections up by id and builds new chord ids from the old ones, so a repeat
    // would carry over.
    if (const std::string* id = first_duplicate_id(song.sections)) {
        return std::unexpected(SongError::model(fmt::format("duplicate {} id {}", "section", *id)));
    }
    if (const std::string* id = first_duplicate_id(song.chords)) {
        return std::unexpected(SongError::model(fmt::format("duplicate {} id {}", "chord", *id)));
    }
    for (const SongSection& section : song.sections) {
        if (auto checked = check_section(section, song.length_ticks); !checked) return checked;
    }
    for (const SongChord& chord : song.chords) {
        if (auto checked = check_chord(chord, song.length_ticks); !checked) return checked;
    }
    return {};
}

// The chord is written only once the parse has succeeded, so a failure leaves it as it was. Id,
// start and length are not touched, while weight and source are reset. The stored symbol is the
// parser's name for the chord, which may differ from the typed text.
std::expected<void, SongError> parse_chord_event(SongChord& chord, std::string_view text) {
    auto parsed = harmony::parse_chord_name(text);
    if (!parsed) return std::unexpected(SongError::chord(parsed.error().to_string()));
    chord.symbol = std::move(parsed->name);
    chord.root = parsed->root;
    chord.bass = parsed->bass;
    chord.quality = song_chord_quality(parsed->kind);
    chord.weight = 1.0f;
    chord.source = "user";
    return {};
}

// Works like parse_chord_event but keeps the typed spelling, trimmed, as the symbol. The text must
// not be a view of chord.symbol itself, because that string is replaced before the text is read a
// second time.
std::expected<void, SongError> set_chord_symbol_text(SongChord& chord, std::string_view text) {
    if (auto parsed = parse_chord_event(chord, text); !parsed) return parsed;
    chord.symbol = std::string(base::trim_unicode(text));
    return {};
}

std::expected<Song, SongError> four_chord_session(const std::array<std::string_view, 4>& symbols,
                                                  float tempo_bpm) {
    if (auto tempo = check_tempo(tempo_bpm); !tempo) return std::unexpected(tempo.error());
    // One 4/4 bar at 960 ticks per quarter is 4 * 960 = 3840 ticks, so this value has to change
    // together with the meter and resolution set below. The third chord starts at 2 * 3840 = 7680
    // and the song ends at 15360.
    constexpr std::uint64_t kBar = 3840;
    Song song;
    song.name = "Four-chord session";
    song.schema = 2;
    song.tempo_bpm = tempo_bpm;
    song.time_signature = TimeSignature{4, 4};
    song.ticks_per_quarter = 960;
    song.length_ticks = 4 * kBar;
    song.sections.push_back(SongSection{.id = "section-a",
                                        .label = "A",
                                        .start_tick = 0,
                                        .end_tick = 4 * kBar,
                                        .weight = 1.0f,
                                        .kind = kSectionKindNone});
    for (std::size_t n = 0; n < symbols.size(); ++n) {
        // Symbol, root, bass and quality are placeholders that parse_chord_event fills in; the id
        // and the span set here are what it leaves alone.
        SongChord chord{.id = fmt::format("chord-{}", n + 1),
                        .symbol = {},
                        .source = "user",
                        .start_tick = n * kBar,
                        .length_ticks = kBar,
                        .weight = 1.0f,
                        .root = 0,
                        .bass = kNoBass,
                        .quality = 0};
        if (auto parsed = parse_chord_event(chord, symbols[n]); !parsed) {
            return std::unexpected(parsed.error());
        }
        song.chords.push_back(std::move(chord));
    }
    // The finished session has to pass the same check as any other song, so a later change to the
    // constants above cannot slip past the song limits.
    if (auto valid = validate_song(song); !valid) return std::unexpected(valid.error());
    return song;
}

// The comparison goes by position, so the same sections in another order are not equal.
bool song_sections_equal(const std::vector<SongSection>& a, const std::vector<SongSection>& b) {
    return a == b;
}

bool song_chords_equal(const std::vector<SongChord>& a, const std::vector<SongChord>& b) {
    return a == b;
}

}  // namespace sequencer
