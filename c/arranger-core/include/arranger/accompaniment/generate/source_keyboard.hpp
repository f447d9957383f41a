#pragma once
// The keyboard of a finished band plan, composed once per source section on
// that section's own song and settings and kept in the plan's keyboard
// source map, which the keyboard projection lays out along the performance.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "arranger/accompaniment/band/captures.hpp"
#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/comp/keys/part.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/performance/sequence.hpp"
#include "sequencer/timing/instructions.hpp"

namespace arranger {

// What the keyboard composition reads of the performed song.
struct SourcePerformance {
    std::vector<SectionOccurrence> occurrences;
    std::vector<sequencer::PlaybackInstruction> instructions;
    std::uint64_t length_ticks = 0;
    std::uint16_t ticks_per_quarter = 960;

    bool operator==(const SourcePerformance&) const = default;
};

// The comping lane's instructions of a validated timeline, in its order.
std::vector<sequencer::PlaybackInstruction> keep_part_instructions(
    std::span<const sequencer::PlaybackInstruction> timeline);

// The keyboard controls of a section: validated options and the section's
// resolved style.
KeyboardControls section_keyboard_controls(const GenerationOptions& options,
                                           const StyleManifest& style);

// Composes (or, when locked, reuses from the previous plan) the keyboard of
// every source section whose settings enable it and installs the map in the
// plan (schema word 7), with the keyboard options of the sections' settings;
// the plan is then validated. A plan where no section plays keyboard comes
// back unchanged. Refusals: "Keyboard needs a source section." (options),
// "Keyboard lock needs the same source, chords and meter." (locked), the
// keyboard composition's and the instruction timeline's texts (song model),
// and the errors of the called checks.
std::expected<AccompanimentPlan, BandError> compose_keyboard_sources(
    const sequencer::Song& written, const SourcePerformance& performance,
    const SectionBandSettings& defaults, const SectionSettingsMap& settings,
    const AccompanimentPlan* previous, AccompanimentPlan plan);

// compose_keyboard_sources over a compiled performance (its parts become the
// occurrences; instructions, length and resolution come from the performed
// song); a failure comes back as the band error's display text.
std::expected<AccompanimentPlan, std::string> compose_with_source_adapter(
    const sequencer::Song& written, const sequencer::CompiledPerformance& performance,
    const SectionBandSettings& defaults, const SectionSettingsMap& settings,
    const AccompanimentPlan* previous, AccompanimentPlan plan);

}  // namespace arranger
