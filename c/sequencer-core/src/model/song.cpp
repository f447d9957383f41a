#include "sequencer/model/song.hpp"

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

std::expected<Clock, std::string> song_clock(const Song& song) {
    auto clock = build_clock(song.time_signature.numerator, song.time_signature.denominator,
                             song.ticks_per_quarter, song.length_ticks, song.meter_points, 0);
    if (!clock) return std::unexpected(clock.error().to_string());
    return std::move(*clock);
}

bool song_sections_equal(const std::vector<SongSection>& a, const std::vector<SongSection>& b) {
    return a == b;
}

bool song_chords_equal(const std::vector<SongChord>& a, const std::vector<SongChord>& b) {
    return a == b;
}

}  // namespace sequencer
