#pragma once
// Which deliverable the arranger is linked into. The plug-in links its own
// one-function definition ahead of the library's default, so the shared
// code is compiled once and the difference is a symbol chosen at link time.
namespace arranger {

// True in the plug-in build, false in the standalone program.
bool plugin_build_variant() noexcept;

}  // namespace arranger
