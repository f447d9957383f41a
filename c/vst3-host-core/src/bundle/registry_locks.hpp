#pragma once
// The process-wide locks of module loading that tests poison on purpose.
#include "vst3/com/mutex.hpp"

namespace vst3_host::detail {

// Guards the registry of loaded modules by key.
vst3::PoisonMutex& module_registry_mutex();
// Guards the table of live libraries.
vst3::PoisonMutex& live_library_mutex();

}  // namespace vst3_host::detail
