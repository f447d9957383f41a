// The window's state file.
#include <filesystem>
#include <string>

#include "fuzz_properties/properties.hpp"
#include "gui/memory.hpp"
#include "temp_testing/temp_folder.hpp"
#include "window/state_file.hpp"

namespace fuzz_properties {

std::string check_window_state(std::string_view bytes) {
    // One folder serves the whole run; both files in it are overwritten for each input that
    // reaches them.
    static const temp_testing::TempFolder folder("window-state-fuzz");
    if (!folder.ok()) return "no temporary folder";
    const std::filesystem::path file = folder.write("interface-state.json", bytes);
    gui::Memory memory;
    const window::LoadedState loaded = window::load_state(file, memory);
    if (!loaded.restored) {
        // A refusal has to be complete: no geometry, and a memory that persists the same text as a
        // fresh one, so nothing read before the fault was found may remain.
        if (loaded.geometry) return "a refused file gave a geometry";
        gui::Memory empty;
        if (memory.persisted_json() != empty.persisted_json()) return "a refused file left values";
        return {};
    }
    const std::string json = window::state_json(memory, loaded.geometry);
    const std::filesystem::path again_file = folder.write("again.json", json);
    // A second, fresh memory makes sure that the values compared below come from the written file
    // and not from the first load.
    gui::Memory again_memory;
    const window::LoadedState again = window::load_state(again_file, again_memory);
    if (!again.restored) return "a written state does not load";
    if (again.geometry != loaded.geometry) return "a written state loads another geometry";
    if (again_memory.persisted_json() != memory.persisted_json()) {
        return "a written state loads other values";
    }
    // Equal values must also write the same text, byte for byte.
    if (window::state_json(again_memory, again.geometry) != json) return "writing is not stable";
    return {};
}

}  // namespace fuzz_properties
