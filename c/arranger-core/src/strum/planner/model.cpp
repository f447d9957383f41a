#include "arranger/strum/planner/model.hpp"

namespace arranger {
namespace {

// The engine block with the groove feel's ratio read only for swing: a
// straight or triplet feel carries a ratio that nothing plays.
bool engines_equal(EngineParameters a, EngineParameters b) {
    if (a.groove_feel.kind != b.groove_feel.kind) return false;
    if (a.groove_feel.kind != rhythm::Feel::kSwing) {
        a.groove_feel.ratio = 0.0f;
        b.groove_feel.ratio = 0.0f;
    }
    return a == b;
}

// Every field of the manifest. A new manifest field changes the size below and
// must be compared here too.
static_assert(sizeof(StyleManifest) == 368, "compare the new StyleManifest field");
bool manifests_equal(const StyleManifest& a, const StyleManifest& b) {
    return a.id == b.id && a.metadata == b.metadata &&
           a.supported_time_signatures == b.supported_time_signatures &&
           engines_equal(a.engine, b.engine) && a.phrase_recipe == b.phrase_recipe &&
           a.catalog_recipe == b.catalog_recipe && a.timbre == b.timbre &&
           a.schema_version == b.schema_version && a.recipe_revision == b.recipe_revision &&
           a.minimum_bpm == b.minimum_bpm && a.preferred_bpm == b.preferred_bpm &&
           a.maximum_bpm == b.maximum_bpm && a.category == b.category;
}

// Same kind, and the same fret where both are fretted: the fret byte of a
// muted or open string means nothing.
bool grips_equal(const fret::Fingering& a, const fret::Fingering& b) {
    for (std::size_t string = 0; string < a.size(); ++string) {
        if (a[string].kind != b[string].kind) return false;
        if (a[string].kind == fret::StringKind::Fretted && a[string].fret != b[string].fret) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool GuitarRole::operator==(const GuitarRole& other) const {
    return source_identity == other.source_identity && manifests_equal(manifest, other.manifest) &&
           configuration == other.configuration && chart_pulse == other.chart_pulse &&
           time_mode == other.time_mode && texture == other.texture;
}

bool HarmonicEntry::operator==(const HarmonicEntry& other) const {
    return start_tick == other.start_tick && end_tick == other.end_tick &&
           search_truncated == other.search_truncated && role_index == other.role_index &&
           identity == other.identity && chord == other.chord &&
           source_identity == other.source_identity && grips_equal(fingering, other.fingering) &&
           pitches == other.pitches && placements == other.placements && barre == other.barre &&
           voicing_count == other.voicing_count && voicing_index == other.voicing_index;
}

}  // namespace arranger
