// The option and save dialogs' rules on plain values, apart from their controls: how the stored settings
// are shown and written back, the working copy of the controller map with its update rule, controller
// map files, folder paths that must fit their slots, and the save request with its name clean-up.
#pragma once

#include <string>

#include "tonekit/sound.h"

class CVexanotron;

namespace vxoption {

constexpr int kZoomItems = 18;  // 80 %, 90 %, ..., 250 %
constexpr int kDefaultScale = 150;
constexpr int kDefaultPanelColor = int(0x803C2828u);
constexpr int kDefaultTextColor = int(0x80C8C8C8u);
constexpr unsigned kBuiltInColorFlag = 0x80000000u;  // top bit: the panel uses its built-in colour
constexpr int kBankFolderSize = 1024;    // a bank folder's working copy, as long as the library's own slot
constexpr int kLineSize = 1024;          // a controller map file's line, with its NUL
constexpr int kControllerTextSize = 32;  // the update field's text that is read

// "coordinatesscale" to the zoom item and back.
int zoomItemForScale(int scale);
int scaleForZoomItem(int item);

// "#rrggbb" of a colour setting's low three bytes (out: 8 bytes).
void colorText(int setting, char* out);
// A colour typed as "#" and six hexadecimal digits (any case) as 0x00BBGGRR; false for any other text.
bool parseColorText(const char* text, unsigned* color);
// The setting for a parsed colour: the colour itself when custom, else marked as built-in.
int colorSetting(unsigned color, bool custom);

// The tune read-outs "%d Cents" and "A4=%.3fHz" (each at least 32 bytes).
void masterTuneTexts(int cents, char* centText, char* a4Text);

// True when a folder path fits a slot of size bytes with its NUL; otherwise shows why, naming the kind
// of folder, and the caller keeps what it had.
bool folderFits(const char* path, int size, const char* what);

// Where a folder chooser opens for start (out: kBankFolderSize bytes): its deepest existing folder, cut
// at its last "/" step by step; "/" when no such folder is left; empty for an empty start.
void folderChooserStart(const char* start, char* out);

// The dialog's working copy of the controller map: entry c is the parameter id controller c moves, or -1.
// Rows are the rows of g_midiAssignParams.
class CControllerMap {
 public:
  static constexpr int kControllers = 128;

  void setMap(const int* map);
  int* map() { return m_map; }
  int entry(int controller) const { return m_map[controller]; }
  const int* entryData() const { return m_map; }
  // False for a parameter that never takes a controller.
  static bool rowTakesController(int row);
  // "%d" of the lowest controller that moves the row's parameter, or "-".
  std::string controllerText(int row) const;
  // The row of a parameter id, -1 when no row has it.
  static int rowOfParam(int paramId);
  // Applies the text typed for a row: "-" clears the row's controllers; a leading number (below 1 taken
  // as 0, above 127 as 127) becomes the row's one controller and is taken from any other parameter;
  // anything else changes nothing. True when the map was changed.
  bool update(int row, const char* text);

 private:
  int m_map[kControllers];
};

// The first line of a controller map file that is neither empty nor a "#" comment, at most
// kLineSize - 1 bytes, with its line end removed; false when the file cannot be read or has none.
bool readControllerMapLine(const char* path, char* line);
// Parses that line into map (the engine shows its own box for a line of too few numbers); false, map
// untouched, on any failure.
bool loadControllerMapFile(CVexanotron* engine, const char* path, int* map);
// Writes the map as one line and a newline; false when the file cannot be written.
bool saveControllerMapFile(CVexanotron* engine, const char* path, int* map);

// A sound name fit for a patch file: control characters become spaces and the text is cut at a
// character boundary to at most 31 bytes. out: kSoundNameSize bytes.
void cleanSoundName(const char* name, char* out);

// The save request from the dialog's choices (bank and slot items, -1 for none; colour item 0 for
// "default", k for row k - 1 of g_defineColors). False, after the message box, when bank or slot is
// missing; the request is then untouched.
bool fillWriteRequest(int bankItem, int slotItem, int colorItem, const char* name,
                      tagWriteProgramInfo* request);

extern const char* const kWriteErrorText;

}  // namespace vxoption
