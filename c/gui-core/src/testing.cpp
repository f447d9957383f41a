/*
 * Drives a context with scripted input and turns its output into text that tests can compare.
 * `Harness` queues events until `run` hands them all to one call of the context, and its time
 * moves by a fixed step per run rather than by a clock. `shapes_to_svg` writes shapes as a
 * readable picture, while `primitives_digest` reduces tessellated output to a single hash.
 */
#include "gui/testing.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstdint>

#include "base/digest.hpp"
#include "base/display.hpp"

namespace gui::testing {

Harness::Harness(ViewportInfo viewport, double frame_step)
    : viewport_(viewport), step_(frame_step) {}

// Queues the key going down and coming up again, so both reach the same run with the same
// modifiers.
void Harness::press_key(Key key, Modifiers modifiers) {
    pending_.emplace_back(std::in_place_type<KeyEvent>, KeyEvent{key, true, false, modifiers});
    pending_.emplace_back(std::in_place_type<KeyEvent>, KeyEvent{key, false, false, modifiers});
}

void Harness::pointer_move(Vec2 pos) {
    pending_.emplace_back(std::in_place_type<PointerMovedEvent>, PointerMovedEvent{pos});
}

// Press and release share one position and one run. No move event is queued, so a test that needs
// the pointer there beforehand calls `pointer_move` and `run` first.
void Harness::click(Vec2 pos, PointerButton button) {
    pending_.emplace_back(std::in_place_type<PointerButtonEvent>,
                          PointerButtonEvent{pos, button, true, {}});
    pending_.emplace_back(std::in_place_type<PointerButtonEvent>,
                          PointerButtonEvent{pos, button, false, {}});
}

FullOutput Harness::run(const std::function<void(Context&)>& ui) {
    RawInput raw{viewport_, time_, std::move(pending_)};
    // A moved-from vector has an unspecified content, so it is cleared before new events are
    // queued.
    pending_.clear();
    FullOutput out = context_.run(raw, ui);
    // Time advances after the run, so the first run sees the starting time; with a step of 0.25
    // the third sees that time plus 0.5.
    time_ += step_;
    return out;
}

namespace {

std::string num(float v) {
    return base::display_float(static_cast<double>(v));
}

// fill="rgb(..)" fill-opacity=".."
std::string paint(const char* what, Color32 c) {
    // SVG applies the opacity itself, so the colour must be unmultiplied. An alpha of 51 is
    // written as 51 / 255 = 0.2.
    const Color32 s = c.to_unmultiplied();
    return fmt::format("{}=\"rgb({},{},{})\" {}-opacity=\"{}\"", what, s.r, s.g, s.b, what,
                       base::display_float(static_cast<double>(s.a) / 255.0));
}

std::string stroke_attrs(const Stroke& s) {
    if (!s.visible()) return "stroke=\"none\"";
    return paint("stroke", s.color) + fmt::format(" stroke-width=\"{}\"", num(s.width));
}

// Writes x,y pairs separated by single spaces; an empty list gives an empty string.
std::string points_attr(const std::vector<Vec2>& points) {
    std::string out;
    for (const Vec2 p : points) {
        if (!out.empty()) out += ' ';
        out += num(p.x) + "," + num(p.y);
    }
    return out;
}

// Writes one element per shape. Properties that plain SVG attributes don't express go into data-
// attributes: they aren't drawn, but a change in them still changes the text.
struct SvgShape {
    std::string operator()(const CircleShape& c) const {
        return fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"{}\" {} {}/>", num(c.center.x),
                           num(c.center.y), num(c.radius),
                           c.fill.a ? paint("fill", c.fill) : "fill=\"none\"",
                           stroke_attrs(c.stroke));
    }
    std::string operator()(const EllipseShape& e) const {
        return fmt::format("<ellipse cx=\"{}\" cy=\"{}\" rx=\"{}\" ry=\"{}\" {} {}/>",
                           num(e.center.x), num(e.center.y), num(e.radius.x), num(e.radius.y),
                           e.fill.a ? paint("fill", e.fill) : "fill=\"none\"",
                           stroke_attrs(e.stroke));
    }
    std::string operator()(const LineSegmentShape& l) const {
        return fmt::format("<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" {}/>", num(l.a.x),
                           num(l.a.y), num(l.b.x), num(l.b.y), stroke_attrs(l.stroke));
    }
    std::string operator()(const PathShape& p) const {
        // As in the tessellator, only a closed path is filled.
        return fmt::format(
            "<{} points=\"{}\" {} {}/>", p.closed ? "polygon" : "polyline", points_attr(p.points),
            p.fill.a && p.closed ? paint("fill", p.fill) : "fill=\"none\"", stroke_attrs(p.stroke));
    }
    std::string operator()(const PolygonShape& p) const {
        return fmt::format("<polygon points=\"{}\" {}/>", points_attr(p.points),
                           paint("fill", p.fill));
    }
    std::string operator()(const RectShape& r) const {
        // SVG has a single rx for all corners, so the picture uses the top-left radius and
        // `data-radii` lists all four. The stroke is drawn centred on the edge whatever its kind,
        // which is only recorded as a number.
        return fmt::format(
            "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"{}\" data-radii=\"{} {} {} "
            "{}\" "
            "data-stroke-kind=\"{}\" {} {}/>",
            num(r.rect.min.x), num(r.rect.min.y), num(r.rect.width()), num(r.rect.height()),
            r.radius.nw, r.radius.nw, r.radius.ne, r.radius.sw, r.radius.se,
            static_cast<int>(r.stroke_kind), r.fill.a ? paint("fill", r.fill) : "fill=\"none\"",
            stroke_attrs(r.stroke));
    }
    std::string operator()(const MeshShape& m) const {
        std::string out =
            fmt::format("<g data-texture=\"{}:{}\">", m.mesh.texture.kind, m.mesh.texture.number);
        // Adding 2 on the left avoids unsigned wrap-around for an empty list. Leftover indices are
        // ignored: 7 indices give two triangles.
        for (std::size_t t = 0; t + 2 < m.mesh.indices.size(); t += 3) {
            // `at` throws on an index outside the vertices, whereas `add_mesh` silently skips such
            // a mesh.
            const Vertex& a = m.mesh.vertices.at(m.mesh.indices[t]);
            const Vertex& b = m.mesh.vertices.at(m.mesh.indices[t + 1]);
            const Vertex& c = m.mesh.vertices.at(m.mesh.indices[t + 2]);
            // Each triangle is painted flat in the colour of its first vertex; texture coordinates
            // don't appear in the output.
            out += fmt::format("<polygon points=\"{}\" {}/>", points_attr({a.pos, b.pos, c.pos}),
                               paint("fill", a.color));
        }
        return out + "</g>";
    }
    std::string operator()(const BoxShadowShape& s) const {
        // Same placement as in the tessellator: offset first, then spread. The blur is only
        // recorded, so the shadow appears with hard edges.
        const Rect r = s.rect.translate(s.offset).expand(s.spread);
        return fmt::format(
            "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"{}\" {} data-blur=\"{}\"/>",
            num(r.min.x), num(r.min.y), num(r.width()), num(r.height()), s.radius.nw,
            paint("fill", s.color), num(s.blur));
    }
};

}  // namespace

