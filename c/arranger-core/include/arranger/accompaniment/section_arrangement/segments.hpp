#pragma once
// The section record of a sectioned plan: the check that its occurrences
// tile the performance and hold every event, and cutting one occurrence out
// as a standalone plan of its source section.
#include <cstddef>
#include <expected>
#include <optional>
#include <set>
#include <string>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace arranger {

// A plan without occurrences and section settings passes at once. Otherwise:
// the note-count limits; schema at least 2, at most 512 settings entries and
// 1..=512 occurrences ("invalid section arrangement mapping"); every settings
// entry valid; every occurrence a nonempty, ordered, non-overlapping window
// of its source's length with a known source ("invalid section arrangement
// span"); every event starting inside an occurrence and, unless the plan has
// a rhythm capture, ending inside it ("event escapes its section
// arrangement").
std::expected<void, BandError> validate_section_arrangement_mapping(const AccompanimentPlan& plan);

// The plan of one occurrence's source section: its events moved to 0,
// shortened to the window, labelled with the source key and stripped of the
// occurrence's chord prefix; the section's own style and options; schema 1,
// 4 with slow practice, 6 with a chart capture (the capture's clock sliced to
// the window). Refuses plans with a keyboard map, a captured guitar or a
// rhythm capture, and windows outside the plan. The segment is validated.
std::expected<AccompanimentPlan, BandError> extract_section_segment(
    const AccompanimentPlan& plan, const SectionOccurrence& occurrence);

// A walk over a plan's occurrences; the plan must outlive it.
struct SectionSegmentWalk {
    explicit SectionSegmentWalk(const AccompanimentPlan& walked) : plan(&walked) {}

    const AccompanimentPlan* plan;
    std::size_t next = 0;
    std::set<std::string, std::less<>> seen;
};

// The segment of the next occurrence whose source key has not been seen, or
// its error's display text; none after the last occurrence.
std::optional<std::expected<AccompanimentPlan, std::string>> next_section_segment(
    SectionSegmentWalk& walk);

}  // namespace arranger
