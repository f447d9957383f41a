/*
 * Chooses register offsets for groups of bass notes so that the step between neighbouring notes
 * stays within limits set by their roles. register_components joins nodes that have to move
 * together, register_edges turns neighbours in each hand window into allowed step ranges between
 * those groups, and solve_register_graph narrows each group's candidate offsets until one fits.
 * All three rely on one component numbering: domains, edges and order must come from the same
 * RegisterComponents. The work of one solve is bounded by kRegisterGraphBudget.
 */
#include "arranger/accompaniment/section_arrangement/register_graph.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <utility>

namespace arranger {
namespace {

// Cast to the integer type so they compare directly with the role stored in an event.
constexpr std::uint8_t kOctave = static_cast<std::uint8_t>(BassNoteRole::Octave);
constexpr std::uint8_t kApproach = static_cast<std::uint8_t>(BassNoteRole::Approach);
constexpr std::uint8_t kPassing = static_cast<std::uint8_t>(BassNoteRole::PassingTone);

// `note` points into the caller's span, so a pair must not outlive it.
struct NodePair {
    std::uint32_t node = 0;
    const MappedBassNote* note = nullptr;
};

// The window's members that are nodes, in order.
std::vector<NodePair> window_nodes(const HandGroup& window, std::span<const MappedBassNote> notes,
                                   const NodeOf& node_of) {
    std::vector<NodePair> nodes;
    for (const std::uint64_t member : window.members) {
        if (member >= notes.size() || member >= node_of.size()) {
            section_invariant_failed("window members are mapped notes");
        }
        // Members without a node are dropped, which makes their neighbours adjacent: members 4, 5
        // and 6 with no node for 5 yield the pair 4 and 6.
        if (node_of[member]) nodes.push_back(NodePair{*node_of[member], &notes[member]});
    }
    return nodes;
}

// Reads the written pitch, not a realized one, so steps do not depend on offsets chosen earlier. A
// missing pitch is treated as a broken invariant, not as an error for the caller.
int written_pitch_of(const SourceBassMap& sources, const MappedBassNote& note) {
    const BassEvent& written = written_note(sources, note);
    if (!written.pitch) section_invariant_failed("a constrained note has a written pitch");
    return *written.pitch;
}

// Kept apart from an unsolvable graph, reported as false, because running out of budget leaves the
// question open.
BandError budget_error() {
    return admission_message(fmt::format(
        "source-canonical register graph exceeded {} edge revisions; no playability witness "
        "was committed",
        kRegisterGraphBudget));
}

// With a written step of 7, offsets 0 and -12 give -5, while equal offsets on both ends leave it
// at 7.
bool edge_holds(const RegisterEdge& edge, int from_offset, int to_offset) {
    const int step = edge.written_step + to_offset - from_offset;
    return edge.low <= step && step <= edge.high;
}

// Arc consistency over one solve's budget, undo log and edge lists.
class Propagation {
  public:
    // Edits the caller's domains in place and only views the edges, so both must outlive this
    // object.
    Propagation(std::vector<RegisterDomain>& domains, std::span<const RegisterEdge> edges)
        : domains_(domains), edges_(edges), flagged_(edges.size(), false), lists_(domains.size()) {
        for (std::uint32_t e = 0; e < edges.size(); ++e) {
            const RegisterEdge& edge = edges[e];
            lists_[edge.from].push_back(e);
            // An edge is listed under both of its ends, since a change at either one calls for
            // another look; an edge from a component to itself is listed once.
            if (edge.to != edge.from) lists_[edge.to].push_back(e);
        }
    }

    void enqueue(std::uint32_t edge) {
        // The flag means "already in the queue", so an edge never waits there twice.
        if (flagged_[edge]) return;
        flagged_[edge] = true;
        queue_.push_back(edge);
    }
    void enqueue_component(std::uint32_t component) {
        for (const std::uint32_t edge : lists_[component]) enqueue(edge);
    }
    // A failed propagate leaves edges queued. Their flags must be cleared with the queue, or later
    // calls to enqueue would skip them.
    void reset_queue() {
        queue_.clear();
        std::fill(flagged_.begin(), flagged_.end(), false);
    }

    // Returns false when an edge cannot be met and also when the budget runs out; callers ask
    // spent() to tell these apart.
    bool propagate() {
        while (!queue_.empty()) {
            const std::uint32_t index = queue_.front();
            queue_.pop_front();
            // Cleared before the edge is revised, so a change it causes can queue it again.
            flagged_[index] = false;
            if (budget_ == 0) return false;
            // One unit is paid per edge taken from the queue. The count runs over the whole solve,
            // and restore does not give it back.
            --budget_;
            const RegisterEdge& edge = edges_[index];
            // Both notes move together here, so their offsets cancel: a written step of 14 under
            // limits of -12 and 12 fails for every candidate.
            if (edge.from == edge.to) {
                if (!(edge.low <= edge.written_step && edge.written_step <= edge.high)) {
                    return false;
                }
                continue;
            }
            // Each end is checked against the other, because narrowing one can remove the support
            // for a candidate at the far end.
            if (!revise(edge.from, edge.to, edge, true)) return false;
            if (!revise(edge.to, edge.from, edge, false)) return false;
        }
        return true;
    }

