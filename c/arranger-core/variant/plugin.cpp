// The plug-in build's definition, linked as an object ahead of the default.
#include "arranger/accompaniment/generate/build_variant.hpp"

namespace arranger {

bool plugin_build_variant() noexcept {
    return true;
}

}  // namespace arranger
