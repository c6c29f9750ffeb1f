// Every test process runs in a fresh, private folder: HOME, XDG_CONFIG_HOME and TMPDIR point into it
// (set by the shared test main before any test runs), so no test touches the user's own files.
#pragma once

#include <string>
#include <vector>

namespace vxtest {

// Makes the fresh folder and points HOME, XDG_CONFIG_HOME and TMPDIR into it; the shared test main and
// the fuzz targets call it before anything else. tearDownTestRoot removes it (kept when
// VX_KEEP_TEST_ROOT is set).
void setUpTestRoot();
void tearDownTestRoot();

// The fresh folder of this test process (HOME is "<root>/home").
const std::string& testRoot();

// A new empty folder below the test root; the name is made unique.
std::string makeTempDir(const std::string& name);

// Writes bytes to a file, creating or replacing it.
void writeFile(const std::string& path, const std::string& bytes);

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

// The names in a folder, every entry but "." and "..", sorted; empty when the folder cannot be read.
std::vector<std::string> folderEntries(const std::string& path);

}  // namespace vxtest
