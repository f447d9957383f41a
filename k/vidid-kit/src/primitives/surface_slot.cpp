#include "vidid/primitives/surface_slot.hpp"

namespace vidid {

void reset_surface_slot(SurfaceSlot& slot, gui::Context&) {
    // The handle's last copy frees the texture in the manager and lets go
    // of the manager.
    slot.texture.reset();
    slot.wide = {0, 0};
    slot.word = 0;
    slot.half = 0;
    slot.bytes = {0, 2, 3, 10};
}

}  // namespace vidid
