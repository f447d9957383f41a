#pragma once
// The interface toolkit's model over Dear ImGui: frames of passes, memory,
// input, painter, textures and frame output; style, uis, responses, focus,
// layers and popups; fonts and laid-out text.
#include "gui/color.hpp"
#include "gui/containers.hpp"
#include "gui/context.hpp"
#include "gui/geometry.hpp"
#include "gui/id.hpp"
#include "gui/input.hpp"
#include "gui/interact.hpp"
#include "gui/memory.hpp"
#include "gui/output.hpp"
#include "gui/response.hpp"
#include "gui/scroll.hpp"
#include "gui/shape.hpp"
#include "gui/style.hpp"
#include "gui/text/fonts.hpp"
#include "gui/text/galley.hpp"
#include "gui/texture.hpp"
#include "gui/ui.hpp"
#include "gui/widgets.hpp"
#include "gui/window.hpp"
