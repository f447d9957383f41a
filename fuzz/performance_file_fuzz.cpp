// libFuzzer entry for the performance-file reader: `make fuzz`.
#include "performance_file_fuzz.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    player::fuzzing::check_performance_file(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
