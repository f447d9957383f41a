#pragma once
// Umbrella header of midi-core: the Standard MIDI File writer.
#include "midi/files/write/encode.hpp"
