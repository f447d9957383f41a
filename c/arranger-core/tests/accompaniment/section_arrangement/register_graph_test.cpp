/*
 * Tests the graph that chooses octave offsets for groups of bass notes. register_components joins
 * nodes whose notes must move together, register_edges turns neighbours within each hand window
 * into bounds on the distance between components, and solve_register_graph narrows the candidate
 * offsets until the bounds hold. The component numbers from the first step index both the edges
 * and the domains of the last, so the three must be used in that order with the same windows and
 * nodes.
 */
#include "arranger/accompaniment/section_arrangement/register_graph.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "section_fixtures.hpp"

namespace arranger {
namespace {

using namespace section_testing;

const char* const kBudget =
    "invalid generation options: source-canonical register graph exceeded 65536 edge revisions; "
    "no playability witness was committed";

// One source "A" with the notes, one occurrence, and a node per note in
// note order.
struct Graph {
    SourceBassMap sources;
    std::vector<MappedBassNote> notes;
    NodeOf node_of;
};

// Without explicit nodes, note i becomes node i. Tests pass their own numbering to tell node order
// from note order.
Graph graph(std::vector<BassEvent> written, std::vector<std::uint32_t> nodes = {}) {
    Graph g;
    g.sources.emplace("A", source(std::move(written)));
    const std::vector<sequencer::PerformedPart> parts{part("s", "A", 0, 3840)};
    g.notes = map_source_bass(g.sources, parts, true).value();
    if (nodes.empty()) {
        for (std::uint32_t i = 0; i < g.notes.size(); ++i) nodes.push_back(i);
    }
    for (const std::uint32_t n : nodes) g.node_of.push_back(n);
    return g;
}

TEST(RegisterGraph, MergesOctavesAndApproachesUnderTheEarlierRoot) {
    // Node numbers reversed: note 0 is node 2, note 2 is node 0.
    Graph g = graph(
        {note(0, 45, role(BassNoteRole::Octave)), note(480, 40), note(960, 33), note(1440, 35)},
        {2, 1, 0, 3});
    // The windows interleave: the octave pair is notes 0 and 2, the other pair notes 1 and 3.
    // Neighbours are taken within a window, not from the whole line.
    const std::vector<HandGroup> windows{{{0, 2}, BassInstrumentKind::Finger},
                                         {{1, 3}, BassInstrumentKind::Finger}};
    const RegisterComponents merged =
        register_components(4, windows, g.notes, g.sources, g.node_of, {});
    // Node 0's root became node 2: components by root are {1}, {0, 2}, {3}.
    const std::vector<std::vector<std::uint32_t>> components{{1}, {0, 2}, {3}};
    EXPECT_EQ(merged.components, components);
    // Indexed by node, not by note: nodes 0 and 2 share component 1, node 1 is component 0 and
    // node 3 is component 2.
    EXPECT_EQ(merged.component_of, (std::vector<std::uint32_t>{1, 0, 1, 2}));

    // The merged octave gives one self-edge, tested against its own bounds.
    const auto edges = register_edges(windows, g.notes, g.sources, g.node_of, merged.component_of);
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0], (RegisterEdge{1, 1, -12, -12, -12}));
    EXPECT_EQ(edges[1], (RegisterEdge{0, 2, -5, -12, 12}));
    // An edge holds when step + off(to) - off(from) lies within its bounds. Offset 12 for
    // component 0 would give -5 + 0 - 12 = -17, below -12, so it goes. On the self-edge the
    // offsets cancel, so both candidates of component 1 survive and the first one, 0, is taken.
    std::vector<RegisterDomain> domains{{0, 12}, {0, -12}, {0}};
    EXPECT_EQ(solve_register_graph(domains, edges, std::vector<std::uint32_t>{1, 0}), true);
    EXPECT_EQ(domains, (std::vector<RegisterDomain>{{0}, {0}, {0}}));

    // An approach within two semitones merges too; a released note never does.
    Graph a = graph({note(0, 40, role(BassNoteRole::Approach)), note(480, 42)});
    const std::vector<HandGroup> both{{{0, 1}, BassInstrumentKind::Finger}};
    EXPECT_EQ(register_components(2, both, a.notes, a.sources, a.node_of, {}).components.size(),
              1u);
    const SourceNoteSet released{{"A", 1}};
    EXPECT_EQ(
        register_components(2, both, a.notes, a.sources, a.node_of, released).components.size(),
        2u);
    // Only the source changes here; the mapped notes keep pitch 42. The result still splits, so
    // merging goes by the written pitch, and a step of 3 is beyond the two semitones.
    a.sources["A"].written[1].pitch = 43;
    EXPECT_EQ(register_components(2, both, a.notes, a.sources, a.node_of, {}).components.size(),
              2u);
}

