/*
 * Passes once the library's umbrella header compiles and the test binary runs.
 */
#include <gtest/gtest.h>

#include "fret/fret.hpp"

TEST(FretSmoke, Builds) { SUCCEED(); }
