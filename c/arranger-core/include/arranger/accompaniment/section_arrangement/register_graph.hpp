#pragma once
// The register graph: octave offsets for the source notes of the physical
// windows so that neighbouring notes keep the written contour and one offset
// serves a note wherever its source recurs. Notes that must move together
// form components; neighbours become interval edges; arc consistency under a
// fixed budget prunes the candidates, then the components are fixed in the
// caller's order with undo on failure.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/section_arrangement/admission_model.hpp"

namespace arranger {

// Edge revisions one solve may spend.
inline constexpr std::uint64_t kRegisterGraphBudget = 65536;

// The node of each mapped note (none: the note takes no part).
using NodeOf = std::vector<std::optional<std::uint32_t>>;

struct RegisterComponents {
    std::vector<std::vector<std::uint32_t>> components;  // nodes ascending
    std::vector<std::uint32_t> component_of;             // per node

    bool operator==(const RegisterComponents&) const = default;
};

// low <= written_step + offset(to) - offset(from) <= high.
struct RegisterEdge {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::int16_t written_step = 0;
    std::int16_t low = 0;
    std::int16_t high = 0;

    bool operator==(const RegisterEdge&) const = default;
};

// Candidate offsets of one component, in the caller's order of preference.
using RegisterDomain = std::vector<std::int16_t>;

// The union-find root, halving the path on the way.
std::uint32_t find_root(std::vector<std::uint32_t>& parent, std::uint32_t node);

// Merges written octaves and approaches within two semitones between
// consecutive node members of a window, unless either note is released.
RegisterComponents register_components(std::size_t node_count, std::span<const HandGroup> windows,
                                       std::span<const MappedBassNote> notes,
                                       const SourceBassMap& sources, const NodeOf& node_of,
                                       const SourceNoteSet& released);

// One edge per consecutive pair of node members of each window.
std::vector<RegisterEdge> register_edges(std::span<const HandGroup> windows,
                                         std::span<const MappedBassNote> notes,
                                         const SourceBassMap& sources, const NodeOf& node_of,
                                         const std::vector<std::uint32_t>& component_of);

// True when every component of `order` was fixed to one offset (its domain
// then holds it alone), false when no assignment exists, or the options error
// naming the budget when the edge revisions run out. The domains are pruned
// in place.
std::expected<bool, BandError> solve_register_graph(std::vector<RegisterDomain>& domains,
                                                    std::span<const RegisterEdge> edges,
                                                    std::span<const std::uint32_t> order);

}  // namespace arranger
