#pragma once
// Where a test program finds its fixtures and where it may leave files.
// The paths live in one small source generated per test program
// (<program>_paths.cpp in its build folder), so that the compile lines of the
// test sources hold no absolute path and a clone in another folder reuses
// their compiled objects.

namespace tess_test {
const char* dataDir();    // the suite's data/ folder (absolute)
const char* binaryDir();  // the top of the build tree (absolute)
const char* sourceDir();  // the top of the source tree (absolute)
}  // namespace tess_test

#define TESS_TEST_DATA (::tess_test::dataDir())
#define TESS_BINARY_DIR (::tess_test::binaryDir())
#define TESS_SOURCE_DIR (::tess_test::sourceDir())
