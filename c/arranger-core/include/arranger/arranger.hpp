#pragma once
// Umbrella header of arranger-core.
#include "arranger/style/assembly/registry.hpp"
#include "arranger/style/bass_pattern.hpp"
#include "arranger/style/builtin.hpp"
#include "arranger/style/catalog.hpp"
#include "arranger/style/error.hpp"
#include "arranger/style/manifest.hpp"
#include "arranger/style/style_id.hpp"
