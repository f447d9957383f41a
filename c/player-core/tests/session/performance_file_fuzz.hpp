#pragma once
// The property that the performance-file fuzzer and its corpus test check:
// any bytes either fail to load with a message, or load into a document
// that saves and loads again to the very same bytes. A broken property
// aborts, so the fuzzer records the input.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "player/session/document_file.hpp"

namespace player::fuzzing {

inline constexpr PlayerProfile kKeysProfile{kDrumsProfile.scenes, kDrumsProfile.opening_chart,
                                            kDrumsProfile.opening_bpm, Role::keys};

[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "performance file property broken: %s\n", what);
    std::abort();
}

inline void check_performance_file(std::string_view bytes) {
    for (const PlayerProfile* profile : {&kDrumsProfile, &kKeysProfile}) {
        const auto loaded = load_performance_file(bytes, *profile);
        if (!loaded) {
            if (loaded.error().to_string().empty()) broken("empty message");
            continue;
        }
        const auto saved = save_performance_file(loaded->document, loaded->insert, *profile);
        if (!saved) broken("a loaded document does not save");
        const auto again = load_performance_file(*saved, *profile);
        if (!again) broken("a saved document does not load");
        if (!(*again == *loaded)) broken("a saved document loads differently");
        const auto resaved = save_performance_file(again->document, again->insert, *profile);
        if (!resaved || *resaved != *saved) broken("saving is not stable");
    }
}

}  // namespace player::fuzzing
