#pragma once
// Runs a check once per pixel level this processor has, through the test-only
// level switch, and reports which levels ran.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dovavu_zir/surface/buffer.hpp"

namespace dovavu_zir::testing {

template <class Body>
void for_each_level(Body&& body) {
    std::string ran;
    for (const PixelLevel level : available_pixel_levels()) {
        const ForcedPixelLevel forced(level);
        const PixelLevel chosen = select_pixel_level();
        SCOPED_TRACE(std::string("pixel level ") + std::string(to_string(chosen)));
        body(chosen);
        if (!ran.empty()) ran += ", ";
        ran += to_string(chosen);
    }
    ::testing::Test::RecordProperty("pixel_levels", ran);
    std::printf("[   levels ] %s\n", ran.c_str());
}

}  // namespace dovavu_zir::testing