    // Has to be called before the domain changes, as it saves a copy of the current one.
    void log(std::uint32_t component) { undo_.emplace_back(component, domains_[component]); }
    void clear_log() { undo_.clear(); }
    void restore() {
        // Runs backwards so that a component logged twice ends with its oldest copy.
        for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
            domains_[it->first] = std::move(it->second);
        }
        undo_.clear();
    }
    bool spent() const { return budget_ == 0; }

  private:
    // Keeps the candidates of `revised` that some candidate of `other`
    // supports; false when none is left.
    bool revise(std::uint32_t revised, std::uint32_t other, const RegisterEdge& edge,
                bool revised_is_from) {
        const RegisterDomain& candidates = domains_[revised];
        const RegisterDomain& supports = domains_[other];
        RegisterDomain kept;
        kept.reserve(candidates.size());
        for (const std::int16_t c : candidates) {
            const bool supported =
                std::any_of(supports.begin(), supports.end(), [&](std::int16_t e) {
                    return revised_is_from ? edge_holds(edge, c, e) : edge_holds(edge, e, c);
                });
            // With a written step of 7, limits of -7 and 7 and {0} on the far end, `from`
            // candidates {-12, 0, 12} give steps 19, 7 and -5, so {0, 12} remain.
            if (supported) kept.push_back(c);
        }
        // An unchanged domain queues nothing. Domains only shrink during propagation, so the queue
        // runs dry in the end.
        if (kept.size() == candidates.size()) return true;
        if (kept.empty()) return false;
        log(revised);
        domains_[revised] = std::move(kept);
        // Every edge at this component is queued again, since the lost candidates may have
        // supported others.
        enqueue_component(revised);
        return true;
    }

    std::vector<RegisterDomain>& domains_;
    std::span<const RegisterEdge> edges_;
    std::vector<bool> flagged_;
    std::vector<std::vector<std::uint32_t>> lists_;
    std::deque<std::uint32_t> queue_;
    // Domain copies in the order they were replaced, for undoing one trial value.
    std::vector<std::pair<std::uint32_t, RegisterDomain>> undo_;
    // Shared by the first propagation and all trials of one solve.
    std::uint64_t budget_ = kRegisterGraphBudget;
};

}  // namespace

// Points each visited node at its grandparent on the way up, which shortens later walks. A root is
// its own parent, and that ends the loop.
std::uint32_t find_root(std::vector<std::uint32_t>& parent, std::uint32_t node) {
    while (parent[node] != node) {
        parent[node] = parent[parent[node]];
        node = parent[node];
    }
    return node;
}

RegisterComponents register_components(std::size_t node_count, std::span<const HandGroup> windows,
                                       std::span<const MappedBassNote> notes,
                                       const SourceBassMap& sources, const NodeOf& node_of,
                                       const SourceNoteSet& released) {
    std::vector<std::uint32_t> parent(node_count);
    for (std::uint32_t i = 0; i < node_count; ++i) parent[i] = i;
    const auto is_released = [&](const MappedBassNote& note) {
        return released.contains(SourceNoteKey{note.source_key, note.note_index});
    };
    for (const HandGroup& window : windows) {
        for (std::size_t k = 1; k < window.members.size(); ++k) {
            const std::uint64_t pm = window.members[k - 1];
            const std::uint64_t cm = window.members[k];
            if (pm >= notes.size() || cm >= notes.size() || pm >= node_of.size() ||
                cm >= node_of.size()) {
                section_invariant_failed("window members are mapped notes");
            }
            // Pairs are taken from the raw window here, so a member without a node separates its
            // neighbours, whereas register_edges pairs them across the gap.
            if (!node_of[pm] || !node_of[cm]) continue;
            const MappedBassNote& p = notes[pm];
            const MappedBassNote& c = notes[cm];
            // A released note on either side keeps this pair from forcing the two nodes to share
            // an offset.
            if (is_released(p) || is_released(c)) continue;
            const int w = written_pitch_of(sources, c) - written_pitch_of(sources, p);
            const std::uint8_t p_role = written_note(sources, p).role;
            const std::uint8_t c_role = written_note(sources, c).role;
            // The role alone is not enough: 36 to 48 is joined, but 36 to 43 is not, even if one
            // of them has the octave role.
            const bool octave = (p_role == kOctave || c_role == kOctave) && std::abs(w) == 12;
            // Only the earlier note's role counts here, and only for steps of at most two
            // semitones.
            const bool approach = p_role == kApproach && std::abs(w) <= 2;
            if (octave || approach) {
                const std::uint32_t root_p = find_root(parent, *node_of[pm]);
                const std::uint32_t root_c = find_root(parent, *node_of[cm]);
                // The later note's root goes under the earlier one's. If they already share a
                // root, this changes nothing.
                parent[root_c] = root_p;
            }
        }
    }
    std::vector<std::uint32_t> roots(node_count);
    for (std::uint32_t i = 0; i < node_count; ++i) roots[i] = find_root(parent, i);
    RegisterComponents out;
    out.component_of.assign(node_count, 0);
    std::vector<std::optional<std::uint32_t>> index_of_root(node_count);
    // Components in ascending order of their root, nodes ascending.
    for (std::uint32_t root = 0; root < node_count; ++root) {
        // Numbering by ascending root makes the result repeatable. Four nodes with 0 and 2 joined
        // under 0 give {0, 2}, {1} and {3}, so component_of is 0, 1, 0, 2.
        if (roots[root] != root) continue;
        index_of_root[root] = static_cast<std::uint32_t>(out.components.size());
        out.components.emplace_back();
    }
    for (std::uint32_t i = 0; i < node_count; ++i) {
        // Set for every node, because each root was given an index in the loop above.
        const std::uint32_t component = *index_of_root[roots[i]];
        out.components[component].push_back(i);
        out.component_of[i] = component;
    }
    return out;
}

