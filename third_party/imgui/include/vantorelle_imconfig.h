// Our compile-time configuration of Dear ImGui, seen by ImGui's own files and
// by every file that includes imgui.h (IMGUI_USER_CONFIG).
#pragma once

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "base/fmath.hpp"

namespace gui {

// A broken ImGui invariant (an IM_ASSERT). ImGui would abort the process, and
// inside a plug-in the host with it; we throw instead, and the frame runner
// ends the frame and rebuilds the context.
class ToolkitFault : public std::runtime_error {
  public:
    explicit ToolkitFault(const std::string& what) : std::runtime_error(what) {}
};

[[noreturn]] void raise_toolkit_fault(const char* expression, const char* file, int line);

}  // namespace gui

#define IM_ASSERT(_EXPR) \
    ((_EXPR) ? (void)0 : ::gui::raise_toolkit_fault(#_EXPR, __FILE__, __LINE__))

// The current ImGui context is per thread: each plug-in editor runs its own
// context on its own thread.
struct ImGuiContext;
extern thread_local ImGuiContext* vantorelle_imgui_current_context;
#define GImGui vantorelle_imgui_current_context

#define IMGUI_DISABLE_OBSOLETE_FUNCTIONS
#define IMGUI_DISABLE_DEMO_WINDOWS
// No ini file, no log file: persisted memory is ours.
#define IMGUI_DISABLE_FILE_FUNCTIONS
#define IMGUI_ENABLE_FREETYPE
// The SSE reciprocal square root differs between processors.
#define IMGUI_DISABLE_SSE
#define IMGUI_USE_WCHAR32
#define ImDrawIdx unsigned int

// Shapes come out the same on every machine: the functions the C library may
// pick by processor come from base; the exact ones (sqrt, fabs, fmod, ceil)
// stay the C library's.
#define IMGUI_DISABLE_DEFAULT_MATH_FUNCTIONS
#define ImFabs(X) std::fabs(static_cast<float>(X))
#define ImSqrt(X) std::sqrt(static_cast<float>(X))
#define ImFmod(X, Y) std::fmod(static_cast<float>(X), static_cast<float>(Y))
#define ImCos(X) static_cast<float>(::base::cos_f64(static_cast<double>(X)))
#define ImSin(X) static_cast<float>(::base::sin_f64(static_cast<double>(X)))
#define ImAcos(X) static_cast<float>(::base::acos_f64(static_cast<double>(X)))
#define ImAtan2(Y, X) \
    static_cast<float>(::base::atan2_f64(static_cast<double>(Y), static_cast<double>(X)))
#define ImAtof(STR) std::atof(STR)
#define ImCeil(X) std::ceil(static_cast<float>(X))
static inline float ImPow(float x, float y) {
    return static_cast<float>(::base::pow_f64(x, y));
}
static inline double ImPow(double x, double y) {
    return ::base::pow_f64(x, y);
}
static inline float ImLog(float x) {
    return static_cast<float>(::base::log_f64(x));
}
static inline double ImLog(double x) {
    return ::base::log_f64(x);
}
static inline int ImAbs(int x) {
    return x < 0 ? -x : x;
}
static inline float ImAbs(float x) {
    return std::fabs(x);
}
static inline double ImAbs(double x) {
    return std::fabs(x);
}
static inline float ImSign(float x) {
    return (x < 0.0f) ? -1.0f : (x > 0.0f) ? 1.0f : 0.0f;
}
static inline double ImSign(double x) {
    return (x < 0.0) ? -1.0 : (x > 0.0) ? 1.0 : 0.0;
}
static inline float ImRsqrt(float x) {
    return 1.0f / std::sqrt(x);
}
static inline double ImRsqrt(double x) {
    return 1.0 / std::sqrt(x);
}
