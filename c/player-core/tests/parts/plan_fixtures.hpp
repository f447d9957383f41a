/*
 * Builds small songs, plans and part data from fixed numbers, so tests can work out expected
 * results by hand, and turns scores into comparable text. Data starts at song_of; plan_of copies
 * that song's clock and passes each section span through occurrence_of. Guitar_plan builds on both
 * and adds captured guitar data, while keyboard_of repeats one bar of notes. On the output side
 * score_text lists a score and score_digest hashes that listing. No state is kept between calls,
 * so a test may change what it gets without affecting another.
 */
#pragma once
// Hand-built songs and plans for the part-score tests: 4/4 at 960 ticks per
// quarter and 120 BPM, one "C" chord per bar.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/comp/keys/part.hpp"
#include "base/digest.hpp"
#include "player/parts/score.hpp"
#include "sequencer/model/song.hpp"

namespace player::test {

// Four quarters of 960 ticks: 4 * 960 = 3840.
inline constexpr std::uint64_t kBar = 3840;

// A range in ticks whose end is the tick where the next section may start, as in 0..3840 followed
// by 3840..7680.
struct SectionSpan {
    std::string id;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// Sections are copied as given, with no check that they fit or cover the length; an empty list
// gives a song with chords but no sections.
inline sequencer::Song song_of(std::uint64_t bars, const std::vector<SectionSpan>& sections) {
    sequencer::Song song;
    song.name = "test";
    song.tempo_bpm = 120.0f;
    song.ticks_per_quarter = 960;
    song.length_ticks = bars * kBar;
    for (const SectionSpan& s : sections) {
        song.sections.push_back({s.id, s.id, s.start, s.end, 1.0f, sequencer::kSectionKindNone});
    }
    for (std::uint64_t bar = 0; bar < bars; ++bar) {
        // Even bars parse "C" and odd bars "Cmaj7", so neighbouring bars never carry the same
        // symbol.
        sequencer::SongChord chord;
        chord.id = fmt::format("c{}", bar);
        chord.start_tick = bar * kBar;
        chord.length_ticks = kBar;
        (void)sequencer::parse_chord_event(chord, bar % 2 == 0 ? "C" : "Cmaj7");
        song.chords.push_back(chord);
    }
    return song;
}

// Source and placed ranges are equal, so the section plays where it was written. The id joins name
// and start, which keeps two uses of one section apart: a verse starting at bar 4 becomes
// "verse@15360".
inline arranger::SectionOccurrence occurrence_of(const SectionSpan& s) {
    return arranger::SectionOccurrence{.occurrence_id = fmt::format("{}@{}", s.id, s.start),
                                       .source_section = s.id,
                                       .source_start = s.start,
                                       .source_end = s.end,
                                       .start = s.start,
                                       .end = s.end,
                                       .repeat_index = 0};
}

// A plan on the song's clock whose occurrences are `occurrences`.
inline arranger::AccompanimentPlan plan_of(const sequencer::Song& song,
                                           const std::vector<SectionSpan>& occurrences) {
    arranger::AccompanimentPlan plan;
    plan.tempo_bpm = song.tempo_bpm;
    plan.ticks_per_quarter = song.ticks_per_quarter;
    plan.length_ticks = song.length_ticks;
    // A fixed seed keeps whatever is derived from it the same from run to run.
    plan.options.seed = 0x1234;
    for (const SectionSpan& s : occurrences) plan.occurrences.push_back(occurrence_of(s));
    return plan;
}

// The optional arguments run velocity, articulation, duration, whereas bass below takes duration
// first. All are integers, so mixing up the two orders still compiles.
inline arranger::DrumEvent drum(std::uint64_t tick, sequencer::DrumPiece piece,
                                std::uint8_t velocity = 100, std::uint8_t articulation = 0,
                                std::uint64_t duration = 240) {
    arranger::DrumEvent e;
    e.tick = tick;
    e.duration_ticks = duration;
    e.piece = piece;
    e.velocity = velocity;
    e.articulation = articulation;
    return e;
}

// Passing std::nullopt as the pitch makes an event that has no pitch at all, which differs from
// pitch 0.
inline arranger::BassEvent bass(std::uint64_t tick, std::optional<std::uint8_t> pitch,
                                std::uint64_t duration = 480, std::uint8_t velocity = 100,
                                std::uint8_t articulation = 0) {
    arranger::BassEvent e;
    e.tick = tick;
    e.duration_ticks = duration;
    e.pitch = pitch;
    e.velocity = velocity;
    e.articulation = articulation;
    return e;
}

inline arranger::SectionBandSettings settings_with(arranger::GenerationOptions options) {
    arranger::SectionBandSettings s;
    s.style_id = "pop";
    s.options = std::move(options);
    return s;
}

// Every field of every event, action and grip, one line each.
inline std::string score_text(const Score& score) {
    // Role, length, chords and pedal states are not part of this text, so two scores that differ
    // only there read the same and share a digest.
    std::string text;
    auto opt = [](const auto& v) { return v ? fmt::format("{}", *v) : std::string("-"); };
    for (const ScoreEvent& e : score.events) {
        text +=
            fmt::format("e {} {} {} {} {} {} {} {} {}\n", e.start_tick, e.end_tick, e.pitch,
                        e.velocity, e.lane, e.take, opt(e.fret), opt(e.lift), opt(e.written_end));
    }
    for (const HandAction& a : score.actions) {
        // The kind is written as its number, so renumbering the enum changes the text and any
        // digest stored from it.
        text += fmt::format("a {} {} {}\n", static_cast<std::uint64_t>(a.kind), a.event, a.tick);
    }
    for (const GuitarGrip& g : score.grips) {
        text += fmt::format("g {} {}", g.start_tick, g.end_tick);
        // Each string prints as fret/open pitch: fret 3 on a string tuned to 45 gives "3/45", and
        // an unfretted string tuned to 40 gives "-/40".
        for (std::size_t s = 0; s < 6; ++s)
            text += fmt::format(" {}/{}", opt(g.frets[s]), g.open_pitches[s]);
        text += "\n";
    }
    return text;
}

inline std::string score_digest(const Score& score) {
    const std::string text = score_text(score);
    return base::sha256_hex({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Lane comes before velocity in the arguments. Take, fret, lift and written end keep their
// defaults.
inline ScoreEvent event_of(std::uint64_t start, std::uint64_t end, std::uint8_t pitch,
                           std::uint8_t lane = 0, std::uint8_t velocity = 100) {
    ScoreEvent e;
    e.start_tick = start;
    e.end_tick = end;
    e.pitch = pitch;
    e.lane = lane;
    e.velocity = velocity;
    return e;
}

inline std::vector<std::uint8_t> velocities(const Score& score) {
    std::vector<std::uint8_t> out;
    for (const ScoreEvent& e : score.events) out.push_back(e.velocity);
    return out;
}

inline std::vector<std::uint8_t> takes(const Score& score) {
    std::vector<std::uint8_t> out;
    for (const ScoreEvent& e : score.events) out.push_back(e.take);
    return out;
}

// --- keyboard and guitar parts ---

inline arranger::KeyboardNote key(std::uint64_t start, std::uint64_t end, std::uint8_t pitch,
                                  std::uint8_t velocity, std::uint8_t hand) {
    return arranger::KeyboardNote{
        .start = start, .end = end, .pitch = pitch, .velocity = velocity, .hand = hand};
}

// One bar of C: the chord on the downbeat (lowest note in the left hand), the
// upper dyad at mid-bar, the damper held over most of the bar.
inline arranger::KeyboardPart one_bar_of_c() {
    // Ticks count from the start of the bar. Hand 0 is the left and holds only note 60; the damper
    // goes down 60 ticks after the downbeat and lifts at 3760, 80 ticks before the bar line.
    arranger::KeyboardPart part;
    part.length_ticks = kBar;
    part.chords = {{"C", {60, 64, 67}, 0, kBar}};
    part.notes = {key(0, 1000, 60, 70, 0), key(0, 1000, 64, 70, 1), key(0, 1000, 67, 75, 1),
                  key(1920, 3000, 64, 60, 1), key(1920, 3000, 67, 66, 1)};
    part.dampers = {{60, 3760}};
    return part;
}

// The source "A" played in each of `bars` bars.
inline arranger::KeyboardSourceMap keyboard_of(std::uint64_t bars) {
    // A single part is stored under "A", the name each occurrence carries as its source section,
    // so the bars share their notes while their ids differ: "A@0", "A@3840" and so on.
    arranger::KeyboardSourceMap map;
    for (std::uint64_t bar = 0; bar < bars; ++bar) {
        map.occurrences.push_back(test::occurrence_of({"A", bar * kBar, (bar + 1) * kBar}));
    }
    map.sources.emplace("A", one_bar_of_c());
    map.length_ticks = bars * kBar;
    return map;
}

// Fret, velocity and entry identity are fixed whatever the string and pitch, so the pitch is not
// worked out from the fret. The default source "A" matches the one in guitar_plan; std::nullopt
// gives a note without a source.
inline arranger::GuitarNote guitar_note(std::uint64_t start, std::uint64_t end, std::uint8_t string,
                                        std::uint8_t pitch, std::uint64_t source_key,
                                        std::optional<std::string> source = "A") {
    arranger::GuitarNote n;
    n.entry_identity = "c0";
    n.source_identity = std::move(source);
    n.source_key = source_key;
    n.start_tick = start;
    n.end_tick = end;
    n.string = string;
    n.fret = 3;
    n.pitch = pitch;
    n.velocity = 90;
    return n;
}

inline arranger::HarmonicEntry entry(std::uint64_t start, std::uint64_t end,
                                     std::uint64_t role = 0) {
    arranger::HarmonicEntry e;
    e.identity = "c";
    e.chord = "C";
    e.start_tick = start;
    e.end_tick = end;
    e.role_index = role;
    // The open C shape, lowest string first: muted, 3, 2, open, 1, open.
    e.fingering = {fret::StringState::muted(),    fret::StringState::fretted(3),
                   fret::StringState::fretted(2), fret::StringState::open(),
                   fret::StringState::fretted(1), fret::StringState::open()};
    return e;
}

// The capture holds harmony, options and segments but no notes, and the plan has no occurrences; a
// test that needs them adds them afterwards.
inline arranger::AccompanimentPlan guitar_plan(std::uint8_t marker = 2) {
    const sequencer::Song song = song_of(2, {});
    arranger::AccompanimentPlan plan = plan_of(song, {});
    arranger::CapturedGuitarPart capture;
    capture.score.roles.resize(1);
    capture.score.roles[0].configuration.capo = 2;
    // The second bar is listed ahead of the first, so code reading the entries meets them out of
    // time order.
    capture.score.entries = {entry(kBar, 2 * kBar), entry(0, kBar)};
    arranger::CapturedGuitarSource source;
    // The optional must hold a value before the two writes through -> below, which would be
    // undefined on an empty one.
    source.options = arranger::GuitarOptions{};
    source.options->configuration.seed = 4242;
    source.options->marker = marker;
    capture.sources.emplace("A", source);
    // Both segments use the same source bar, 0..3840, placed first at 0 and then at 3840.
    capture.segments = {{"s0", "A", 0, kBar, 0, kBar, 0}, {"s1", "A", 0, kBar, kBar, 2 * kBar, 1}};
    plan.guitar_capture = capture;
    return plan;
}

}  // namespace player::test
