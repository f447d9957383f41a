// The default: linked only when nothing defined the symbol first.
#include "arranger/accompaniment/generate/build_variant.hpp"

namespace arranger {

bool plugin_build_variant() noexcept {
    return false;
}

}  // namespace arranger
