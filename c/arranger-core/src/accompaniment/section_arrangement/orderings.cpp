/*
 * Provides separate helpers for section arrangement: prefixed notices, events built from mapped
 * notes, the time a fret shift takes, and a cost for how far realized notes stray from the written
 * ones. They share no state.
 */
#include "arranger/accompaniment/section_arrangement/orderings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/numeric.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

void collect_section_notes(std::string_view source_key, const AccompanimentPlan& plan,
                           std::vector<std::string>& out) {
    for (const std::string& note : plan.notices)
        out.push_back(fmt::format("{}: {}", source_key, note));
}

std::vector<BassEvent> labelled_bass_events(std::span<const MappedBassNote> notes) {
    std::vector<BassEvent> events;
    events.reserve(notes.size());
    for (const MappedBassNote& note : notes) {
        BassEvent event;
        event.chord_id = note.chord_label;
        event.section_id = note.occurrence_label;
        event.tick = note.tick;
        event.duration_ticks = note.duration;
        event.pitch = note.pitch;
        event.accent = note.accent;
        event.role = note.role;
        // Copied as mapped, whereas window_events derives it from the window's mode.
        event.articulation = note.articulation;
        event.section_role = note.section_role;
        event.velocity = note.velocity;
        events.push_back(std::move(event));
    }
    return events;
}

std::uint64_t shift_ticks(const sequencer::Song& song, std::uint16_t ms_per_fret,
                          const FretWitnessEntry& from, const FretWitnessEntry& to) {
    // A position that is not held needs no shift time.
    if (!witness_held(from)) return 0;
    const int frets =
        std::abs(static_cast<int>(witness_fret(from)) - static_cast<int>(witness_fret(to)));
    const double ticks = static_cast<double>(ms_per_fret) * static_cast<double>(frets) *
                         static_cast<double>(song.tempo_bpm) *
                         static_cast<double>(song.ticks_per_quarter) / 60000.0;
    // Rounded up so the shift is never given too little time: two frets at 20 ms, 120 bpm and 480
    // ticks per quarter make 38.4, so 39.
    return base::sat_cast<std::uint64_t>(std::ceil(ticks));
}

std::uint64_t projection_difference_cost(const SourceBassMap& sources, std::uint64_t start) {
    std::uint64_t cost = start;
    for (const auto& [key, source] : sources) {
        const std::size_t pairs = std::min(source.written.size(), source.realized.size());
        for (std::size_t i = 0; i < pairs; ++i) {
            const BassEvent& written = source.written[i];
            const auto& realized = source.realized[i];
            std::uint64_t slot = 0;
            if (!realized) {
                // A dropped note costs more the louder it was written: velocity 90 gives 109000.
                slot = 100000 + 100 * std::uint64_t{written.velocity};
            } else {
                const int w = written.pitch ? *written.pitch : 0;
                const int r = realized->pitch ? *realized->pitch : 0;
                // Only shortening counts, capped at 999 so that it stays below one semitone. Two
                // semitones off and 1500 ticks shorter cost 2999.
                slot = 1000 * static_cast<std::uint64_t>(std::abs(w - r)) +
                       std::min<std::uint64_t>(
                           base::sat_sub(written.duration_ticks, realized->duration_ticks), 999);
            }
            cost = base::sat_add(cost, slot);
        }
    }
    return cost;
}

}  // namespace arranger
