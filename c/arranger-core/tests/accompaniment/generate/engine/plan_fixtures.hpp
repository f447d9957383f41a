#pragma once
// Plans for the validation tests: the smallest valid plan, and valid plans
// with a keyboard map, a rhythm-control capture or a silent guitar capture,
// each built the way the band finishing pass builds it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/generate/source_keyboard.hpp"
#include "arranger/accompaniment/rhythm_controls/preparation.hpp"
#include "arranger/strum/planner/planning/silent.hpp"
#include "arranger/style/builtin.hpp"
#include "sequencer/model/song.hpp"

namespace arranger::plan_testing {

inline constexpr std::uint64_t kBar = 3840;

// The validator's result as text: empty for a valid plan.
inline std::string verdict(const AccompanimentPlan& plan) {
    const auto valid = validate_accompaniment_plan(plan);
    return valid ? std::string() : valid.error().to_string();
}

// Schema 1, 120 BPM, 4/4 at 960 ticks per quarter, `bars` bars, default
// options (keyboard disabled), no style, no events.
inline AccompanimentPlan base_plan(std::uint64_t bars = 4) {
    AccompanimentPlan plan;
    plan.schema_version = 1;
    plan.tempo_bpm = 120.0f;
    plan.ticks_per_quarter = 960;
    plan.length_ticks = bars * kBar;
    return plan;
}

inline BassEvent bass_note(std::uint64_t tick, std::uint64_t duration, std::uint8_t pitch = 36) {
    BassEvent event;
    event.chord_id = "c1";
    event.section_id = "a";
    event.tick = tick;
    event.duration_ticks = duration;
    event.pitch = pitch;
    event.velocity = 100;
    return event;
}

inline DrumEvent drum_hit(sequencer::DrumPiece piece, std::uint64_t tick,
                          std::uint64_t duration = 120) {
    DrumEvent event;
    event.chord_id = "c1";
    event.section_id = "a";
    event.piece = piece;
    event.tick = tick;
    event.duration_ticks = duration;
    event.velocity = 100;
    return event;
}

// `bars` bars of 4/4 at 120 BPM with section "a" over the whole song and
// the given chord symbols, one per bar ("N.C." written as a no-chord).
inline sequencer::Song written_song(const std::vector<std::string>& symbols) {
    sequencer::Song song;
    song.name = "plan";
    song.schema = 3;
    song.length_ticks = symbols.size() * kBar;
    song.sections.push_back({"a", "A", 0, song.length_ticks, 1.0f, sequencer::kSectionKindNone});
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        sequencer::SongChord chord;
        chord.id = fmt::format("c{}", i + 1);
        chord.start_tick = i * kBar;
        chord.length_ticks = kBar;
        if (symbols[i] == "N.C.") {
            chord.symbol = "N.C.";
            chord.quality = sequencer::kUnknownChordQuality;
        } else {
            EXPECT_TRUE(sequencer::set_chord_symbol_text(chord, symbols[i]).has_value());
        }
        song.chords.push_back(std::move(chord));
    }
    return song;
}

inline SectionOccurrence whole_occurrence(std::uint64_t length, std::string section = "a") {
    return SectionOccurrence{"s1", std::move(section), 0, length, 0, length, 0};
}

// Band settings with a registered style.
inline SectionBandSettings band_settings(std::uint8_t keyboard_mode = 1) {
    SectionBandSettings settings;
    settings.style_id = std::string(builtin_manifest(StyleKind::PopRock).id.text());
    settings.options.keyboard_mode = keyboard_mode;
    return settings;
}

// A whole-song plan with the keyboard composed on section "a".
inline AccompanimentPlan keyboard_plan() {
    const sequencer::Song song = written_song({"C", "G", "Am", "F"});
    SourcePerformance performance{
        {whole_occurrence(song.length_ticks)}, {}, song.length_ticks, 960};
    auto composed = compose_keyboard_sources(song, performance, band_settings(), {}, nullptr,
                                             base_plan(song.length_ticks / kBar));
    EXPECT_TRUE(composed.has_value()) << composed.error().to_string();
    return composed ? std::move(*composed) : AccompanimentPlan{};
}

// The song of the rhythm-control plans: two bars of "C", a bass strike in
// bar two and a drum strike in bar one.
inline sequencer::Song rhythm_song() {
    sequencer::Song song = written_song({"C", "C"});
    song.chords.resize(1);
    song.chords[0].length_ticks = song.length_ticks;
    song.playback_instructions = {
        {3840, 4800, 4, sequencer::InstructionPart::Bass},
        {1920, 2400, 4, sequencer::InstructionPart::Drums},
    };
    return song;
}

