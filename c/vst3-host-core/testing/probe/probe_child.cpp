// A stand-in for the program's entry in tests: offers its arguments to the
// probe modes and exits with their status. It is never installed or named as
// the product.
#include <string>
#include <vector>

#include "vst3_host/bundle/registry.hpp"

namespace {
// Arguments that no probe mode handles.
constexpr int kNotHandled = 64;
}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        return vst3_host::run_probe_mode(arguments).value_or(kNotHandled);
    } catch (...) {
        return kNotHandled + 1;
    }
}
