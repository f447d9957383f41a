#pragma once
// Umbrella header of vst3-core: the VST3 binary interface that the host and
// the plug-in share, the object kit, the text fields and the frame surface.
#include "vst3/abi/constants.hpp"
#include "vst3/abi/events.hpp"
#include "vst3/abi/factory.hpp"
#include "vst3/abi/funknown.hpp"
#include "vst3/abi/module.hpp"
#include "vst3/abi/processor.hpp"
#include "vst3/abi/stream.hpp"
#include "vst3/abi/structs.hpp"
#include "vst3/abi/types.hpp"
#include "vst3/abi/view.hpp"
#include "vst3/com/mutex.hpp"
#include "vst3/com/object.hpp"
#include "vst3/surface/surface.hpp"
#include "vst3/text/fill.hpp"
