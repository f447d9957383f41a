#pragma once
// Umbrella header of dovavu-zir: the CPU renderer of the plug-in's editor.
#include "dovavu_zir/color/avx2.hpp"
#include "dovavu_zir/color/sse41.hpp"
#include "dovavu_zir/mesh/render.hpp"
#include "dovavu_zir/raster/rect.hpp"
#include "dovavu_zir/raster/setup.hpp"
#include "dovavu_zir/raster/span.hpp"
#include "dovavu_zir/renderer/canvas.hpp"
#include "dovavu_zir/renderer/identity.hpp"
#include "dovavu_zir/renderer/textures.hpp"
#include "dovavu_zir/surface/buffer.hpp"
#include "dovavu_zir/texture/toolkit.hpp"
