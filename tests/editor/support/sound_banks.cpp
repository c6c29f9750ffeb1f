// Bank folders, layout folder and window pictures for the editor tests.
#include "tests/editor/support/sound_banks.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/appkit/eventsynth.h"
#include "tests/platform/support/pump.h"
#include "tests/support/test_env.h"

namespace edtest {

// "Bass" with "red" gives the lines Bass, color=red, ver=113 and 2,9. A null colour leaves its
// line out altogether, which differs from an empty name.
std::string patchText(const std::string& name, const char* color) {
  return name + "\n" + (color ? std::string("color=") + color + "\n" : "") + "ver=113\n2,9\n";
}

std::string makeBankFolder(const std::string& name, const std::vector<std::pair<int, std::string>>& slots,
                           const char* readme) {
  std::string folder = vxtest::makeTempDir(name);
  for (const auto& [slot, text] : slots) {
    char file[24];
    // Slots count from 0 but file names from 1: slot 0 is written as 001.vxp and slot 127 as
    // 128.vxp.
    std::snprintf(file, sizeof file, "/%03d.vxp", slot + 1);
    vxtest::writeFile(folder + file, text);
  }
  if (readme) vxtest::writeFile(folder + "/readme.txt", readme);
  return folder;
}

static std::string resourceFolder() {
  std::string here = __FILE__;  // tests/editor/support/sound_banks.cpp
  // Each round cuts one path component: the file name, support, editor, then tests, leaving the
  // folder that holds tests and resources. Moving this file to another depth means changing the
  // count, and the compiler must be given a path with a directory ahead of tests.
  for (int i = 0; i < 4; ++i) here = here.substr(0, here.rfind('/'));
  return here + "/resources";
}

std::string dialogLayoutFolder() {
  return resourceFolder() + "/ui";
}

std::string shippedFontConfig() {
  return resourceFolder() + "/fonts/vexano-fonts.conf";
}

bool saveWindowShot(vx::Window* window, const std::string& name) {
  // The ten rounds take at least 100 ms, and they run even for a null window, which is only
  // checked afterwards.
  for (int i = 0; i < 10; ++i) {  // GTK draws on its frame clock: give it a few frames
    vx::synth::syncWithServer();
    vxtest::pumpPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  GdkWindow* native = window ? gtk_widget_get_window(window->widget()) : nullptr;
  if (!native) return false;
  GdkPixbuf* pb =
      gdk_pixbuf_get_from_window(native, 0, 0, gdk_window_get_width(native), gdk_window_get_height(native));
  if (!pb) return false;
  bool ok = gdk_pixbuf_save(pb, (vxtest::testRoot() + "/" + name).c_str(), "png", nullptr, nullptr);
  // This second copy is a convenience: its failure is ignored, and the result tells only whether
  // the picture under the test root was saved.
  if (const char* dir = std::getenv("VX_EDITOR_SHOTS"))
    gdk_pixbuf_save(pb, (std::string(dir) + "/" + name).c_str(), "png", nullptr, nullptr);
  g_object_unref(pb);
  return ok;
}

}  // namespace edtest
