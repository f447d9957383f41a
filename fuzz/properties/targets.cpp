/*
 * Ties the name of each fuzz target to its check in one constant table. A fuzz program looks its
 * entry up by name once, getting a reference into that table, and then hands the entry to the
 * enforcing function with every input. An empty text from the check lets the run go on; any other
 * text is printed and ends the process.
 */
#include <array>
#include <cstdio>
#include <cstdlib>

#include "fuzz_properties/properties.hpp"

namespace fuzz_properties {

namespace {

constexpr std::array kTargets = {
    Target{"performance-file", check_performance_file},
    Target{"document", check_document},
    Target{"chord-chart", check_chord_chart},
    Target{"probe-reply", check_probe_reply},
    Target{"bundle-identity", check_bundle_identity},
    Target{"instance-state", check_instance_state},
    Target{"base64", check_base64},
    Target{"window-state", check_window_state},
    Target{"state-chunk", check_state_chunk},
};

}  // namespace

std::span<const Target> targets() {
    return kTargets;
}

const Target& target(std::string_view name) {
    for (const Target& t : kTargets) {
        if (t.name == name) return t;
    }
    // A string view need not end in a null byte, so its length is passed along.
    std::fprintf(stderr, "no fuzz target %.*s\n", static_cast<int>(name.size()), name.data());
    std::abort();
}

void enforce(const Target& target, const std::uint8_t* data, std::size_t size) {
    const std::string broken =
        target.check(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!broken.empty()) {
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(target.name.size()), target.name.data(),
                     broken.c_str());
        std::abort();
    }
}

}  // namespace fuzz_properties