inline PlayabilityLimits rhythm_limits() {
    PlayabilityLimits limits;
    limits.tempo_ceiling_bpm = 120.0f;
    limits.phrase_release_ms = 32;
    limits.drum_kit = DrumKitLimits{};
    limits.bass_hand = BassHandLimits{};
    return limits;
}

// The ordinary plan the rhythm controls start from.
inline AccompanimentPlan ordinary_rhythm_plan() {
    AccompanimentPlan plan = base_plan(2);
    plan.bass_events = {bass_note(0, 960), bass_note(1920, 960)};
    using sequencer::DrumPiece;
    plan.drum_events = {drum_hit(sequencer::DrumPiece::Kick, 0),
                        drum_hit(sequencer::DrumPiece::ClosedHiHat, 0),
                        drum_hit(sequencer::DrumPiece::Snare, 1920)};
    return plan;
}

// The finishing pass's replacement: performed events, the capture, schema 5.
inline AccompanimentPlan rhythm_plan() {
    AccompanimentPlan plan = ordinary_rhythm_plan();
    auto result = prepare_rhythm_controls(plan, rhythm_song(), rhythm_limits());
    EXPECT_TRUE(result.has_value()) << result.error().to_string();
    if (!result || !result->capture) return plan;
    plan.bass_events = result->bass_events;
    plan.drum_events = result->drum_events;
    plan.rhythm_capture = std::move(*result->capture);
    plan.schema_version = 5;
    return plan;
}

// A silent guitar of a song of `bars` bars of "N.C.", captured from one
// source "a" of the catalog policy over the whole song.
inline CapturedGuitarPart silent_guitar_part(std::uint64_t bars = 4) {
    const sequencer::Song song = written_song(std::vector<std::string>(bars, "N.C."));
    auto score = plan_silent_guitar(song, kCatalogGuitarPolicy, 1);
    EXPECT_TRUE(score.has_value()) << score.error().to_string();
    CapturedGuitarPart part;
    part.score = score ? *score : GuitarScore{};
    part.segments = {{"s1", "a", 0, song.length_ticks, 0, song.length_ticks, 0}};
    part.sources["a"] = CapturedGuitarSource{part.score, GuitarOptions{}, 0, song.length_ticks};
    part.revision = 1;
    return part;
}

// A whole-song plan of schema 3 carrying that silent guitar.
inline AccompanimentPlan guitar_plan(std::uint64_t bars = 4) {
    AccompanimentPlan plan = base_plan(bars);
    plan.schema_version = 3;
    plan.options.guitar = GuitarOptions{};
    plan.guitar_capture = silent_guitar_part(bars);
    return plan;
}

inline BassEvent labelled(std::uint64_t tick, std::uint64_t duration, std::string chord) {
    BassEvent event = bass_note(tick, duration);
    event.chord_id = std::move(chord);
    event.section_id = "performed";
    return event;
}

// A, B, A: step "s1" plays section "a" (bar 1 of the song) twice around step
// "s2" with section "b" (bar 2).
inline AccompanimentPlan sectioned_plan() {
    AccompanimentPlan plan = base_plan(3);
    plan.schema_version = 2;
    plan.occurrences = {{"s1", "a", 0, kBar, 0, kBar, 0},
                        {"s2", "b", kBar, 2 * kBar, kBar, 2 * kBar, 0},
                        {"s1", "a", 0, kBar, 2 * kBar, 3 * kBar, 1}};
    plan.section_settings = {{"a", band_settings(kKeyboardDisabled)},
                             {"b", band_settings(kKeyboardDisabled)}};
    plan.bass_events = {labelled(0, 960, "performance-chord:s1:1:c1"), labelled(kBar, 960, "c2"),
                        labelled(2 * kBar + 960, 960, "performance-chord:s1:2:c1"),
                        labelled(2 * kBar + 1920, 960, "c9")};
    plan.drum_events = {drum_hit(sequencer::DrumPiece::Kick, 0),
                        drum_hit(sequencer::DrumPiece::Snare, kBar),
                        drum_hit(sequencer::DrumPiece::Kick, 2 * kBar)};
    return plan;
}

}  // namespace arranger::plan_testing
