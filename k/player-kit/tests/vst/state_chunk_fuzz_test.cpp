// Replays the state-chunk corpus of fuzz/ and fixed mutations of it through
// the fuzzer's property, and each seed through a real instance's setState:
// a chunk that gives no document installs nothing.
#include "state_chunk_fuzz.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/mix.hpp"
#include "vst_fixtures.hpp"

namespace player_kit::vst {
namespace {

using namespace vst_test;

struct Seed {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Gives the corpus in file-name order: directory iteration has no fixed order, so the sort makes
// each run visit the seeds alike. The environment variable wins over the path built in. A missing
// directory throws from the iterator and fails the test.
std::vector<Seed> seeds() {
    const char* root = std::getenv("VANTORELLE_SOURCE_DIR");
    const std::filesystem::path dir =
        std::filesystem::path(root ? root : VANTORELLE_SOURCE_DIR) / "fuzz/corpus/state-chunk";
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<Seed> out;
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        out.push_back({path.filename().string(),
                       std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})});
    }
    return out;
}

// The outcome of a mutated chunk is not looked at, since it may decode or not; a broken property
// aborts the whole test program.
TEST(StateChunkCorpus, SeedsAndMutationsKeepTheProperty) {
    const std::vector<Seed> corpus = seeds();
    ASSERT_GE(corpus.size(), 8u);
    std::size_t documents = 0;
    for (const Seed& seed : corpus) {
        if (fuzzing::check_state_chunk(seed.bytes)) ++documents;
        // Deterministic byte flips, cuts and length edits.
        for (std::uint64_t round = 0; round < 200 && !seed.bytes.empty(); ++round) {
            std::vector<std::uint8_t> mutated = seed.bytes;
            // The numbers depend just on the seed's size and the round, so a failure comes back on
            // each run; two seeds of the same size get the same edits at the same places.
            const std::uint64_t r =
                base::mix(seed.bytes.size() + (round + 1) * base::kGolden + base::salt("CHUNK"));
            // Always a valid index; the loop condition keeps empty seeds away from this modulo.
            const std::size_t at = r % mutated.size();
            switch ((r >> 32) % 4) {
                case 0:
                    mutated[at] = static_cast<std::uint8_t>(r >> 40);
                    break;
                case 1:
                    // Keeps the first `at` bytes, so the cut always removes at least one; at 0 the
                    // chunk is empty.
                    mutated.resize(at);
                    break;
                case 2:
                    mutated.insert(mutated.begin() + static_cast<std::ptrdiff_t>(at),
                                   static_cast<std::uint8_t>(r >> 48));
                    break;
                default:
                    // Overwrites one of the four length bytes at the front, so that the length and
                    // the payload disagree.
                    if (mutated.size() >= 4) mutated[r % 4] = static_cast<std::uint8_t>(r >> 24);
                    break;
            }
            fuzzing::check_state_chunk(mutated);
        }
    }
    // Counts unchanged seeds only: a corpus of nothing but refused chunks would not exercise the
    // document check.
    EXPECT_GE(documents, 3u);
}

TEST(StateChunkCorpus, ChunksWithoutADocumentInstallNothing) {
    auto plugin = instance();
    plugin->application->ready_wait = std::chrono::milliseconds(200);
    for (const Seed& seed : seeds()) {
        // Taken anew for each seed, because a seed that decodes may have changed the document of
        // this one instance. The guard is gone again before set_state runs.
        const player::Document before = [&] {
            auto guard = plugin->application->mutex.lock();
            return plugin->application->state.document;
        }();
        const bool decodes = fuzzing::check_state_chunk(seed.bytes).has_value();
        Releasing<vst3_host::HostStream> stream(vst3_host::HostStream::create(seed.bytes));
        const vst3::tresult result = set_state(*plugin, stream.get());
        if (!decodes) {
            EXPECT_NE(result, vst3::kResultOk) << seed.name;
            auto guard = plugin->application->mutex.lock();
            EXPECT_EQ(plugin->application->state.document, before) << seed.name;
            // A restore can also be parked here and installed by a later poll, so an unchanged
            // document alone does not show that the chunk was dropped.
            EXPECT_FALSE(plugin->application->state.pending_restore) << seed.name;
        }
    }
}

}  // namespace
}  // namespace player_kit::vst
