// Discovery cost: scanning a folder of 20 fake bundles, each probed in its
// own child process. Reported per bundle.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "vst3_host/bundle/scanner.hpp"

namespace {

namespace fs = std::filesystem;

// Builds a temporary tree of bundles, scans it repeatedly and removes it at the end. BundleFolder
// ties the tree to its own lifetime, so it must outlive the loop. Each scan's result is checked
// against the bundle count, and the scan time is also summed by hand for the per-bundle counter.
constexpr int kBundles = 20;

// A private folder of bundles whose modules link to the fake keys module,
// each naming its own class.
class BundleFolder {
  public:
    BundleFolder() {
        std::string pattern = (fs::temp_directory_path() / "vst3-probe-bench-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer. On
        // failure root_ stays empty and the destructor removes nothing.
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        root_ = pattern;
        const fs::path module = fs::path(VANTORELLE_FAKE_BUNDLE_DIR) /
                                "FakeKeys.vst3/Contents/x86_64-linux/FakeKeys.so";
        for (int i = 0; i < kBundles; ++i) {
            const std::string name = fmt::format("Bench{:02}", i);
            const fs::path bundle = root_ / (name + ".vst3");
            fs::create_directories(bundle / "Contents/x86_64-linux");
            fs::create_directories(bundle / "Contents/Resources");
            // The bundles share one module file, linked under each bundle's own name; the settings
            // file beside it is what tells them apart.
            fs::create_symlink(module, bundle / "Contents/x86_64-linux" / (name + ".so"));
            // The temporary stream is closed at the end of the statement, so the file is complete
            // before any scan. The id is i + 1 as 32 hex digits: Bench00 ends in 01 and Bench19 in
            // 14.
            std::ofstream(bundle / "Contents/Resources/fake-settings.json")
                << fmt::format(R"({{"classes":[{{"uid":"{:032x}","name":"{}"}}]}})", i + 1, name);
        }
    }
    ~BundleFolder() {
        // The error_code form reports a failure without throwing, which a destructor must not do.
        std::error_code error;
        if (!root_.empty()) fs::remove_all(root_, error);
    }
    const fs::path& root() const { return root_; }

  private:
    fs::path root_;
};

void BM_ScanTwentyFakeBundles(benchmark::State& state) {
    const BundleFolder folder;
    const std::vector<fs::path> roots{folder.root()};
    const vst3_host::ProbeSettings settings{VANTORELLE_PROBE_CHILD, std::chrono::seconds(8)};
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = vst3_host::scan_vst3_bundles(roots, settings);
        // Only the scan is summed; the check below stays out of `spent`, though not out of the
        // benchmark's own time.
        spent += std::chrono::steady_clock::now() - start;
        if (outcome.classes.size() != kBundles || !outcome.failures.empty()) {
            state.SkipWithError("the scan did not find every fake bundle");
            break;
        }
        benchmark::DoNotOptimize(outcome);
    }
    state.SetItemsProcessed(state.iterations() * kBundles);
    const double bundles = static_cast<double>(state.iterations()) * kBundles;
    // The guard avoids a division by zero when no iteration was counted.
    state.counters["ms_per_bundle"] =
        bundles > 0 ? std::chrono::duration<double, std::milli>(spent).count() / bundles : 0.0;
}
// Wall time is used because the work of child processes is missing from this process's CPU time.
BENCHMARK(BM_ScanTwentyFakeBundles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
