#pragma once
// Window tests that run the native runner in the test process.
namespace x11_testing {

// Keeps the GL driver modules loaded now (Mesa's *_dri.so) loaded until the
// process ends. Mesa keeps per-process state (the shader compiler's) that
// only the driver's globals point to; SDL unloads the driver when its video
// subsystem quits, which would strand that state and make LeakSanitizer
// report it. Call while a window's GL context exists (any thread).
void keep_gl_driver_loaded();

}  // namespace x11_testing
