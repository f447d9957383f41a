/*
 * Reads the first program list of a plug-in into preset entries. The unit interface is looked up
 * on the controller and then the component, and is held until reading ends. A plug-in without that
 * interface or without a list gives an empty result, not an error.
 */
#include "base/text.hpp"
#include "vst3/text/fill.hpp"
#include "vst3_host/bundle/registry.hpp"

namespace vst3_host {

using namespace vst3;

// The controller is asked first, and either pointer may be null. The caller must release the
// interface returned.
IUnitInfo* query_unit_info(IComponent* component, IEditController* controller) {
    for (FUnknown* object :
         {static_cast<FUnknown*>(controller), static_cast<FUnknown*>(component)}) {
        void* out = nullptr;
        if (object != nullptr && object->queryInterface(IUnitInfo::iid.data(), &out) == kResultOk &&
            out != nullptr) {
            return static_cast<IUnitInfo*>(out);
        }
    }
    return nullptr;
}

std::expected<std::vector<PresetEntry>, HostError> read_program_list(IComponent* component,
                                                                     IEditController* controller,
                                                                     std::uint64_t limit) {
    IUnitInfo* units = query_unit_info(component, controller);
    if (units == nullptr) {
        return std::vector<PresetEntry>{};
    }
    // Releases the interface on every way out, exceptions included.
    struct Release {
        IUnitInfo* units;
        ~Release() { units->release(); }
    } const release{units};

    ProgramListInfo list{};
    if (units->getProgramListCount() < 1 || units->getProgramListInfo(0, &list) != kResultOk) {
        return std::vector<PresetEntry>{};
    }
    // Checked before any name is read, so a huge count costs no loop. A count equal to the limit
    // passes; a zero or negative one skips the loop.
    if (list.programCount > 0 && static_cast<std::uint64_t>(list.programCount) > limit) {
        return std::unexpected(HostError::unsupported_program_count(list.programCount));
    }
    std::vector<PresetEntry> entries;
    for (int32 i = 0; i < list.programCount; ++i) {
        String128 name{};
        if (units->getProgramName(list.id, i, name) != kResultOk) {
            // A program without a name is left out, but later ones keep their own index: if 1
            // fails out of 0 to 2, the entries have indexes 0 and 2.
            continue;
        }
        String128 category{};
        PresetEntry entry;
        entry.name = decode_text(name);
        if (units->getProgramInfo(list.id, i, "Category", category) == kResultOk) {
            entry.category = decode_text(category);
        }
        entry.index = static_cast<std::uint64_t>(i);
        entry.list_id = list.id;
        entry.user = base::equals_ignoring_ascii_case(entry.category, "User");
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace vst3_host
