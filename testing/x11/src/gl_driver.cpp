/*
 * Lists the loaded GL driver modules, then takes an extra dlopen reference to each; RTLD_NOLOAD
 * keeps that from loading anything new.
 */
#include "x11_testing/gl_driver.hpp"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <string_view>
#include <vector>

namespace x11_testing {

void keep_gl_driver_loaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            // The main program usually has an empty name, which matches neither test.
            const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.find("/dri/") != std::string_view::npos && name.ends_with("_dri.so"))
                static_cast<std::vector<std::string>*>(data)->emplace_back(name);
            // Zero continues the walk.
            return 0;
        },
        &drivers);
    // Each handle is one more reference, never closed.
    for (const std::string& path : drivers) (void)dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

}  // namespace x11_testing
