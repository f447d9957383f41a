#pragma once
// The interface toolkit's model over Dear ImGui: frames of passes, memory,
// input, painter, textures and frame output.
#include "gui/color.hpp"
#include "gui/context.hpp"
#include "gui/geometry.hpp"
#include "gui/id.hpp"
#include "gui/input.hpp"
#include "gui/memory.hpp"
#include "gui/output.hpp"
#include "gui/shape.hpp"
#include "gui/texture.hpp"
