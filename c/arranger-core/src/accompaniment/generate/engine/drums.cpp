#include "arranger/accompaniment/generate/engine/drums.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/catalog_composition/score.hpp"
#include "arranger/accompaniment/generate/engine/bass_score.hpp"
#include "arranger/accompaniment/generate/engine/drum_hits.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/generate/engine/measures.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/performance/catalog_fills.hpp"
#include "arranger/accompaniment/performance/embellish.hpp"
#include "arranger/accompaniment/performance/policy.hpp"
#include "arranger/accompaniment/phrase/motif.hpp"
#include "arranger/accompaniment/playability/entry/limits.hpp"
#include "arranger/groove/generation/clocking.hpp"
#include "arranger/groove/generation/feel.hpp"
#include "base/mix.hpp"
#include "base/numeric.hpp"
#include "sequencer/kit/drum_kit.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

constexpr std::array<DrumFeelShaping, 9> kFeelShaping{{
    {0.18, 0.24},
    {0.18, 0.32},
    {0.10, 0.20},
    {0.16, 0.22},
    {0.12, 0.18},
    {0.16, 0.20},
    {0.18, 0.24},
    {0.12, 0.22},
    {0.10, 0.20},
}};

__extension__ typedef unsigned __int128 u128;

// "DRUM", the humanizing word of drum strokes.
constexpr std::uint64_t kDrumHumanizeWord = base::salt("DRUM");

}  // namespace

std::uint8_t scale_velocity_for_section(std::uint8_t level, std::uint8_t section_role) noexcept {
    const double scale = section_role < 11 ? kSectionRoleVelocityScale[section_role] : 1.0;
    const auto velocity = base::round_sat<std::int64_t>(static_cast<double>(level) * scale);
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(velocity, 1, 127));
}

DrumFeelShaping drum_feel_shaping(std::uint8_t drum_feel_kind) noexcept {
    if (drum_feel_kind == 0 || drum_feel_kind > kFeelShaping.size()) return DrumFeelShaping{};
    return kFeelShaping[drum_feel_kind - 1];
}

std::uint8_t shaped_drum_velocity(std::uint8_t base_velocity, float intensity, double accent_spread,
                                  bool accented) noexcept {
    const double w = static_cast<double>(intensity);
    const double spread = accent_spread * (w - 0.5);
    const double shaped = static_cast<double>(base_velocity) * (0.4 + 0.6 * std::sqrt(w)) *
                          (accented ? 1.0 + spread : 1.0 - 0.5 * spread);
    return static_cast<std::uint8_t>(
        std::clamp<std::int64_t>(base::round_sat<std::int64_t>(shaped), 1, 127));
}

std::uint8_t drum_level_byte(double level) noexcept {
    if (!std::isfinite(level)) return 0;
    return base::round_sat<std::uint8_t>(std::clamp(level, 0.0, 1.0) * 127.0);
}

std::uint64_t drum_humanize_salt(sequencer::DrumPiece piece) noexcept {
    return kDrumHumanizeWord ^
           sequencer::drum_piece_midi_note(piece, sequencer::kArticulationPlain);
}

rhythm::Humanizer drum_humanizer(const sequencer::Song& song, const GrooveSettings& settings,
                                 const GenerationOptions& options) {
    const float spread = options.style_timing_off != 0 ? 0.0f : settings.engine.humanize_scale;
    const auto humanizer =
        rhythm::new_humanizer(options.seed, song.ticks_per_quarter, options.humanize, spread);
    if (!humanizer) return rhythm::Humanizer{options.seed, 0.0, 0.0};
    return *humanizer;
}

std::uint64_t time_drum_event(const sequencer::Song& song, const rhythm::Humanizer& humanizer,
                              std::uint64_t tick) {
    const std::uint64_t q = song.ticks_per_quarter;
    const std::uint8_t numerator = song.time_signature.numerator;
    const std::uint8_t denominator = song.time_signature.denominator;
    const bool compound = numerator >= 3 && numerator % 3 == 0 && denominator >= 8;
    const u128 beat_span = static_cast<u128>(compound ? 12 : 4) * q;
    const bool on_beat = beat_span != 0 && (static_cast<u128>(tick) * denominator) % beat_span == 0;
    const bool on_quarter = q != 0 && tick % q == 0;

    const sequencer::SongChord* chord = song_chord_at(song, tick);
    const sequencer::SongSection* section = song_section_at(song, tick);
    std::uint64_t start = 0;
    std::uint64_t end = song.length_ticks;
    if (chord != nullptr) {
        start = chord->start_tick;
        end = song_chord_end(*chord);
    }
    bool pinned = on_beat || on_quarter;
    if (!pinned && chord != nullptr) pinned = tick == chord->start_tick;
    if (!pinned && section != nullptr) pinned = tick == section->start_tick;
    if (section != nullptr) {
        start = std::max(start, section->start_tick);
        end = std::min(end, section->end_tick);
    }
    if (start >= end) return start;
    const std::int64_t offset =
        rhythm::humanize_tick_offset(humanizer, tick, pinned || q / 4 >= end - start);
    const std::uint64_t moved =
        offset >= 0 ? base::sat_add(tick, static_cast<std::uint64_t>(offset))
                    : base::sat_sub(tick, static_cast<std::uint64_t>(-(offset + 1)) + 1);
    return std::clamp(moved, start, end - 1);
}

