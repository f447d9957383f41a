// libFuzzer entry of one reader (`make fuzz`); the build names the target
// in FUZZ_TARGET_NAME, one program per target.
#include <cstddef>
#include <cstdint>

#include "fuzz_properties/properties.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz_properties::Target& target = fuzz_properties::target(FUZZ_TARGET_NAME);
    fuzz_properties::enforce(target, data, size);
    return 0;
}
