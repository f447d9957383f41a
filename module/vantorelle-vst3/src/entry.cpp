// The module's three entry points, the only symbols it exports.
#include "player_kit/vst/factory.hpp"
#include "vst3/abi/factory.hpp"

#define VANTORELLE_EXPORT extern "C" __attribute__((visibility("default")))

// A new factory for every call, owned by the caller; null only when it
// cannot be allocated.
VANTORELLE_EXPORT vst3::IPluginFactory* GetPluginFactory() {
    try {
        return player_kit::vst::PluginFactory::create();
    } catch (...) {
        return nullptr;
    }
}

// The handle is not needed: nothing is set up before the factory is asked for.
VANTORELLE_EXPORT bool ModuleEntry(void*) {
    return true;
}

VANTORELLE_EXPORT bool ModuleExit() {
    return true;
}
