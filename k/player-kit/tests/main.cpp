// The test program's entry. Like the product's, it offers its arguments to
// the probe modes first, so that plug-in discovery in the tests starts this
// very program as its probe child.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vst3_host/bundle/registry.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (const auto code = vst3_host::run_probe_mode(arguments)) return *code;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
