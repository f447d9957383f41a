#include "window/gl_renderer.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/numeric.hpp"

namespace window {

namespace {

constexpr const char* kVertexShader = R"(#version 330 core
uniform vec2 u_screen_points;
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
out vec2 v_uv;
out vec4 v_color;
void main() {
    gl_Position = vec4(2.0 * a_pos.x / u_screen_points.x - 1.0,
                       1.0 - 2.0 * a_pos.y / u_screen_points.y, 0.0, 1.0);
    v_uv = a_uv;
    v_color = a_color;
}
)";

constexpr const char* kFragmentShader = R"(#version 330 core
uniform sampler2D u_sampler;
in vec2 v_uv;
in vec4 v_color;
out vec4 f_color;
void main() {
    f_color = v_color * texture(u_sampler, v_uv);
}
)";

std::string shader_log(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log.c_str();
}

std::expected<GLuint, std::string> compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::string log = shader_log(shader);
        glDeleteShader(shader);
        return std::unexpected("cannot compile the GL shader: " + log);
    }
    return shader;
}

GLint wrap_of(std::uint8_t byte) {
    switch (byte) {
        case 1:
            return GL_REPEAT;
        case 2:
            return GL_MIRRORED_REPEAT;
        default:
            return GL_CLAMP_TO_EDGE;
    }
}

std::int32_t to_pixel(float points, float pixels_per_point) {
    return base::round_sat<std::int32_t>(points * pixels_per_point);
}

}  // namespace

std::expected<std::unique_ptr<GlRenderer>, std::string> GlRenderer::create() {
    if (epoxy_gl_version() < 33) return std::unexpected(std::string("OpenGL 3.3 is not available"));
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    const auto vs = compile(GL_VERTEX_SHADER, kVertexShader);
    if (!vs) return std::unexpected(vs.error());
    const auto fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!fs) {
        glDeleteShader(*vs);
        return std::unexpected(fs.error());
    }
    r->program_ = glCreateProgram();
    glAttachShader(r->program_, *vs);
    glAttachShader(r->program_, *fs);
    glLinkProgram(r->program_);
    glDeleteShader(*vs);
    glDeleteShader(*fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(r->program_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) return std::unexpected(std::string("cannot link the GL program"));
    r->u_screen_ = glGetUniformLocation(r->program_, "u_screen_points");
    r->u_sampler_ = glGetUniformLocation(r->program_, "u_sampler");

    glGenVertexArrays(1, &r->vao_);
    glGenBuffers(1, &r->vbo_);
    glGenBuffers(1, &r->ebo_);
    glBindVertexArray(r->vao_);
    glBindBuffer(GL_ARRAY_BUFFER, r->vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r->ebo_);
    constexpr GLsizei stride = sizeof(gui::Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(gui::Vertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(gui::Vertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(gui::Vertex, color)));
    glBindVertexArray(0);
    return r;
}

GlRenderer::~GlRenderer() {
    for (const auto& [id, name] : textures_) glDeleteTextures(1, &name);
    if (ebo_ != 0) glDeleteBuffers(1, &ebo_);
    if (vbo_ != 0) glDeleteBuffers(1, &vbo_);
    if (vao_ != 0) glDeleteVertexArrays(1, &vao_);
    if (program_ != 0) glDeleteProgram(program_);
}

void GlRenderer::set_texture(gui::TextureId id, const gui::ImageDelta& delta) {
    const gui::ColorImage& image = delta.image;
    if (image.pixels.size() != image.width * image.height || image.width > 1u << 15 ||
        image.height > 1u << 15)
        return;
    const auto w = static_cast<GLsizei>(image.width);
    const auto h = static_cast<GLsizei>(image.height);
    auto it = textures_.find(id);
    if (delta.pos && it == textures_.end()) return;  // a patch of a texture we never got
    if (it == textures_.end()) {
        GLuint name = 0;
        glGenTextures(1, &name);
        it = textures_.emplace(id, name).first;
    }
    glBindTexture(GL_TEXTURE_2D, it->second);
    const GLint filter = delta.options.bytes[0] == 0 ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    const GLint wrap = wrap_of(delta.options.bytes[2]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (delta.pos) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>((*delta.pos)[0]),
                        static_cast<GLint>((*delta.pos)[1]), w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                        image.pixels.data());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.pixels.data());
    }
}

void GlRenderer::paint(const std::vector<gui::ClippedPrimitive>& primitives,
                       const gui::TexturesDelta& textures, float pixels_per_point,
                       std::array<std::uint32_t, 2> size_px, std::array<float, 4> clear) {
    for (const auto& [id, delta] : textures.set) set_texture(id, delta);

    const auto width = static_cast<GLsizei>(size_px[0]);
    const auto height = static_cast<GLsizei>(size_px[1]);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);

    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(program_);
    const float ppp = pixels_per_point > 0.0f ? pixels_per_point : 1.0f;
    glUniform2f(u_screen_, static_cast<float>(width) / ppp, static_cast<float>(height) / ppp);
    glUniform1i(u_sampler_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);

    for (const gui::ClippedPrimitive& p : primitives) {
        const gui::Mesh& mesh = p.mesh;
        if (mesh.indices.empty() || mesh.vertices.empty()) continue;
        const auto tex = textures_.find(mesh.texture);
        if (tex == textures_.end()) continue;
        const std::int32_t x0 = std::clamp(to_pixel(p.clip.min.x, ppp), 0, width);
        const std::int32_t y0 = std::clamp(to_pixel(p.clip.min.y, ppp), 0, height);
        const std::int32_t x1 = std::clamp(to_pixel(p.clip.max.x, ppp), x0, width);
        const std::int32_t y1 = std::clamp(to_pixel(p.clip.max.y, ppp), y0, height);
        if (x1 <= x0 || y1 <= y0) continue;
        glScissor(x0, height - y1, x1 - x0, y1 - y0);
        glBindTexture(GL_TEXTURE_2D, tex->second);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(gui::Vertex)),
                     mesh.vertices.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
                     mesh.indices.data(), GL_STREAM_DRAW);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT,
                       nullptr);
    }
    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);

    for (const gui::TextureId id : textures.free) {
        const auto it = textures_.find(id);
        if (it == textures_.end()) continue;
        glDeleteTextures(1, &it->second);
        textures_.erase(it);
    }
}

}  // namespace window
