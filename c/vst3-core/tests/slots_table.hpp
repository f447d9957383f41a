#pragma once
// Recording objects for every interface and, for each of their methods, a
// call through the raw method table with the argument types of the ABI.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vst3/vst3.hpp"

namespace vst3::slot_test {

struct SlotCall {
    int slot;
    std::string expected_log;     // method name and the arguments it received
    std::string expected_result;  // what the recording method returned
    // Calls the function stored at `at` (the table entry) on `self`; the
    // result as text.
    std::string (*call)(const char* at, void* self);
};

struct InterfaceSlots {
    std::string name;
    int slot_count;
    void* interface_pointer;
    std::shared_ptr<void> owner;
    const std::string* log;
    std::vector<SlotCall> methods;
};

std::vector<InterfaceSlots> all_interface_slots();

}  // namespace vst3::slot_test
