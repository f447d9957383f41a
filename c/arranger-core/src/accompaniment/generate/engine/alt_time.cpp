/*
 * Produces the scaled copy of a song that alt time composes on, and tells whether a plan shares a
 * song's clock. Scaling covers the tempo, the song length, and the bounds of chords and sections;
 * the resolution and time signature stay as written.
 */
#include "arranger/accompaniment/generate/engine/alt_time.hpp"

#include <bit>

#include "arranger/accompaniment/band/finish.hpp"
#include "base/numeric.hpp"

namespace arranger {
namespace {

std::expected<void, BandError> scale_in_place(std::uint8_t alt_time, std::uint64_t& tick) {
    auto scaled = scale_tick_for_alt_time(alt_time, tick);
    if (!scaled) return std::unexpected(std::move(scaled.error()));
    tick = *scaled;
    return {};
}

}  // namespace

std::expected<sequencer::Song, BandError> alt_time_song(const sequencer::Song& song,
                                                        std::uint8_t alt_time) {
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(BandError::from_song_error(valid.error()));
    }
    // This has to precede the tempo factor lookup below, which indexes the table with alt_time.
    if (alt_time >= kAltTimeTempoFactors.size()) {
        return std::unexpected(BandError::options("alt_time must be in 0..=2"));
    }
    // Meter points and playback instructions are not scaled by the code below, so a song that has
    // them is accepted only at normal time.
    if (alt_time != kAltTimeNormal &&
        (!song.meter_points.empty() || !song.playback_instructions.empty())) {
        return std::unexpected(BandError::options(
            "ALT TIME is unavailable for songs with meter maps or playback instructions"));
    }
    sequencer::Song scaled = song;
    scaled.tempo_bpm = song.tempo_bpm * kAltTimeTempoFactors[alt_time];
    if (auto r = scale_in_place(alt_time, scaled.length_ticks); !r) {
        return std::unexpected(std::move(r.error()));
    }
    for (sequencer::SongChord& chord : scaled.chords) {
        for (std::uint64_t* tick : {&chord.start_tick, &chord.length_ticks}) {
            if (auto r = scale_in_place(alt_time, *tick); !r) {
                return std::unexpected(std::move(r.error()));
            }
        }
    }
    for (sequencer::SongSection& section : scaled.sections) {
        for (std::uint64_t* tick : {&section.start_tick, &section.end_tick}) {
            if (auto r = scale_in_place(alt_time, *tick); !r) {
                return std::unexpected(std::move(r.error()));
            }
        }
    }
    // Each value was scaled on its own, so the result has to be checked again as a whole. The
    // written song was already valid, hence the options error rather than a song error.
    if (auto valid = sequencer::validate_song(scaled); !valid) {
        return std::unexpected(
            BandError::options("ALT TIME is unavailable: " + valid.error().to_string()));
    }
    return scaled;
}

// Tempo is compared bit by bit, so even a tiny rounding difference counts as another clock.
bool plan_matches_song_clock(const sequencer::Song& song, const AccompanimentPlan& plan) {
    return base::same_bits(song.tempo_bpm, plan.tempo_bpm) &&
           song.time_signature == plan.time_signature &&
           song.ticks_per_quarter == plan.ticks_per_quarter &&
           song.length_ticks == plan.length_ticks;
}

}  // namespace arranger
