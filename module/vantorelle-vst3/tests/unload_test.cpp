// A host may unload the module as soon as it released every object: Ardour's
// scanner does, right after indexing the bundle. The composition's thread
// pool keeps its workers past the last instance, in a library that only the
// module loads, so unloading the module would unload that library under
// running workers: the module is marked never to be unloaded.
#include <gtest/gtest.h>

#include <string>

#include "module_fixture.hpp"
#include "temp_testing/program.hpp"

namespace module_test {
namespace {

TEST(ModuleFile, StaysLoadedWhenTheHostUnloadsIt) {
    const auto run = temp_testing::run_program({"readelf", "-d", kModule.string()});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Flags: NODELETE"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace module_test
