#pragma once
// The generated images of the panel hardware, kept in the context's
// temporary memory as shared prints.
#include <memory>
#include <utility>

#include "gui/context.hpp"
#include "vidid/primitives/print.hpp"
#include "vidid_studio/components/instrument/texture.hpp"

namespace vidid_studio::detail {

template <class Generate>
std::shared_ptr<const vidid::Print> cached_print(gui::Context& ctx, const char* name,
                                                 std::uint8_t kind, Generate&& generate) {
    using Handle = std::shared_ptr<const vidid::Print>;
    const gui::Id key = hardware_key(name, kind);
    if (auto cached = ctx.memory().get_temp<Handle>(key)) return std::move(*cached);
    Handle print = std::make_shared<const vidid::Print>(
        vidid::new_print(kMaterialPrintName, key.value(), std::forward<Generate>(generate)()));
    ctx.memory().insert_temp(key, print);
    return print;
}

}  // namespace vidid_studio::detail
