/*
 * Keeps a compile-time table of drum feels and turns a feel kind, a song and the engine settings
 * into one GrooveSetting. drum_groove_setting starts from drum_feel_settings, which fills every
 * value from the table row, then replaces tempo, feel, meter, subdivisions and swing, and scales
 * level and ghost weight. Grid, groove kind, kit pieces, the timekeeping flag and the clock offset
 * therefore still come from the first step. Nothing here changes shared state.
 */
#include "arranger/groove/generation/feel.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using rhythm::Feel;

constexpr std::array<DrumFeel, kDrumFeelCount> kDrumFeels{{
    {std::nullopt, "neutral", "Neutral Drums", 32, 0.76f, 0.0f, 0.0f, 0, 0, 1},
    {128.0f, "rock_backbeat", "Rock Backbeat", 64, 0.92f, 0.0f, 0.08f, 1, 1, 2},
    {104.0f, "funk_ghost_pocket", "Funk Ghost Pocket", 96, 0.88f, 0.06f, 0.38f, 2, 2, 4},
    {136.0f, "jazz_ride_swing", "Jazz Ride Swing", 96, 0.74f, 0.18f, 0.26f, 3, 3, 3},
    {160.0f, "metal_double_kick", "Metal Double Kick", 128, 1.05f, 0.0f, 0.0f, 4, 4, 4},
    {118.0f, "pop_four_on_floor", "Pop Four-on-the-Floor", 96, 0.84f, 0.0f, 0.04f, 5, 5, 4},
    {92.0f, "post_rock_build", "Post-Rock Build", 96, 0.78f, 0.0f, 0.12f, 6, 6, 2},
    {168.0f, "punk_d_beat", "Punk D-Beat", 128, 0.96f, 0.0f, 0.0f, 7, 7, 2},
    {112.0f, "country_train", "Country Train", 96, 0.82f, 0.0f, 0.72f, 8, 8, 2},
    {136.0f, "jazz_swing", "Jazz Swing Combo", 96, 0.84f, 0.0f, 0.46f, 9, 9, 2},
}};

// Rows are looked up by kind and the groove clock plays the groove kind:
// both must equal the row number.
constexpr bool feel_rows_are_keyed_by_position() {
    for (std::size_t i = 0; i < kDrumFeels.size(); ++i) {
        if (kDrumFeels[i].drum_feel_kind != i || kDrumFeels[i].groove_kind != i) return false;
    }
    return true;
}
// Inserting or moving a row without renumbering both of its kinds stops the build here instead of
// pairing a feel with another feel's groove.
static_assert(feel_rows_are_keyed_by_position());

// The row taken for a kind without one.
constexpr DrumFeel kDefaultFeel{std::nullopt, "", "", 32, 0.76f, 0.0f, 0.0f, 0, 0, 1};

}  // namespace

std::span<const DrumFeel, kDrumFeelCount> drum_feels() noexcept {
    return kDrumFeels;
}

// A kind that matches no row is not an error: it takes kDefaultFeel, which plays like the neutral
// row.
GrooveSetting drum_feel_settings(std::uint8_t drum_feel_kind) {
    const auto row_it = std::find_if(kDrumFeels.begin(), kDrumFeels.end(), [&](const DrumFeel& f) {
        return f.drum_feel_kind == drum_feel_kind;
    });
    const DrumFeel& row = row_it == kDrumFeels.end() ? kDefaultFeel : *row_it;

    GrooveSetting setting;
    const auto pieces = sequencer::drum_kit_pieces();
    setting.kit_pieces.assign(pieces.begin(), pieces.end());
    // A row without a usable tempo leaves the tempo that GrooveSetting starts with.
    if (row.preferred_tempo && std::isfinite(*row.preferred_tempo) && *row.preferred_tempo > 0.0f) {
        setting.tempo = std::clamp(*row.preferred_tempo, 20.0f, 320.0f);
    }
    // Only the jazz swing kind gets a swing feel, and below it is also the only one with
    // timekeeping off. Both tests use the requested kind, not the row.
    setting.groove_feel =
        drum_feel_kind == kJazzSwingFeel ? Feel{Feel::kSwing, 2.0f} : Feel{Feel::kNone, 0.0f};
    setting.meter = sequencer::TimeSignature{4, 4};
    setting.grid = std::clamp<std::uint64_t>(row.grid, 1, 256);
    setting.swing = std::isfinite(row.swing) ? std::clamp(row.swing, 0.0f, 0.45f) : 0.0f;
    setting.subdivision_count = std::clamp<std::uint8_t>(row.count, 1, 16);
    setting.level = row.level;
    setting.ghost_weight = row.ghost_weight;
    setting.groove_kind = row.groove_kind;
    setting.timekeeping = drum_feel_kind != kJazzSwingFeel;
    setting.clock_offset_seconds = 0.0f;
    return setting;
}

// Variation 0 thins the count, 1 keeps it and the rest double it, and the result is at least 1.
// Thinning turns 4 into 2, 5 into 2 and 3 into 1; doubling turns 3 into 6, while 5 gives 10 and is
// capped at 8.
std::uint8_t drum_subdivision_count(std::uint8_t s, std::uint8_t drum_variation) noexcept {
    switch (drum_variation) {
        case 0:
            return s > 3 ? static_cast<std::uint8_t>(s / 2) : 1;
        case 1:
            return s >= 2 ? s : 1;
        default: {
            if (s == 0) return 1;
            const unsigned doubled = std::min(2u * s, 255u);
            return static_cast<std::uint8_t>(std::min(doubled, 8u));
        }
    }
}

float drum_variation_ghost_factor(std::uint8_t drum_variation) noexcept {
    switch (drum_variation) {
        case 0:
            return 0.45f;
        case 1:
            return 1.0f;
        default:
            return 1.35f;
    }
}

GrooveSetting drum_groove_setting(const sequencer::Song& song, const GrooveSettings& settings,
                                  const GenerationOptions& drum_options) {
    const std::uint8_t kind = settings.engine.drum_feel;
    GrooveSetting setting = drum_feel_settings(kind);
    const std::uint8_t variation = drum_options.drum_variation;

    // The song's tempo wins over the row's preferred tempo, and the settings' feel over the row's.
    setting.tempo = song.tempo_bpm;
    setting.groove_feel = settings.feel;
    const std::uint8_t numerator = song.time_signature.numerator;
    const unsigned denominator = song.time_signature.denominator;
    setting.meter.numerator = std::clamp<std::uint8_t>(numerator, 1, 32);
    // A denominator that is not a power of two up to 32 becomes 4, so 6, 0 and 64 all give 4 while
    // 8 stays 8.
    setting.meter.denominator = denominator <= 32 && std::has_single_bit(denominator)
                                    ? static_cast<std::uint8_t>(denominator)
                                    : 4;
    setting.subdivision_count = drum_subdivision_count(settings.engine.subdivisions[1], variation);
    // Finiteness is tested first because clamp would let a NaN through.
    setting.swing = std::isfinite(settings.swing) ? std::clamp(settings.swing, 0.0f, 0.45f) : 0.0f;
    setting.level = std::clamp(setting.level * settings.engine.drum_intensity, 0.0f, 1.25f);
    // The cap acts on the product: country train's 0.72 times 1.35 is 0.972, which becomes 0.85.
    setting.ghost_weight =
        std::clamp(setting.ghost_weight * drum_variation_ghost_factor(variation), 0.0f, 0.85f);
    return setting;
}

}  // namespace arranger