std::vector<RegisterEdge> register_edges(std::span<const HandGroup> windows,
                                         std::span<const MappedBassNote> notes,
                                         const SourceBassMap& sources, const NodeOf& node_of,
                                         const std::vector<std::uint32_t>& component_of) {
    std::vector<RegisterEdge> edges;
    for (const HandGroup& window : windows) {
        const std::vector<NodePair> nodes = window_nodes(window, notes, node_of);
        for (std::size_t k = 1; k < nodes.size(); ++k) {
            const MappedBassNote& p = *nodes[k - 1].note;
            const MappedBassNote& c = *nodes[k].note;
            if (nodes[k - 1].node >= component_of.size() || nodes[k].node >= component_of.size()) {
                section_invariant_failed("every node has a component");
            }
            const int w = written_pitch_of(sources, c) - written_pitch_of(sources, p);
            const std::uint8_t p_role = written_note(sources, p).role;
            const std::uint8_t c_role = written_note(sources, c).role;
            // A written step of 5 may reach 7 either way, and a step of 9 may reach 12.
            const std::int16_t passing = std::abs(w) < 8 ? 7 : 12;
            std::int16_t low = -12;
            std::int16_t high = 12;
            // The first matching case wins, so an approach note leading to a passing tone gets the
            // limit of 2, not the wider one.
            if ((p_role == kOctave || c_role == kOctave) && std::abs(w) == 12) {
                // Equal limits permit just the written octave, which forces the same offset on
                // both ends.
                low = high = static_cast<std::int16_t>(w);
            } else if (p_role == kPassing) {
                low = static_cast<std::int16_t>(-passing);
                high = passing;
            } else if (p_role == kApproach) {
                low = -2;
                high = 2;
            } else if (c_role == kPassing) {
                low = static_cast<std::int16_t>(-passing);
                high = passing;
            }
            // Both ends can be the same component; the solver then tests the written step by
            // itself. Overlapping windows may add the same edge more than once.
            edges.push_back(RegisterEdge{component_of[nodes[k - 1].node],
                                         component_of[nodes[k].node], static_cast<std::int16_t>(w),
                                         low, high});
        }
    }
    return edges;
}

// True means every component in `order` with several candidates has been reduced to one. After
// false or an error the domains may be left partly narrowed, so they should be read only on true.
std::expected<bool, BandError> solve_register_graph(std::vector<RegisterDomain>& domains,
                                                    std::span<const RegisterEdge> edges,
                                                    std::span<const std::uint32_t> order) {
    // The callers build edges and orders from the components themselves.
    for (const RegisterEdge& edge : edges) {
        if (edge.from >= domains.size() || edge.to >= domains.size()) {
            return std::unexpected(admission_message("register edges join listed components"));
        }
    }
    for (const std::uint32_t x : order) {
        if (x >= domains.size()) {
            return std::unexpected(admission_message("ordered components exist"));
        }
    }
    Propagation propagation(domains, edges);
    for (std::uint32_t e = 0; e < edges.size(); ++e) propagation.enqueue(e);
    if (!propagation.propagate()) {
        if (propagation.spent()) return std::unexpected(budget_error());
        return false;
    }
    // What the first pass removed is ruled out for good. Without this, undoing a trial would bring
    // those candidates back.
    propagation.clear_log();

    for (const std::uint32_t x : order) {
        if (domains[x].size() <= 1) continue;
        // A copy is needed because the loop overwrites domains[x] while going through its
        // candidates.
        const RegisterDomain candidates = domains[x];
        bool fixed = false;
        // The first candidate that propagates is kept and not reconsidered, so the sequence of
        // candidates and of components acts as the preference.
        for (const std::int16_t v : candidates) {
            propagation.log(x);
            domains[x] = RegisterDomain{v};
            // Edges left over from a failed trial must go before this one starts.
            propagation.reset_queue();
            propagation.enqueue_component(x);
            if (propagation.propagate()) {
                propagation.clear_log();
                fixed = true;
                break;
            }
            // Puts back this component's domain and every other one that the failed trial
            // narrowed.
            propagation.restore();
            if (propagation.spent()) return std::unexpected(budget_error());
        }
        if (!fixed) return false;
    }
    return true;
}

}  // namespace arranger
