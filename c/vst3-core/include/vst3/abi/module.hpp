#pragma once
// The three C entry points a Linux VST3 module exports, as function pointer
// types for a host that looks them up with dlsym.
#include "vst3/abi/factory.hpp"

namespace vst3 {

inline constexpr const char* kGetPluginFactoryName = "GetPluginFactory";
inline constexpr const char* kModuleEntryName = "ModuleEntry";
inline constexpr const char* kModuleExitName = "ModuleExit";

extern "C" {
using GetPluginFactoryProc = IPluginFactory* (*)();
using ModuleEntryProc = bool (*)(void* shared_library_handle);
using ModuleExitProc = bool (*)();
}

}  // namespace vst3
