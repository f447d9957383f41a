/*
 * Defines the per-thread ImGui context pointer and the function that turns a failed IM_ASSERT into
 * a ToolkitFault.
 */
#include <string>

#include "vantorelle_imconfig.h"

thread_local ImGuiContext* vantorelle_imgui_current_context = nullptr;

namespace gui {

void raise_toolkit_fault(const char* expression, const char* file, int line) {
    std::string where = file;
    const auto slash = where.find_last_of('/');
    // "src/imgui.cpp" becomes "imgui.cpp"; a name without a slash stays whole.
    if (slash != std::string::npos) where.erase(0, slash + 1);
    throw ToolkitFault("toolkit fault: " + std::string(expression) + " (" + where + ":" +
                       std::to_string(line) + ")");
}

}  // namespace gui
