// Shared pieces of the browser and dialog tests: bank folders of real patch files, the folder of the
// dialog layouts, and pictures of what the X server shows of a window.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/appkit/window.h"

namespace edtest {

// A patch file's text: name, colour name (none for the default colour), version and one pair.
std::string patchText(const std::string& name, const char* color = nullptr);
// A new folder holding the patch files of the given slots (0..127) with those texts, and a readme when
// one is given.
std::string makeBankFolder(const std::string& name, const std::vector<std::pair<int, std::string>>& slots,
                           const char* readme = nullptr);
// The layouts shipped in the editor's resources.
std::string dialogLayoutFolder();
// The font configuration shipped in the editor's resources.
std::string shippedFontConfig();
// Writes what the server shows of the window as name under the test root, and also under
// $VX_EDITOR_SHOTS when that is set; false when nothing could be grabbed.
bool saveWindowShot(vx::Window* window, const std::string& name);

}  // namespace edtest