TEST(RegisterGraph, EdgeBounds) {
    struct Case {
        const char* what;
        std::uint8_t first_role;
        std::uint8_t second_role;
        int second_pitch;
        std::int16_t low;
        std::int16_t high;
    };
    const auto r = [](BassNoteRole x) { return role(x); };
    // The roles of both notes decide the bounds. A passing tone on either side allows 7 semitones,
    // but a written step of 9 is wider than that and falls back to 12. An octave takes precedence
    // over a passing tone and fixes the exact step, 52 - 40 = 12. The approach case steps 5 with
    // bounds of 2: the edge is still made, and it is left to the solver to find offsets.
    const std::vector<Case> cases{
        {"passing step 7", r(BassNoteRole::PassingTone), 0, 47, -7, 7},
        {"passing step 9", r(BassNoteRole::PassingTone), 0, 49, -12, 12},
        {"into a passing tone", 0, r(BassNoteRole::PassingTone), 35, -7, 7},
        {"approach", r(BassNoteRole::Approach), 0, 45, -2, 2},
        {"octave before passing", r(BassNoteRole::PassingTone), r(BassNoteRole::Octave), 52, 12,
         12},
        {"plain", 0, 0, 47, -12, 12},
    };
    for (const Case& c : cases) {
        Graph g = graph({note(0, 40, c.first_role),
                         note(480, static_cast<std::uint8_t>(c.second_pitch), c.second_role)});
        const std::vector<HandGroup> windows{{{0, 1}, BassInstrumentKind::Finger}};
        const auto edges = register_edges(windows, g.notes, g.sources, g.node_of, {0, 1});
        ASSERT_EQ(edges.size(), 1u) << c.what;
        EXPECT_EQ(edges[0], (RegisterEdge{0, 1, static_cast<std::int16_t>(c.second_pitch - 40),
                                          c.low, c.high}))
            << c.what;
    }
    // Members without a node are skipped: their neighbours meet.
    Graph g = graph({note(0, 40), note(480, 41), note(960, 43)});
    // The window now links notes 0 and 2 directly, with a step of 43 - 40 = 3.
    g.node_of[1].reset();
    const std::vector<HandGroup> windows{{{0, 1, 2}, BassInstrumentKind::Finger}};
    const auto edges = register_edges(windows, g.notes, g.sources, g.node_of, {0, 0, 1});
    EXPECT_EQ(edges, (std::vector<RegisterEdge>{{0, 1, 3, -12, 12}}));
}

TEST(RegisterGraph, Solve) {
    // No edges: every ordered component is fixed to its first candidate;
    // others keep their domains.
    std::vector<RegisterDomain> free{{-12, 0}, {12, 24}, {0, 12}};
    // Component 1 is not in the order list, so it keeps both candidates although nothing
    // constrains it.
    EXPECT_EQ(solve_register_graph(free, {}, std::vector<std::uint32_t>{2, 0}), true);
    EXPECT_EQ(free, (std::vector<RegisterDomain>{{-12}, {12, 24}, {0}}));

    // The first propagation empties a domain: false, not an error.
    std::vector<RegisterDomain> apart{{0}, {12}};
    // The only offsets available differ by 12, while the edge allows 2.
    const std::vector<RegisterEdge> near{{0, 1, 0, -2, 2}};
    EXPECT_EQ(solve_register_graph(apart, near, std::vector<std::uint32_t>{0, 1}), false);

    // A self-edge that its own step breaks.
    std::vector<RegisterDomain> one{{0}};
    // Both ends are the same component, so no offset can change the step of 5, and it stays
    // outside -2..2.
    const std::vector<RegisterEdge> self{{0, 0, 5, -2, 2}};
    EXPECT_EQ(solve_register_graph(one, self, std::vector<std::uint32_t>{0}), false);

    // Pruning keeps the candidates in order.
    std::vector<RegisterDomain> pruned{{24, 12, 0}, {0, -12}};
    const std::vector<RegisterEdge> step{{0, 1, 0, -12, 0}};  // off(1) - off(0) in -12..=0
    // Offset 24 has no partner and is pruned, which leaves 12 and 0. The first of these, 12, is
    // then fixed, and off(1) has to be 0, as -12 would make the difference -24. Candidate order is
    // therefore a preference, and sorting the domains would change the answer.
    EXPECT_EQ(solve_register_graph(pruned, step, std::vector<std::uint32_t>{0, 1}), true);
    EXPECT_EQ(pruned, (std::vector<RegisterDomain>{{12}, {0}}));
}

TEST(RegisterGraph, BudgetOfEdgeRevisions) {
    // Parallel edges that already hold prune nothing, so none has to be revised again and the edge
    // count alone sets the work. Exactly 65536 still passes; one more is an error, unlike an
    // unsolvable graph, which returns false.
    std::vector<RegisterEdge> edges(65536, RegisterEdge{0, 1, 0, -12, 12});
    std::vector<RegisterDomain> domains{{0}, {0}};
    EXPECT_EQ(solve_register_graph(domains, edges, std::vector<std::uint32_t>{0, 1}), true);
    edges.push_back(edges.back());
    const auto spent = solve_register_graph(domains, edges, std::vector<std::uint32_t>{0, 1});
    ASSERT_FALSE(spent.has_value());
    EXPECT_EQ(spent.error().to_string(), kBudget);
}

}  // namespace
}  // namespace arranger
