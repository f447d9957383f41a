#pragma once
// Texts of libxcb's connection failures, shared by the child window and its
// keyboard.
#include <string>

namespace vidid::detail {

// The text of xcb_connection_has_error's code.
std::string connection_error_text(int code);

}  // namespace vidid::detail
