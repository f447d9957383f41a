#pragma once
// Golden values for deterministic outputs (plans, scores, rendered audio).
//
// A golden lives in a text file beside the test that checks it. The test
// compares; it never rewrites the file by itself. Running the suite with
// VANTORELLE_GOLDEN=1 (for example `VANTORELLE_GOLDEN=1 make test`) writes the
// current values instead: that is the one way a golden changes, on purpose,
// and the change is then reviewed in the commit like any other.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace golden {

// True when this run regenerates goldens (VANTORELLE_GOLDEN=1).
bool regenerating();

// Why this run may not regenerate goldens: CI=true with VANTORELLE_GOLDEN=1
// gives "golden files are not rewritten under CI" (a build that could rewrite
// its goldens would check nothing); empty otherwise. Every golden check fails
// with this text before comparing or writing anything.
std::string refusal();

// Path of a golden file under the source tree: `relative` is taken from the
// repository root, e.g. "c/synth-core/tests/golden/piano.txt".
std::string source_path(std::string_view relative);

// Checks `actual` against the golden file at `relative` (from the repository
// root). Under VANTORELLE_GOLDEN=1 the file is replaced by `actual` (written to
// a temporary file and renamed) and the check passes; under CI=true as well
// the check fails with `refusal()`.
::testing::AssertionResult matches(std::string_view relative, std::string_view actual);

}  // namespace golden

// EXPECT_GOLDEN("c/x-core/tests/golden/name.txt", text)
#define EXPECT_GOLDEN(relative, actual) EXPECT_TRUE(::golden::matches((relative), (actual)))
