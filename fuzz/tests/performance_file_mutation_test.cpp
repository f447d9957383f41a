// Runs the performance-file fuzzer's check over fixed mutations of the seed
// files of its corpus, so the ordinary suite reaches past the seeds without
// clang. The same check runs under libFuzzer with `make fuzz`.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/mix.hpp"
#include "fuzz_properties/properties.hpp"
#include "player/session/document_file.hpp"

namespace {

std::vector<std::string> seed_files() {
    const char* root = std::getenv("VANTORELLE_SOURCE_DIR");
    const std::filesystem::path dir =
        std::filesystem::path(root ? root : VANTORELLE_SOURCE_DIR) / "fuzz/corpus/performance-file";
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        paths.push_back(entry.path());
    // Mutants take their seeds by index, so the order has to be fixed for mutant numbers to mean
    // the same thing on each run. Adding or renaming a seed file can change which mutants are
    // made.
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> seeds;
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        seeds.push_back(text.str());
    }
    return seeds;
}

// Pieces that steer mutations towards the reader's edges.
constexpr std::array<std::string_view, 24> kTokens = {"null",
                                                      "true",
                                                      "-0",
                                                      "1e999",
                                                      "-1e-999",
                                                      "0.5",
                                                      "4294967296",
                                                      "65535",
                                                      "[",
                                                      "]",
                                                      "{",
                                                      "}",
                                                      ",",
                                                      ":",
                                                      "\"",
                                                      "\\u0000",
                                                      "\"x\"",
                                                      "\"direct\"",
                                                      "{\"drums\":null}",
                                                      "\"style\":null,",
                                                      "\"bpm\":106,",
                                                      "\xEF\xBB\xBF",
                                                      "\xC3",
                                                      "\"user\":[1,2]"};

// A repeatable source of damaged texts: the same seed and the same sequence of calls give the same
// results. The state carries over from one mutant to the next, so a given mutant can be rebuilt
// only by running those before it, and any added or removed draw changes all that follow.
class Mutator {
  public:
    explicit Mutator(std::uint64_t seed) : state_(seed) {}
    // Gives a number from 0 to `bound` - 1, so `bound` must not be zero. The state moves on by a
    // constant, wrapping at 64 bits, and the mixing is applied only to the result.
    std::uint64_t next(std::uint64_t bound) {
        state_ += base::kGolden;
        return base::mix(state_) % bound;
    }
    std::string mutate(std::string text) {
        // One to four steps, each working on what the step before left.
        const std::size_t steps = 1 + next(4);
        for (std::size_t s = 0; s < steps; ++s) {
            // An empty text must skip the draw, which would divide by zero. Otherwise `at` lies
            // inside the text, as the calls below need: `erase`, `insert` and `substr` throw for a
            // position past the end.
            const std::size_t at = text.empty() ? 0 : next(text.size());
            switch (next(6)) {
                case 0:  // flip a byte
                    // One bit of the byte changes: '0' is 0x30, so flipping bit 0 gives '1' and
                    // flipping bit 6 gives 'p'.
                    if (!text.empty()) text[at] = static_cast<char>(text[at] ^ (1u << next(8)));
                    break;
                case 1:  // delete a span
                    // Removes 1 to 16 bytes, or fewer when the text ends sooner.
                    text.erase(at, 1 + next(16));
                    break;
                case 2:  // insert a token
                    text.insert(at, kTokens[next(kTokens.size())]);
                    break;
                case 3: {  // repeat a span
                    // The copy goes in right behind its original: "abcd" with `at` 1 and length 2
                    // becomes "abcbcd". This can double keys, brackets or list items.
                    const std::string span = text.substr(at, 1 + next(64));
                    text.insert(std::min(text.size(), at + span.size()), span);
                    break;
                }
                case 4:  // truncate
                    // A draw of 0 leaves the text empty, which is why the other steps have to cope
                    // with that.
                    text.resize(at);
                    break;
                default:  // replace a digit
                    // If the chosen byte is no digit the step does nothing, and the new digit may
                    // equal the old one, so a mutant can come out identical to its seed.
                    if (!text.empty() && text[at] >= '0' && text[at] <= '9') {
                        text[at] = static_cast<char>('0' + next(10));
                    }
                    break;
            }
        }
        return text;
    }

  private:
    std::uint64_t state_;
};

TEST(PerformanceFileFuzz, MutatedCorpusKeepsTheProperty) {
    const auto seeds = seed_files();
    // Also keeps the remainder by `seeds.size()` below from dividing by zero.
    ASSERT_GE(seeds.size(), 3u);
    constexpr player::PlayerProfile keys{player::kDrumsProfile.scenes,
                                         player::kDrumsProfile.opening_chart,
                                         player::kDrumsProfile.opening_bpm, player::Role::keys};
    // The fixed salt gives every run the same mutants, so the number in a failure message is
    // enough to find one again.
    Mutator mutator(base::salt("FUZZDOC"));
    std::size_t loaded = 0;
    constexpr std::size_t kMutants = 20000;
    for (std::size_t i = 0; i < kMutants; ++i) {
        // Seeds are taken in turn: with three of them, mutants 0, 3 and 6 start from the first.
        const std::string bytes = mutator.mutate(seeds[i % seeds.size()]);
        ASSERT_EQ(fuzz_properties::check_performance_file(bytes), "") << "mutant " << i;
        // The check returns an empty text for refused input as well, so acceptance is counted
        // separately. A mutant counts once, whether one profile loads it or both do.
        if (player::load_performance_file(bytes, player::kDrumsProfile) ||
            player::load_performance_file(bytes, keys)) {
            ++loaded;
        }
    }
    for (const std::string& seed : seeds)
        EXPECT_EQ(fuzz_properties::check_performance_file(seed), "");
    // The mutations reach both sides of the reader.
    EXPECT_GT(loaded, kMutants / 50);
    // Of 20000 mutants more than 400 have to load and at least one has to be refused; otherwise
    // the run would have exercised hardly more than one side.
    EXPECT_LT(loaded, kMutants);
}

}  // namespace
