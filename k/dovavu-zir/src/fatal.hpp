#pragma once
// The one way the renderer reports a programming error: the message on
// standard error, then abort. The toolkit's output never triggers one.
#include <string>

namespace dovavu_zir::detail {

[[noreturn]] void fatal(const std::string& message);

}  // namespace dovavu_zir::detail
