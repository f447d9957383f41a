#pragma once
// A small read-only pill with a short text in a tone colour.
#include <cstdint>
#include <string_view>

#include "gui/response.hpp"
#include "gui/ui.hpp"

namespace vidid {

struct BadgeOptions {
    std::string_view text;
    // 0 neutral, 1 info, 2 success, 3 warning, 4 error.
    std::uint8_t tone = 0;
};

// The badge at the ui's cursor (hover sense only).
gui::Response badge(gui::Ui& ui, const BadgeOptions& options);

}  // namespace vidid