std::string shapes_to_svg(const std::vector<ClippedShape>& shapes, Vec2 size) {
    std::string out = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\" viewBox=\"0 0 {} "
        "{}\">\n",
        num(size.x), num(size.y), num(size.x), num(size.y));
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Rect& c = shapes[i].clip;
        const std::string shape = std::visit(SvgShape{}, shapes[i].shape);
        // A clip covering the whole picture changes nothing and is left out. For a size of 100 by
        // 50, a clip ending at x = 99 is still written.
        if (c.min.x <= 0.0f && c.min.y <= 0.0f && c.max.x >= size.x && c.max.y >= size.y) {
            out += shape + "\n";
            continue;
        }
        // The shape's index makes the clip id unique within the document.
        out += fmt::format(
            "<clipPath id=\"c{}\"><rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"/></clipPath>",
            i, num(c.min.x), num(c.min.y), num(c.width()), num(c.height()));
        out += fmt::format("<g clip-path=\"url(#c{})\">{}</g>\n", i, shape);
    }
    return out + "</svg>\n";
}

// Writes the values field by field instead of hashing the structs' memory, so padding can't affect
// the result. The order of primitives, vertices and indices counts.
std::string primitives_digest(const std::vector<ClippedPrimitive>& primitives) {
    std::vector<std::uint8_t> bytes;
    const auto put32 = [&](std::uint32_t v) {
        // Lowest byte first on any platform: 0x01020304 gives 04 03 02 01.
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    // Takes the exact bits, so a difference in the last digit, or 0.0 against -0.0, changes the
    // digest.
    const auto putf = [&](float v) { put32(std::bit_cast<std::uint32_t>(v)); };
    for (const ClippedPrimitive& p : primitives) {
        putf(p.clip.min.x);
        putf(p.clip.min.y);
        putf(p.clip.max.x);
        putf(p.clip.max.y);
        put32(p.mesh.texture.kind);
        // The texture number is wider than 32 bits, so it goes in as two halves, the low one
        // first.
        put32(static_cast<std::uint32_t>(p.mesh.texture.number));
        put32(static_cast<std::uint32_t>(p.mesh.texture.number >> 32));
        // The count ahead of each list marks where it ends, so different splits of the same values
        // don't yield the same bytes.
        put32(static_cast<std::uint32_t>(p.mesh.indices.size()));
        for (const std::uint32_t i : p.mesh.indices) put32(i);
        put32(static_cast<std::uint32_t>(p.mesh.vertices.size()));
        for (const Vertex& v : p.mesh.vertices) {
            putf(v.pos.x);
            putf(v.pos.y);
            putf(v.uv.x);
            putf(v.uv.y);
            bytes.insert(bytes.end(), {v.color.r, v.color.g, v.color.b, v.color.a});
        }
    }
    return base::sha256_hex(bytes);
}

}  // namespace gui::testing