DrumEvent groove_slot_event(const sequencer::Song& song, const GrooveSettings& settings,
                            const GenerationOptions& drum_options, const GrooveSlot& slot) {
    const std::uint64_t length = song.length_ticks;
    const DrumFeelShaping shaping = drum_feel_shaping(settings.engine.drum_feel);
    const double intensity = static_cast<double>(drum_options.intensity);

    const std::uint64_t tick = std::min(seconds_to_song_tick(song, slot.start_seconds),
                                        base::sat_sub(length, std::uint64_t{1}));
    const std::uint64_t end =
        std::min(std::max(seconds_to_song_tick(song, slot.end_seconds), tick + 1), length);
    const std::uint64_t raw = base::sat_sub(end, tick);
    const std::uint64_t shaped = base::round_sat<std::uint64_t>(
        static_cast<double>(raw) * (1.0 - shaping.length_shortening * (1.0 - intensity)));
    const std::uint64_t duration =
        std::min(std::max<std::uint64_t>(shaped, 1),
                 std::max<std::uint64_t>(base::sat_sub(length, tick), 1));

    const sequencer::SongChord* chord = song_chord_at(song, tick);
    const sequencer::SongSection* section = song_section_at(song, tick);
    const std::uint8_t role = section != nullptr ? section->kind : kNoSectionRole;
    const std::uint8_t base_velocity =
        scale_velocity_for_section(drum_level_byte(static_cast<double>(slot.level)), role);
    return DrumEvent{
        .chord_id = chord != nullptr ? std::optional<std::string>(chord->id) : std::nullopt,
        .section_id = section != nullptr ? std::optional<std::string>(section->id) : std::nullopt,
        .tick = tick,
        .duration_ticks = duration,
        .accent = slot.accent ? std::uint8_t{1} : std::uint8_t{0},
        .fill = 0,
        .articulation = slot.articulation,
        .piece = slot.piece,
        .section_role = role,
        .velocity = shaped_drum_velocity(base_velocity, drum_options.intensity,
                                         shaping.accent_spread, slot.accent),
    };
}

namespace {

// Steps 8 and 9 of both roads: each event's tick through `timing`, fills
// held inside the section of their written tick, velocities humanized; then
// the (tick, piece) order.
template <typename Timing>
void humanize_drum_events(const sequencer::Song& song, const GrooveSettings& settings,
                          const GenerationOptions& drum_options, std::vector<DrumEvent>& events,
                          Timing timing) {
    const rhythm::Humanizer humanizer = drum_humanizer(song, settings, drum_options);
    const std::uint8_t cap = settings.engine.velocity_variation[1];
    for (DrumEvent& e : events) {
        const std::uint64_t written = e.tick;
        const std::uint64_t tick = timing(humanizer, written);
        std::uint64_t limit = song.length_ticks;
        if (e.fill != 0) {
            if (const sequencer::SongSection* section = song_section_at(song, written)) {
                limit = section->end_tick;
            }
        }
        e.tick = tick;
        e.duration_ticks =
            std::max<std::uint64_t>(std::min(e.duration_ticks, base::sat_sub(limit, tick)), 1);
        e.velocity = rhythm::humanize_velocity(humanizer, e.velocity, cap, written,
                                               drum_humanize_salt(e.piece),
                                               e.articulation == sequencer::kArticulationGhost);
    }
    sort_drum_events_by_tick_piece(events);
}

std::expected<std::vector<DrumEvent>, BandError> groove_road_events(
    const sequencer::Song& song, const std::vector<std::uint64_t>& chord_positions,
    const GrooveSettings& settings, const GenerationOptions& drum_options) {
    DrumMeasures measures = collect_drum_measures(song, chord_positions);
    const std::vector<GrooveSection> sections =
        drum_section_spans(std::move(measures.sections), song);
    const GrooveSetting setting = drum_groove_setting(song, settings, drum_options);
    const auto slots = generate_groove_slots(sections, measures.loose, setting);
    if (!slots) return std::unexpected(slots.error());
    std::vector<DrumEvent> events;
    events.reserve(slots->size());
    for (const GrooveSlot& slot : *slots) {
        events.push_back(groove_slot_event(song, settings, drum_options, slot));
    }
    if (settings.phrase_recipe == kNoPhraseRecipe) {
        embellish_drum_part(song, settings, drum_options, events);
    }
    drum_motif(song, settings, drum_options, events);
    return events;
}

}  // namespace

std::expected<std::vector<DrumEvent>, BandError> build_drum_part(
    const sequencer::Song& song, const std::vector<std::uint64_t>& chord_positions,
    const GrooveSettings& settings, const GenerationOptions& drum_options, float generation_tempo) {
    const bool catalog = settings.catalog_recipe != StyleKind::NoStyle;
    auto events = catalog ? catalog_groove_score(song, settings, drum_options)
                          : groove_road_events(song, chord_positions, settings, drum_options);
    if (!events) return std::unexpected(events.error());

    schedule_drum_fills(song, settings, drum_options, *events);
    if (catalog) {
        remap_catalog_fill_toms(static_cast<std::uint8_t>(settings.catalog_recipe), *events);
    }
    humanize_drum_events(song, settings, drum_options, *events,
                         [&song](const rhythm::Humanizer& h, std::uint64_t tick) {
                             return time_drum_event(song, h, tick);
                         });
    if (catalog) {
        resolve_simultaneous_hits(*events);
        const auto kept = enforce_drummer_recovery(kDrummerHandRecoveryMs, kDrummerFootRecoveryMs,
                                                   song, *events, generation_tempo);
        if (!kept) return std::unexpected(kept.error());
    }
    return events;
}

void finish_composed_drum_events(const sequencer::Song& song, const GrooveSettings& settings,
                                 const GenerationOptions& drum_options,
                                 std::vector<DrumEvent>& events,
                                 const CatalogTimingContext& context) {
    humanize_drum_events(song, settings, drum_options, events,
                         [&context](const rhythm::Humanizer& h, std::uint64_t tick) {
                             return humanized_catalog_tick(context.clock, context.song, h, tick);
                         });
}

}  // namespace arranger
