/*
 * Builds the cache key of a prepared primitive and compares two such keys. The 32-bit hash only
 * narrows the search and can collide; identity_equals then checks the stored values in full, so a
 * collision costs time but gives no false match. Both take floats by their bits, which makes equal
 * keys hash alike.
 */
#include "dovavu_zir/renderer/identity.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstdint>
#include <utility>

#include "../fatal.hpp"

namespace dovavu_zir {
namespace {

// Each step can be undone, so two different words stay different after mixing.
std::uint32_t mix32(std::uint32_t w) {
    w ^= w >> 16;
    w *= 0x7FEB352Du;
    w ^= w >> 15;
    w *= 0x846CA68Bu;
    w ^= w >> 16;
    return w;
}

struct Hasher {
    std::uint32_t h = 2166136261u;
    void word(std::uint32_t w) { h = (h ^ mix32(w)) * 16777619u; }
    void wide(std::uint64_t w) {
        word(static_cast<std::uint32_t>(w));
        word(static_cast<std::uint32_t>(w >> 32));
    }
    void real(float f) { word(std::bit_cast<std::uint32_t>(f)); }
};

// Comparing bits lets a NaN match itself, where == would turn such a mesh into a miss in each
// frame; 0.0 and −0.0 count as different.
bool same_bits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace

PrimitiveIdentity primitive_identity(std::uint64_t paint_index, const float (&rect)[4],
                                     PreparedMesh mesh, const TextureStore& store) {
    PrimitiveIdentity id;
    // Part of the key, so a layer drawn from another generation of the same texture is not reused.
    id.generation = store.generation(mesh.texture);
    id.paint_index = paint_index;
    for (int k = 0; k < 4; ++k) id.rect[k] = rect[k];
    Hasher h;
    for (int k = 0; k < 4; ++k) h.real(rect[k]);
    h.wide(paint_index);
    h.word(mesh.texture.kind);
    h.wide(mesh.texture.number);
    h.wide(id.generation);
    for (const std::uint32_t index : mesh.indices) {
        if (index >= mesh.vertices.size()) {
            detail::fatal(
                fmt::format("mesh index {} past its {} vertices", index, mesh.vertices.size()));
        }
        const PreparedVertex& v = mesh.vertices[index];
        h.real(v.x);
        h.real(v.y);
        h.real(v.u);
        h.real(v.v);
        h.word(v.color);
    }
    h.word(static_cast<std::uint32_t>(mesh.indices.size()));
    id.hash = h.h;
    // Moved last, because the loop above still reads the vertices and indices.
    id.mesh = std::move(mesh);
    return id;
}

bool identity_equals(const PrimitiveIdentity& a, const PrimitiveIdentity& b) {
    if (a.paint_index != b.paint_index || a.generation != b.generation) return false;
    for (int k = 0; k < 4; ++k) {
        if (!same_bits(a.rect[k], b.rect[k])) return false;
    }
    if (a.mesh.texture != b.mesh.texture || a.mesh.indices != b.mesh.indices ||
        a.mesh.vertices.size() != b.mesh.vertices.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.mesh.vertices.size(); ++i) {
        const PreparedVertex& p = a.mesh.vertices[i];
        const PreparedVertex& q = b.mesh.vertices[i];
        if (!same_bits(p.x, q.x) || !same_bits(p.y, q.y) || !same_bits(p.u, q.u) ||
            !same_bits(p.v, q.v) || p.color != q.color) {
            return false;
        }
    }
    return true;
}

}  // namespace dovavu_zir
