#pragma once
// The meter-aware generation adapter: every whole-song plan passes it right
// after the compatibility generator. It holds the plan against the song's
// clock, the style's tempo range and meters and the bass and drummer limits,
// on a nominal clock that is the song's own for songs without a meter map.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/style/manifest.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// [source_start, source_end) of the song laid onto the nominal clock at
// target_start.
struct ClockSpan {
    std::uint64_t target_start = 0;
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;

    bool operator==(const ClockSpan&) const = default;
};

// Each section moved onto the spans it overlaps: from its first overlapping
// span's start to its last one's end; a section no span overlaps is dropped.
std::vector<sequencer::SongSection> sections_on_clock(
    const std::vector<sequencer::SongSection>& sections, const std::vector<ClockSpan>& spans);

// Removes every notice that begins with "chord meter-padding:"; the others
// keep their order.
void drop_meter_padding_notes(std::vector<std::string>& notices);

// The natural-band catalog's identifier for a resolved manifest of recipe
// revision 4 that names a catalog composition recipe; none otherwise. Every
// test of "natural band" on the composing road asks this.
std::optional<std::string_view> natural_band_catalog_id(const StyleManifest& manifest) noexcept;

struct MeterAdapterClock {
    std::vector<ClockSpan> spans;
    sequencer::Song song;  // the song on the nominal clock, validated
};

// Refuses overlapping chord spans (taken in start order), lays the song on
// the identity span {0, 0, length} and validates the adapted song.
std::expected<MeterAdapterClock, BandError> build_meter_adapter_clock(const sequencer::Song& song);

// The plan, taken over, held to the song: refusals (playback instructions,
// ALT TIME over meter points, locks off the song's clock, the style's tempo
// and meter), the nominal clock, padding notices dropped, event orders, and
// for catalog styles the bass limits and the drummer's recovery at the
// reference tempo; then the plan's validation. The plug-in build also
// refuses, right after the style's tempo and meter, a style without a
// catalog composition recipe.
std::expected<AccompanimentPlan, BandError> generate_meter_aware_accompaniment(
    const sequencer::Song& song, AccompanimentPlan plan, const StyleManifest& manifest);

}  // namespace arranger
