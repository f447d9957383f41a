#pragma once
// The key of a cached primitive layer: everything its pixels depend on.
#include <cstdint>

#include "dovavu_zir/renderer/textures.hpp"

namespace dovavu_zir {

struct PrimitiveIdentity {
    PreparedMesh mesh;
    // The clipped pixel rectangle lo.x, lo.y, hi.x, hi.y.
    float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::uint64_t paint_index = 0;
    // The generation of the mesh's texture when the identity was made, 0 if
    // the texture was missing.
    std::uint64_t generation = 0;
    // Places the key in the cache; never compared.
    std::uint32_t hash = 0;
};

// The identity of a prepared mesh drawn at `paint_index` inside `rect`; takes
// the mesh. The hash runs over the rectangle, paint index, texture, its
// generation and every indexed vertex.
PrimitiveIdentity primitive_identity(std::uint64_t paint_index, const float (&rect)[4],
                                     PreparedMesh mesh, const TextureStore& store);

// Field by field, floats by bit pattern; the hash is not compared.
bool identity_equals(const PrimitiveIdentity& a, const PrimitiveIdentity& b);

}  // namespace dovavu_zir
