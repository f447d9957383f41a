/*
 * Holds the rules for a performance document in memory: its starting values, the check of its
 * settings, the edits to chart and beat regions, and the mixer gains of the drum kit. A new
 * document gets two equal takes from the player's profile. Edits number each new take one above
 * the latest, and the chart and its variations are kept in step, since a variation refers to beats
 * of the chart.
 */
#include "player/session/document.hpp"

#include <algorithm>
#include <cmath>

#include "base/fmath.hpp"
#include "base/numeric.hpp"
#include "base/text.hpp"

namespace player {

// The opening take follows scene 0 of the profile in density and effort. An unset style means that
// the scene's own style applies, as take_style_name shows.
Settings default_take_settings(const PlayerProfile& profile) {
    Settings s;
    s.chart = std::string(profile.opening_chart);
    s.bpm = profile.opening_bpm;
    s.scene = 0;
    s.style = std::nullopt;
    s.density = profile.scenes[0].density;
    s.effort = profile.scenes[0].effort;
    s.hand = HandPosition::natural;
    s.shaping = Shaping{};
    s.sound = Sound{};
    s.take = 0;
    return s;
}

Document new_document(const PlayerProfile& profile) {
    Document d;
    d.version = kDocumentVersion;
    d.role = profile.role;
    d.takes = {default_take_settings(profile), default_take_settings(profile)};
    d.alternate = false;
    d.level = 0.85f;
    d.follow = true;
    return d;
}

namespace {

bool unit_range(float v) {
    return v >= 0.0f && v <= 1.0f;
}  // NaN fails

}  // namespace

// Checks each value by itself; whether the chart reads as chords and the variations fit inside it
// is left to check_document.
bool settings_are_valid(const Settings& s, const PlayerProfile& profile) {
    if (s.variations.size() > kMaxVariations) return false;
    // A chart of nothing but white space counts as empty.
    if (s.chart.size() > kMaxChartBytes || base::trim_unicode(s.chart).empty()) return false;
    if (s.bpm < kMinTakeBpm || s.bpm > kMaxTakeBpm) return false;
    if (s.scene > kMaxScene) return false;
    // Later code indexes tables with these two.
    if (static_cast<std::uint8_t>(s.hand) > static_cast<std::uint8_t>(HandPosition::third)) {
        return false;
    }
    if (s.style && static_cast<std::size_t>(*s.style) >= arranger::kStyleKindCount) return false;
    // The comparisons in unit_range are false for NaN, so NaN is refused here too.
    if (!unit_range(s.shaping.balance) || !unit_range(s.shaping.ring) || !unit_range(s.density) ||
        !unit_range(s.effort)) {
        return false;
    }
    return sound_is_valid(s.sound, profile.role);
}

// Drums and the other roles use separate halves of Sound. Drums need a direct patch and channel
// values in range; other roles need an untouched kit and a valid program.
bool sound_is_valid(const Sound& sound, Role role) {
    if (role == Role::drums) {
        if (!sound.patch.is_direct()) return false;
        return std::all_of(sound.kit.channels.begin(), sound.kit.channels.end(),
                           [](const Channel& c) {
                               return c.db >= -60 && c.db <= 12 && c.pan >= -100 && c.pan <= 100;
                           });
    }
    return sound.kit == KitMix{} && is_valid_program_descriptor(sound.patch);
}

// The document writer leaves out a sound for which this is true, so a new field in Sound has to be
// tested here or its value could be lost on saving.
bool sound_is_default(const Sound& sound) {
    return sound.patch.is_direct() && !sound.bypass && sound.kit == KitMix{};
}

// Returns the left and right gain. Mute wins over solo, -60 dB and below is full silence, and once
// any channel is soloed the others fall silent.
ChannelGain kit_channel_gain(const Channel& channel, bool any_solo) noexcept {
    if (channel.mute || channel.db <= -60 || (any_solo && !channel.solo)) return {0.0f, 0.0f};
    // 10^(db / 20) as 2^(db x log2(10) / 20): the C library's pow may differ
    // in the last bit between CPUs, and the gains reach the rendered audio.
    // The exponent's whole part is applied exactly, so rounding it to a float
    // costs no precision.
    constexpr double kLog2Of10Over20 = 3.32192809488736234787 / 20.0;
    const double x = static_cast<double>(std::min<std::int8_t>(channel.db, 12)) * kLog2Of10Over20;
    // Splits the exponent into a whole part and a small rest. At -6 dB, x is about -0.9966, whole
    // is -1 and the rest is 0.0034, so g is 2^0.0034 / 2, or about 0.501.
    const int whole = base::round_sat<int>(x);
    const float g = std::ldexp(base::exp2_f32(static_cast<float>(x - whole)), whole);
    const float p = static_cast<float>(std::clamp<std::int8_t>(channel.pan, -100, 100)) / 100.0f;
    // Constant-power pan: the squares of the two factors add up to 2 at any position. The centre
    // gives 1 and 1, hard right gives 0 and about 1.414.
    return {std::sqrt(1.0f - p) * g, std::sqrt(1.0f + p) * g};
}

std::array<ChannelGain, kKitChannelCount> kit_channel_gains(const KitMix& kit) noexcept {
    // Needs a pass over the whole kit first, since a solo on the last channel also silences the
    // first.
    const bool any_solo = std::any_of(kit.channels.begin(), kit.channels.end(),
                                      [](const Channel& c) { return c.solo; });
    std::array<ChannelGain, kKitChannelCount> gains{};
    for (std::size_t i = 0; i < kKitChannelCount; ++i) {
        gains[i] = kit_channel_gain(kit.channels[i], any_solo);
    }
    return gains;
}

// Setting the same text again keeps the variations. A new text drops them, because their beat
// ranges were chosen for the old chart.
void set_take_chart(Settings& settings, std::string_view chart) {
    if (settings.chart == chart) return;
    settings.chart = std::string(chart);
    settings.variations.clear();
}

// Asks for a new take of the whole chart or of a range of beats. The next number follows the last
// variation, or the take itself when there are none: take 4 with a last variation of 5 gives 6. On
// an error the settings stay as they were.
std::expected<void, Error> edit_beat_regions(Settings& settings, std::optional<Beats> region) {
    // Take numbers wrap at 2^32.
    const std::uint32_t next =
        (settings.variations.empty() ? settings.take : settings.variations.back().take) + 1u;
    // A new take of the whole chart replaces all the variations.
    if (!region) {
        settings.variations.clear();
        settings.take = next;
        return {};
    }
    const Beats r = *region;
    if (!(r.first < r.end && r.end <= kMaxRegionBeat)) {
        return std::unexpected(Error::of(Error::Kind::SelectCompleteBeats));
    }
    // True for a variation that lies wholly within the new region; one that only overlaps it stays
    // in the list.
    const auto inside = [&](const Variation& v) {
        return v.beats.first >= r.first && v.beats.end <= r.end;
    };
    // A full list still accepts a region that replaces at least one variation, since the erase
    // below makes room.
    if (settings.variations.size() >= kMaxVariations &&
        std::none_of(settings.variations.begin(), settings.variations.end(), inside)) {
        return std::unexpected(Error::of(Error::Kind::TooManyIndividualRegions));
    }
    std::erase_if(settings.variations, inside);
    // The newest goes to the back, where the next call looks for the latest take number.
    settings.variations.push_back(Variation{r, next});
    return {};
}

// The take's own style wins over that of its scene. A scene out of range gives no name even when a
// style is set.
std::optional<std::string> take_style_name(const Settings& settings,
                                           std::span<const SceneRow, 3> scenes) {
    if (settings.scene > kMaxScene) return std::nullopt;
    if (!settings.style) return std::string(scenes[settings.scene].style_id);
    return std::string(arranger::style_kind_id(*settings.style));
}

}  // namespace player
