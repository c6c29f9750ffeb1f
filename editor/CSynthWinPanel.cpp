// CSynthWin's panel construction: the panel has no layout file, so every section is a table here, one
// row per widget in add order, in unscaled panel units (466 x 340) from the panel's top-left corner. The
// collection scales each widget by the zoom as it is added. Rows add in table order because the hit test
// takes the first widget added; an LED group's button is tied to its LEDs once the section is in.
#include <span>
#include <vector>

#include "editor/C3DFrame.h"
#include "editor/CLCD.h"
#include "editor/CLED.h"
#include "editor/CLEDMatrix.h"
#include "editor/CLabel.h"
#include "editor/CLine.h"
#include "editor/CPushButton.h"
#include "editor/CRoteryV.h"
#include "editor/CSpin.h"
#include "editor/CSynthWin.h"
#include "editor/CToggleButton.h"
#include "tonekit/patch/CSoundData.h"
#include "tonekit/util/vxutil.h"
#include "tonekit/vxg.h"

namespace {

// Builds the whole panel from constant tables. constructPanel reads the zoom and colours, restarts
// the widget collection, adds the titles and voice lamps, then calls the section builders, which
// pass their tables to addSection. That function creates one widget per row and hands it to the
// collection, linking spins to LCDs as it goes and buttons to LED groups at the end. Row order
// therefore matters: an LCD must precede its spin. Widgets start at placeholder values, and
// drawSoundParams later sets them from a sound, finding each by 1000 plus the parameter number.
constexpr unsigned kDefaultPanelColour = 0x87C8C8, kDefaultTextColour = 0x3C3C3C;
// Handed by constructPanel to the sections that contain toggles; the others get zeros, which no
// widget of theirs reads.
constexpr unsigned kToggleOff = 0xC8C8C8, kToggleOn = 0x78FFFF, kToggleCaption = 0x000000;
constexpr int kLEDSize = 8, kKnobSize = 16;
// In 0x00BBGGRR order this is a dark red, used for the write button so that it stands apart from
// the near-black knob colour.
constexpr unsigned kWriteFace = 0x1E1E5A;
constexpr int kRed = 0, kGreen = 1;

// Each kind has its own case in addSection; a new kind needs one there too, or its rows add
// nothing to the panel.
enum tagRowKind { kTitle, kLabel, kLine, kFrame, kKnob, kLED, kButton, kToggle, kLCD, kSpin };
enum tagRowList { kNoList, kListCtrlSource, kListCtrlAssign, kListEffect, kListDelay, kListChorus, kListLFO };

// One row type serves all widget kinds, so a row leaves the fields its kind does not use at their
// defaults. The first six members are filled by position in row(), so their order must stay as it
// is. Texts are kept as bare pointers; the tables use string literals, which live as long as the
// program.
struct tagLayoutRow {
  tagRowKind kind;
  int id, x, y, w, h;
  const char* text = nullptr;
  int labelDx = 0, labelDy = 0, labelW = 0, labelH = 0;  // caption or picture of knobs, LEDs, spins
  int image = 0;                                         // LED picture id
  int data = 0, lamp = kRed, on = 0, hitChars = 0;       // LED (on also for toggles)
  // ledFirst 0 means the button has no group, so 0 cannot serve as the id of a group's first LED.
  int ledFirst = 0, ledLast = 0, pairToggle = 0;         // button's LED group
  // Because 0 selects the knob colour, a pure black face cannot be asked for here.
  unsigned face = 0;                                     // button face when not the knob colour
  int max = 127;                                         // knob range 0..max
  int click = 0, display = 0, rows = 1;                  // LCD
  tagRowList list = kNoList;
  int min = 0, value = 0;  // LCD number range min..max with its initial value; spin's own range
  // A non-null format is also what makes addSection give an LCD its numeric range; without it min,
  // max and value of an LCD row are ignored.
  const char* format = nullptr;
  // 0 means the spin keeps its own number and takes min, max and value from its row.
  int lcd = 0;  // the LCD a spin steps
};

// Common start of the other row helpers. Being constexpr, they let the tables be written as calls
// that set just the fields a widget needs.
constexpr tagLayoutRow row(tagRowKind kind, int id, int x, int y, int w, int h, const char* text = nullptr) {
  tagLayoutRow r{kind, id, x, y, w, h};
  r.text = text;
  return r;
}
// A widget with a caption rectangle at (dx, dy) of height lh (width 0: the text runs on).
constexpr tagLayoutRow captioned(tagRowKind kind, int id, int x, int y, int w, int h, const char* text,
                                 int dx, int dy, int lh) {
  tagLayoutRow r = row(kind, id, x, y, w, h, text);
  r.labelDx = dx;
  r.labelDy = dy;
  r.labelH = lh;
  return r;
}

constexpr tagLayoutRow title(int x, int y, int w, int h, const char* text) {
  return row(kTitle, 0, x, y, w, h, text);
}
constexpr tagLayoutRow label(int x, int y, int w, int h, const char* text) {
  return row(kLabel, 0, x, y, w, h, text);
}
// w 0 is a vertical line, h 0 a horizontal one.
constexpr tagLayoutRow line(int x, int y, int w, int h) {
  return row(kLine, 0, x, y, w, h);
}
constexpr tagLayoutRow frame(int x, int y, int w, int h) {
  return row(kFrame, 0, x, y, w, h);
}
// A square knob of side s.
constexpr tagLayoutRow knob(int id, int x, int y, int s, const char* text, int dx, int dy, int lh,
                            int max = 127) {
  tagLayoutRow r = captioned(kKnob, id, x, y, s, s, text, dx, dy, lh);
  r.max = max;
  return r;
}
// A square LED of side s; hitChars widens its hit area by that many characters of caption height.
constexpr tagLayoutRow led(int id, int x, int y, int s, int data, int lamp, const char* text, int dx, int dy,
                           int lh, int on = 0, int hitChars = 0) {
  tagLayoutRow r = captioned(kLED, id, x, y, s, s, text, dx, dy, lh);
  r.data = data;
  r.lamp = lamp;
  r.on = on;
  r.hitChars = hitChars;
  return r;
}
// An LED without caption, hit on its lamp (the hit area reaches down to the label's bottom); with side 0
// the invisible off member of a pair toggle.
constexpr tagLayoutRow bareLed(int id, int x, int y, int s, int data, int lamp, int on = 0) {
  return led(id, x, y, s, data, lamp, nullptr, 0, 0, s, on);
}
// A red 8 x 8 LED with an 8 x 8 wave picture to its right.
constexpr tagLayoutRow waveLed(int id, int x, int y, int data, int image, int on = 0) {
  // The picture starts 10 units right of the lamp's left edge: 8 for the lamp and a gap of 2.
  tagLayoutRow r = led(id, x, y, 8, data, kRed, nullptr, 10, 0, 8, on);
  r.labelW = 8;
  r.image = image;
  return r;
}
// A push button stepping the LEDs first..last when first is non-zero; a 0 x 0 one cannot be clicked.
constexpr tagLayoutRow button(int id, int x, int y, int w, int h, const char* text, int first = 0,
                              int last = 0, int pairToggle = 0, unsigned face = 0) {
  tagLayoutRow r = row(kButton, id, x, y, w, h, text);
  r.ledFirst = first;
  r.ledLast = last;
  r.pairToggle = pairToggle;
  r.face = face;
  return r;
}
constexpr tagLayoutRow pairButton(int id, int x, int y, int w, int h, const char* text, int first) {
  // The pair must have consecutive ids, the off member first. For the ring button, first 23 gives
  // LEDs 23 and 24: 23 is the invisible one with data 0, and 24 the visible lamp with data 1.
  return button(id, x, y, w, h, text, first, first + 1, 1);
}
// An on/off toggle, initially on.
constexpr tagLayoutRow toggle(int id, int x, int y, int w, int h, const char* text) {
  tagLayoutRow r = row(kToggle, id, x, y, w, h, text);
  r.on = 1;
  return r;
}
constexpr tagLayoutRow lcd(int id, int x, int y, int w, int h, const char* text, int click, int display) {
  tagLayoutRow r = row(kLCD, id, x, y, w, h, text);
  r.click = click;
  r.display = display;
  return r;
}
constexpr tagLayoutRow lcdText(int id, int x, int y, int w, int h, const char* text) {
  // Text displays report a click instead of changing a value themselves, so their content has to
  // be set from outside.
  return lcd(id, x, y, w, h, text, CLCD::kClickReport, CLCD::kShowText);
}
constexpr tagLayoutRow lcdNumber(int id, int x, int y, int w, int h, const char* text, int min, int max,
                                 int value, const char* format) {
  // The text is a placeholder; the range and the format for the value go to the LCD separately,
  // through setNumericRange in addSection.
  tagLayoutRow r = lcd(id, x, y, w, h, text, CLCD::kClickSlider, CLCD::kShowNumber);
  r.min = min;
  r.max = max;
  r.value = value;
  r.format = format;
  return r;
}
// A list read-out with its popup of rows entries per column; the LFO list shows pictures.
constexpr tagLayoutRow lcdList(int id, int x, int y, int w, int h, const char* text, tagRowList list,
                               int rows) {
  tagLayoutRow r = lcd(id, x, y, w, h, text, CLCD::kClickList,
                       list == kListLFO ? CLCD::kShowImageList : CLCD::kShowTextList);
  r.list = list;
  r.rows = rows;
  return r;
}
// A spin stepping an LCD.
constexpr tagLayoutRow spin(int id, int x, int y, int w, int h, const char* text, int dx, int dy, int lh,
                            int lcdId) {
  tagLayoutRow r = captioned(kSpin, id, x, y, w, h, text, dx, dy, lh);
  r.lcd = lcdId;
  return r;
}
// A spin keeping a number of its own, without caption.
constexpr tagLayoutRow ownSpin(int id, int x, int y, int w, int h, int min, int max, int value) {
  tagLayoutRow r = row(kSpin, id, x, y, w, h);
  r.min = min;
  r.max = max;
  r.value = value;
  return r;
}

// An LED's data, not its place in the group, tells which value it stands for: LEDs 6 to 9 carry 0,
// 3, 1 and 2, laid out by picture. The 0 x 0 buttons 1096 and 1097 still matter, since
// drawSoundParams addresses controls as 1000 plus a parameter number and the LEDs have ids far
// below that. LEDs 17, 19, 29 and 30 belong to no button group, so stepping a button leaves them
// alone.
const tagLayoutRow g_panelVCO[] = {
    title(10, 22, 180, 12, " Oscillators "),
    line(10, 32, 0, 132),
    button(1000, 15, 45, 15, 15, "1", 6, 9),
    waveLed(6, 36, 43, 0, 147),
    waveLed(7, 36, 53, 3, 149),
    waveLed(8, 59, 43, 1, 151, 1),
    waveLed(9, 59, 53, 2, 150),
    knob(1076, 83, 42, 16, "det", 0, 16, 10),
    knob(1045, 104, 42, 16, "FM", 0, 16, 10),
    line(125, 39, 0, 30),
    knob(1095, 130, 45, 16, "sub", 0, -10, 10),
    button(1096, 0, 0, 0, 0, "sub", 70, 73),
    waveLed(70, 150, 43, 0, 147),
    waveLed(71, 150, 53, 1, 149),
    waveLed(72, 173, 43, 2, 151, 1),
    waveLed(73, 173, 53, 3, 150),
    button(1097, 0, 0, 0, 0, "suboct", 74, 75),
    led(74, 130, 63, 8, 0, kRed, "0oct", 9, 0, 9),
    led(75, 160, 63, 8, 1, kRed, "-1oct", 9, 0, 9),
    line(10, 74, 180, 0),
    button(1001, 15, 80, 15, 15, "2", 11, 14),
    waveLed(11, 36, 78, 3, 149),
    waveLed(12, 36, 88, 1, 151, 1),
    waveLed(13, 59, 78, 2, 150),
    waveLed(14, 59, 88, 4, 152),
    pairButton(1007, 82, 85, 30, 15, "ring", 23),
    bareLed(23, 0, 0, 0, 0, kRed),
    bareLed(24, 93, 76, 8, 1, kGreen, 1),
    pairButton(1006, 115, 85, 30, 15, "sync", 26),
    bareLed(26, 0, 0, 0, 0, kRed),
    bareLed(27, 126, 76, 8, 1, kGreen, 1),
    knob(1002, 69, 105, 16, "pitch", 18, 8, 9),
    bareLed(17, 59, 103, 8, 0, kRed),
    knob(1003, 111, 105, 16, "fine", 18, 8, 9),
    bareLed(19, 101, 103, 8, 0, kRed),
    line(10, 123, 138, 0),
    pairButton(1010, 25, 128, 30, 15, "m.env", 50),
    bareLed(50, 0, 0, 0, 0, kRed),
    bareLed(51, 14, 131, 8, 1, kGreen, 1),
    knob(1012, 62, 128, 16, "A", 17, 10, 10),
    knob(1013, 88, 128, 16, "D", 17, 10, 10),
    knob(1011, 114, 128, 16, "amt", 17, 10, 10),
    button(1071, 20, 147, 30, 15, "dest.", 52, 54),
    led(52, 55, 151, 8, 0, kRed, "osc2", 10, 0, 10, 1),
    led(53, 90, 151, 8, 1, kRed, "FM", 10, 0, 10),
    led(54, 119, 151, 8, 2, kRed, "p/w", 10, 0, 10),
    pairButton(1004, 25, 102, 30, 15, "track", 20),
    bareLed(20, 0, 0, 0, 0, kRed),
    bareLed(21, 14, 105, 8, 1, kGreen, 1),
    line(148, 74, 0, 90),
    lcdNumber(1009, 152, 78, 25, 14, "00", -24, 24, 0, "%.2d"),
    spin(28, 178, 77, 8, 16, "key shift", -26, 18, 8, 1009),
    knob(1005, 153, 105, 16, "mix", 0, 17, 8),
    knob(1008, 175, 105, 16, "p/w", 0, 17, 8),
    knob(1091, 153, 139, 16, "phase", -2, 17, 8),
    bareLed(30, 158, 132, 6, 0, kGreen),
    knob(1072, 175, 139, 16, "tune", 0, 17, 9),
    bareLed(29, 180, 132, 6, 0, kRed),
};

// LFO 1's destination LEDs carry the shared captions and reach over them to the right; LFO 2's reach
// over them to the left. Where both reach, LFO 1's LED is hit, being added first.
const tagLayoutRow g_panelLFO[] = {
    title(10, 167, 180, 12, " LFO "),
    line(10, 177, 0, 70),
    toggle(1057, 15, 182, 15, 15, "1"),
    lcdList(1042, 34, 182, 18, 15, "down", kListLFO, 3),
    button(1041, 54, 182, 19, 14, "dst", 82, 88),
    led(82, 77, 180, 8, 1, kRed, " osc2", 10, 0, 10, 0, 3),
    led(83, 77, 190, 8, 2, kRed, "osc1,2", 10, 0, 10, 0, 3),
    led(84, 77, 200, 8, 3, kRed, "filter", 10, 0, 10, 0, 3),
    led(85, 77, 210, 8, 4, kRed, " amp", 10, 0, 10, 0, 3),
    led(86, 77, 220, 8, 5, kRed, " p/w", 10, 0, 10, 0, 3),
    led(87, 77, 230, 8, 6, kRed, "  FM", 10, 0, 10, 0, 3),
    led(88, 77, 240, 8, 7, kRed, " pan", 10, 0, 10, 0, 3),
    knob(1043, 14, 202, 16, "spd", 17, -1, 9),
    knob(1044, 56, 202, 16, "amt", -16, 8, 9),
    label(30, 219, 20, 11, "-sync-"),
    pairButton(1067, 14, 230, 28, 14, "tempo", 76),
    bareLed(76, 0, 0, 0, 0, kGreen),
    bareLed(77, 22, 220, 8, 1, kGreen, 1),
    pairButton(1068, 54, 230, 20, 14, "key", 79),
    bareLed(79, 0, 0, 0, 0, kGreen),
    bareLed(80, 62, 220, 8, 1, kGreen, 1),
    toggle(1058, 171, 182, 15, 15, "2"),
    lcdList(1047, 149, 182, 18, 15, "down", kListLFO, 3),
    knob(1048, 129, 202, 16, "spd", 17, -1, 9),
    knob(1049, 171, 202, 16, "amt", -16, 8, 9),
    label(145, 219, 20, 11, "-sync-"),
    pairButton(1069, 129, 230, 28, 14, "tempo", 102),
    bareLed(102, 0, 0, 0, 0, kGreen),
    bareLed(103, 137, 220, 8, 1, kGreen, 1),
    pairButton(1070, 169, 230, 20, 14, "key", 105),
    bareLed(105, 0, 0, 0, 0, kGreen),
    bareLed(106, 177, 220, 8, 1, kGreen, 1),
    button(1046, 128, 182, 19, 14, "dst", 108, 114),
    led(108, 118, 180, 8, 1, kRed, nullptr, 0, 0, 10, 0, -3),
    led(109, 118, 190, 8, 2, kRed, nullptr, 0, 0, 10, 0, -3),
    led(110, 118, 200, 8, 3, kRed, nullptr, 0, 0, 10, 0, -3),
    led(111, 118, 210, 8, 4, kRed, nullptr, 0, 0, 10, 0, -3),
    led(112, 118, 220, 8, 5, kRed, nullptr, 0, 0, 10, 0, -3),
    led(113, 118, 230, 8, 6, kRed, nullptr, 0, 0, 10, 0, -3),
    led(114, 118, 240, 8, 7, kRed, nullptr, 0, 0, 10, 0, -3),
};

// The three sides and the top line form a box around the section: 10 + 315 reaches the right line
// at 325, and 252 + 37 reaches the bottom line at 289. A change to one line needs the others moved
// with it. Each source row reads from left to right as source list, arrow, amount knob and
// destination list; the destination popup takes 20 entries per column against 7 for the sources.
const tagLayoutRow g_panelWheelAsign[] = {
    title(10, 252, 83, 12, " Wheel / MIDI"),
    line(10, 264, 0, 25),
    line(10, 252, 315, 0),
    line(10, 289, 315, 0),
    line(325, 252, 0, 37),
    lcdNumber(1040, 38, 267, 18, 16, "24", 0, 24, 12, "%.2d"),
    spin(91, 58, 267, 8, 18, "p.b", -41, 0, 9, 1040),
    label(13, 275, 20, 9, "range"),
    label(97, 256, 20, 10, "src1"),
    lcdList(1086, 120, 255, 77, 13, "", kListCtrlSource, 7),
    label(199, 256, 20, 10, "->"),
    knob(1050, 212, 255, 14, "", -10, -3, 9),
    lcdList(1087, 229, 255, 77, 13, "", kListCtrlAssign, 20),
    label(97, 273, 20, 10, "src2"),
    lcdList(1088, 120, 272, 77, 13, "", kListCtrlSource, 7),
    label(199, 273, 20, 10, "->"),
    knob(1051, 212, 272, 14, "", -10, -3, 9),
    lcdList(1089, 229, 272, 77, 13, "", kListCtrlAssign, 20),
};

// All the clickable ids here, 3, 5, 15, 94, 1252 and 1254, are also listed in isMidiLearnEndParts,
// so renumbering one means changing that list as well. Ids 3 and 5 are besides the values
// openBrowser uses to tell the program display from the bank display. Spin 1252 has no LCD and
// counts from 0 to 127 by itself.
const tagLayoutRow g_panelProgramArea[] = {
    frame(10, 295, 317, 39),
    knob(1254, 15, 300, 16, "vol ", 0, 17, 10),
    ownSpin(1252, 41, 299, 8, 18, 0, 127, 0),
    lcdText(3, 52, 299, 230, 16, " init "),
    lcdText(5, 52, 316, 230, 15, "00:"),
    button(94, 292, 298, 30, 15, "write", 0, 0, 0, kWriteFace),
    button(15, 292, 316, 30, 15, "opt"),
};

// Knobs stand 20 units apart, from 199 to 299, which leaves 4 units between bodies of 16. A longer
// caption would run into its neighbour's.
const tagLayoutRow g_panelVCA[] = {
    title(196, 22, 130, 12, " Amplifier "),      line(196, 32, 0, 33),
    knob(1025, 199, 37, 16, " A", 0, 17, 10),    knob(1026, 219, 37, 16, " D", 0, 17, 10),
    knob(1027, 239, 37, 16, " S", 0, 17, 10),    knob(1028, 259, 37, 16, " R", 0, 17, 10),
    knob(1029, 279, 37, 16, "gain", -2, 17, 10), knob(1030, 299, 37, 16, "vel", 1, 17, 10),
};

// No LED is lit at first, neither in the type group nor in the velocity pair, so the section shows
// no choice until a value is set. The type LEDs 60 to 64 stand for the values 0 to 4 in order.
const tagLayoutRow g_panelVCF[] = {
    title(196, 80, 130, 12, " Filter "),
    line(196, 90, 0, 62),
    knob(1015, 199, 95, 16, " A", 0, 17, 10),
    knob(1016, 219, 95, 16, " D", 0, 17, 10),
    knob(1017, 239, 95, 16, " S", 0, 17, 10),
    knob(1018, 259, 95, 16, " R", 0, 17, 10),
    knob(1021, 279, 95, 16, "amt", 0, 17, 10),
    knob(1019, 199, 125, 16, "frq", 0, 17, 10),
    knob(1020, 219, 125, 16, "res", 0, 17, 10),
    knob(1023, 239, 125, 16, "sat", 0, 17, 10),
    knob(1022, 259, 125, 16, "trk", 0, 17, 10),
    pairButton(1024, 278, 135, 17, 15, "vel", 65),
    bareLed(65, 0, 0, 0, 0, kGreen),
    bareLed(66, 281, 125, 8, 1, kGreen),
    button(1014, 299, 95, 26, 15, "type", 60, 64),
    led(60, 299, 113, 8, 0, kRed, "LP12", 10, 0, 10),
    led(61, 299, 123, 8, 1, kRed, "LP24", 10, 0, 10),
    led(62, 299, 133, 8, 2, kRed, "HP12", 10, 0, 10),
    led(63, 299, 143, 8, 3, kRed, "BP12", 10, 0, 10),
    led(64, 299, 153, 8, 4, kRed, "LPDL", 10, 0, 10),
};

// Type values start at 1 while range values start at 0, so the two LED groups cannot share one
// numbering. The beat knob stops at 18 because its value is an index: convertVal uses it directly
// to pick an entry of g_arpString, giving 19 steps. If the table changes length, the knob's
// maximum has to follow, or its last positions have no text.
const tagLayoutRow g_panelArp[] = {
    title(196, 167, 130, 12, " Arpeggiator "),
    line(196, 177, 0, 62),
    toggle(1059, 200, 182, 15, 15, "ON"),
    button(1031, 220, 182, 30, 15, "type", 32, 35),
    led(32, 220, 200, 8, 1, kRed, "updown", 10, 0, 10),
    led(33, 220, 210, 8, 2, kRed, "up", 10, 0, 10),
    led(34, 220, 220, 8, 3, kRed, "down", 10, 0, 10),
    led(35, 220, 230, 8, 4, kRed, "random", 10, 0, 10),
    button(1032, 267, 182, 30, 15, "range", 37, 40),
    led(37, 267, 200, 8, 0, kRed, "1oct", 10, 0, 10),
    led(38, 267, 210, 8, 1, kRed, "2oct", 10, 0, 10),
    led(39, 267, 220, 8, 2, kRed, "3oct", 10, 0, 10),
    led(40, 267, 230, 8, 3, kRed, "4oct", 10, 0, 10),
    knob(1033, 305, 182, 16, "beat", 0, 17, 10, 18),
    knob(1034, 305, 214, 16, "gate", 0, 17, 10),
};

// The ten effect types appear in a popup of five per column, hence two columns. Knobs here are 14
// units wide, and the section sizes passed by constructPanel are 0 because the table holds every
// size itself.
const tagLayoutRow g_panelEFXS[] = {
    title(332, 22, 120, 11, " Effect "),        line(332, 32, 0, 25),
    toggle(1077, 337, 38, 14, 14, "ON"),        lcdList(1078, 354, 39, 30, 13, "dist.1", kListEffect, 5),
    knob(1079, 387, 36, 14, "ctl1", 0, 15, 8),  knob(1080, 411, 36, 14, "ctl2", 0, 15, 8),
    knob(1081, 435, 36, 14, "level", 0, 15, 8),
};

// This section has knobs alone, 23 units apart, which is why its builder is passed zeros for the
// toggle colours.
const tagLayoutRow g_panelEqPan[] = {
    title(332, 61, 120, 11, " Equalizer / Pan "), line(332, 71, 0, 25),
    knob(1061, 338, 75, 14, "freq", -2, 15, 8),   knob(1062, 361, 75, 14, "level", -3, 15, 8),
    knob(1063, 384, 75, 14, " Q", 0, 15, 8),      knob(1060, 407, 75, 14, "tone", -1, 15, 8),
    knob(1090, 430, 75, 14, "L-R", 0, 15, 8),
};

// The time knob ends at 19, as convertVal uses its value unscaled as an index into g_delayString.
// The other knobs keep the full range of 0 to 127. At 13 units wide and 18 apart, five of them fit
// beside the toggle and the list.
const tagLayoutRow g_panelDelay[] = {
    title(332, 100, 120, 11, " Tempo Delay "),
    line(332, 110, 0, 25),
    toggle(1065, 337, 116, 14, 14, "ON"),
    lcdList(1082, 354, 117, 13, 13, "ST", kListDelay, 3),
    knob(1035, 370, 115, 13, "time", -2, 15, 8, 19),
    knob(1083, 388, 115, 13, "sprd", -1, 15, 8),
    knob(1036, 406, 115, 13, "fdbk", 0, 15, 8),
    knob(1098, 424, 115, 13, "tone", 0, 15, 8),
    knob(1037, 442, 115, 13, "d/w", 0, 15, 8),
};

// The toggle, the list and the knobs stand at the same x positions as in the delay section, so the
// two sections line up in columns; moving one control sideways breaks that alignment.
const tagLayoutRow g_panelChorus[] = {
    title(332, 139, 120, 11, " Chorus / Flanger "), line(332, 149, 0, 25),
    toggle(1066, 337, 154, 14, 14, "ON"),           lcdList(1064, 354, 156, 13, 13, "x2", kListChorus, 3),
    knob(1052, 370, 153, 13, "time", 0, 14, 8),     knob(1053, 388, 153, 13, "deph", 0, 14, 8),
    knob(1054, 406, 153, 13, "rate", 0, 14, 8),     knob(1055, 424, 153, 13, "fdbk", 0, 14, 8),
    knob(1056, 442, 153, 13, "levl", 0, 14, 8),
};

// Button 1038 has no area and serves as the parameter's control for the three mode LEDs. Poly goes
// up to 32, which matches the 16 x 2 voice lamps; a higher limit would leave voices without a
// lamp. The pitch knob runs from 0 to 48 so that 24 is its centre, and convertVal shows 0 as -24
// and 48 as +24. Ids 93 and 1094 are also in isMidiLearnEndParts.
const tagLayoutRow g_panelPlayMode[] = {
    title(332, 178, 120, 12, " Voice "),
    line(332, 188, 0, 95),
    button(1038, 0, 0, 0, 0, "mode", 201, 203),
    led(201, 335, 191, 8, 0, kRed, "poly", 10, 0, 10, 1),
    led(202, 335, 201, 8, 1, kRed, "mono", 10, 0, 10),
    led(203, 335, 211, 8, 2, kRed, "legato", 10, 0, 10),
    lcdNumber(1094, 402, 193, 18, 16, "16", 1, 32, 32, "%.2d"),
    spin(93, 422, 193, 8, 18, "poly", -22, 17, 9, 1094),
    line(332, 222, 120, 0),
    knob(1039, 391, 233, 16, "portamento ", 7, -10, 9),
    pairButton(1074, 421, 233, 30, 14, "auto", 97),
    bareLed(97, 0, 0, 0, 0, kRed),
    bareLed(98, 411, 237, 8, 1, kGreen, 1),
    line(387, 222, 0, 31),
    line(387, 253, 65, 0),
    pairButton(1073, 345, 232, 33, 14, "unison", 95),
    bareLed(95, 0, 0, 0, 0, kRed),
    bareLed(96, 335, 234, 8, 1, kGreen, 1),
    lcdNumber(1093, 337, 256, 12, 16, "00", 2, 8, 2, "%d"),
    spin(101, 351, 256, 8, 18, "num", -16, 18, 10, 1093),
    knob(1075, 365, 258, 15, "det ", 0, 16, 9),
    knob(1092, 386, 258, 15, "phase", 0, 16, 9),
    bareLed(90, 401, 258, 5, 0, kGreen),
    knob(1084, 412, 258, 15, "sprd", 0, 16, 9),
    knob(1085, 434, 258, 15, "pitch", 0, 16, 9, 48),
};

// The text and picture lists of the list read-outs; the LCDs keep pointers into them.
const int g_efxTypeVals[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
// Paired by position with g_efxTypeVals; the count is taken from the values, so a value added
// without a text would make the LCD read past the end of this array.
const char* const g_efxTypeText[] = {"a.d.1", "a.d.2", "d.d.", "deci.", "r.m.",
                                     "comp.", "ph.1",  "ph.2", "ph.3",  "ph.4"};
const int g_delayTypeVals[] = {0, 1, 2};
const char* const g_delayTypeText[] = {"ST", "X", "PP"};
// The stored value differs from the position: the third entry, x4, has value 4. Code that handles
// this control must use the value and not the row number.
const int g_ChorusKindVals[] = {1, 2, 4};  // no chorus kind 3
const char* const g_ChorusKindText[] = {"x1", "x2", "x4"};
// The order is that of the popup, not of the numbers. Each value pairs with the picture at the
// same place in g_LFObmps: value 5 comes third and has picture 147, value 2 comes fourth and has
// picture 150.
const int g_LFOvals[] = {0, 1, 5, 2, 3, 4};
const int g_LFObmps[] = {151, 149, 147, 150, 152, 153};

template <class T, int N>
constexpr int countOf(const T (&)[N]) {
  // The length comes from the array's type at compile time. A pointer does not match the
  // parameter, so passing one fails to compile instead of giving a wrong count.
  return N;
}

// Gives a list LCD its choices and the number of entries per popup column. The arrays are passed
// without a copy being made here, so each must outlive the panel, which the file-level tables do.
void setList(CLCD* lcd, tagRowList list, int rows) {
  // Stands in when the shared record does not exist, so the controller read-outs get an empty
  // list. It is static so that the reference, and whatever the LCD keeps from it, stays valid
  // after the return.
  static const tagMidiCtrlList kNone{};
  switch (list) {
    case kListCtrlSource:
    case kListCtrlAssign: {
      // The engine's controller lists, as the shared record holds them when the panel is built.
      const tagMidiCtrlList& l = !vxg                      ? kNone
                                 : list == kListCtrlSource ? vxg->midiCtrlSrcList
                                                           : vxg->midiCtrlAssignList;
      lcd->setValsAndTexts(l.values, l.texts, l.count, rows);
      break;
    }
    case kListEffect:
      lcd->setValsAndTexts(g_efxTypeVals, g_efxTypeText, countOf(g_efxTypeVals), rows);
      break;
    case kListDelay:
      lcd->setValsAndTexts(g_delayTypeVals, g_delayTypeText, countOf(g_delayTypeVals), rows);
      break;
    case kListChorus:
      lcd->setValsAndTexts(g_ChorusKindVals, g_ChorusKindText, countOf(g_ChorusKindVals), rows);
      break;
    case kListLFO:
      lcd->setValsAndBmp(g_LFOvals, g_LFObmps, countOf(g_LFOvals), rows);
      break;
    // Text and number LCDs come through here too, as addSection calls setList for every LCD row;
    // they need no list.
    case kNoList:
      break;
  }
}

// The face and caption colours a section's toggles get from its builder.
struct tagToggleColours {
  // The order follows the builders' parameters. The CToggleButton constructor wants the caption
  // colour first, so addSection passes the three in a different order.
  unsigned off, on, caption;
};

// Adds one section's rows in order, then ties each LED group's button to its LEDs.
void addSection(CGUICollection& gui, HWND hWnd, const unsigned* pal, std::span<const tagLayoutRow> rows,
                tagToggleColours toggles = {}) {
  unsigned panel = pal[CSynthWin::kColPanel], text = pal[CSynthWin::kColText];
  unsigned knobColour = pal[CSynthWin::kColKnob];
  // Buttons waiting for their LEDs. The row pointers refer to the static tables and the buttons
  // already belong to the collection, so nothing here has to be freed.
  std::vector<std::pair<CPushButton*, const tagLayoutRow*>> groups;
  for (const tagLayoutRow& r : rows) {
    switch (r.kind) {
      case kTitle:
        // A title swaps the two colours of a plain label: panel-coloured text on a strip of the
        // text colour.
        gui.add(new CLabel(hWnd, 0, r.x, r.y, r.w, r.h, r.text, text, panel, 0));
        break;
      case kLabel:
        gui.add(new CLabel(hWnd, 0, r.x, r.y, r.w, r.h, r.text, panel, text, 0));
        break;
      case kLine:
        gui.add(new CLine(hWnd, 0, r.x, r.y, r.w, r.h, text));
        break;
      case kFrame:
        gui.add(new C3DFrame(hWnd, 0, r.x, r.y, r.w, r.h, panel));
        break;
      case kKnob:
        // Every knob starts at 0 until a value is set; the row supplies just the upper end of the
        // range.
        gui.add(new CRoteryV(hWnd, r.id, r.x, r.y, r.w, r.h, r.max, 0, r.text, r.labelDx, r.labelDy, r.labelW,
                             r.labelH, panel, text, knobColour));
        break;
      case kLED:
        // The test is for non-zero and not for positive, because a negative count is valid: the
        // second LFO's LEDs use -3 to reach to the left. For 0 the argument is left out and the
        // LED's own default applies.
        if (r.hitChars)
          gui.add(new CLED(hWnd, r.id, r.data, r.x, r.y, r.w, r.h, r.lamp, r.on, r.text, r.image, r.labelDx,
                           r.labelDy, r.labelW, r.labelH, panel, text, r.hitChars));
        else
          gui.add(new CLED(hWnd, r.id, r.data, r.x, r.y, r.w, r.h, r.lamp, r.on, r.text, r.image, r.labelDx,
                           r.labelDy, r.labelW, r.labelH, panel, text));
        break;
      case kButton: {
        CPushButton* b = new CPushButton(hWnd, r.id, r.x, r.y, r.w, r.h, r.text, panel,
                                         pal[CSynthWin::kColButtonCaption], r.face ? r.face : knobColour);
        gui.add(b);
        // The LEDs cannot be tied yet: in the tables a button's row comes before the rows of its
        // LEDs, so they have not been created at this point.
        if (r.ledFirst) groups.push_back({b, &r});
        break;
      }
      case kToggle:
        gui.add(new CToggleButton(hWnd, r.id, r.x, r.y, r.w, r.h, r.on, r.text, panel, toggles.caption,
                                  toggles.off, toggles.on));
        break;
      case kLCD: {
        CLCD* lcd = new CLCD(hWnd, r.id, r.x, r.y, r.w, r.h, r.text, panel, pal[CSynthWin::kColGlow], r.click,
                             r.display);
        if (r.format) lcd->setNumericRange(r.min, r.max, r.value, r.format);
        setList(lcd, r.list, r.rows);
        gui.add(lcd);
        break;
      }
      case kSpin: {
        CSpin* s = new CSpin(hWnd, r.id, r.x, r.y, r.w, r.h, r.text, 1, r.labelDx, r.labelDy, r.labelW,
                             r.labelH, panel, text, knobColour);
        // The lookup finds widgets already added, so the LCD's row must come earlier, as 1009 does
        // before spin 28. With a wrong id or one of another widget kind, the cast gives null and
        // the spin is left without an LCD or a range.
        if (r.lcd)
          s->setLCD(dynamic_cast<CLCD*>(gui.getGui(r.lcd)));
        else
          s->setRange(r.min, r.max, r.value);
        gui.add(s);
        break;
      }
    }
  }
  // By now all LEDs of the section are in the collection. A group must therefore lie within the
  // same table as its button.
  for (auto& [b, r] : groups) b->setLEDGroup(r->ledFirst, r->ledLast, r->pairToggle);
}

unsigned colourSetting(const char* key, unsigned def) {
  // The default passes through int and back unchanged, as both colours are well below the sign
  // bit. A negative setting counts as unset, while 0 is accepted and gives black.
  int v = getIniInt(key, (int)def);
  return v < 0 ? def : (unsigned)v;
}

}  // namespace

int CSynthWin::readPanelZoom() {
  int zoom = getIniInt("coordinatesscale", kDefaultZoom);
  if (zoom <= 0) return kDefaultZoom;
  // A setting of 0 gives 150, 80 stays 80 and 5000 becomes 1000, so the sizes computed from it are
  // positive and bounded.
  return zoom > kMaxZoom ? kMaxZoom : zoom;
}

void CSynthWin::constructPanel(HWND hWnd) {
  // The zoom and palette must be set before the first widget is made: the collection gets the zoom
  // in init, and addSection reads its colours from m_colPalette. m_pEngine has to be set by the
  // caller, since it is passed on here as well.
  m_nZoom = readPanelZoom();
  m_colPalette[kColPanel] = colourSetting("panelcolor", kDefaultPanelColour);
  m_colPalette[kColText] = colourSetting("textcolor", kDefaultTextColour);
  m_colPalette[kColTitle] = 0x646464;
  m_colPalette[kColGlow] = 0xB9D200;
  m_colPalette[kColReleaseText] = 0xC8C8FF;
  m_colPalette[kColReleaseBack] = 0x000096;
  m_colPalette[kColKnob] = 0x1E1E1E;
  m_colPalette[kColButtonCaption] = 0xC8C8C8;
  // Multiplying before dividing keeps zooms that are not whole hundreds: 150 * 466 / 100 is 699,
  // where 150 / 100 first would give 466. Fractions are dropped, so 125 gives 582 and not 582.5.
  // At the largest zoom the panel is 4660 x 3400.
  m_nPanelWidth = m_nZoom * kPanelWidth / 100;
  m_nPanelHeight = m_nZoom * kPanelHeight / 100;
  // Must come before any add, because it removes the earlier widgets and sets the zoom that scales
  // the new ones.
  m_collection.init(hWnd, m_nPanelWidth, m_nPanelHeight, m_colPalette[kColPanel], m_nZoom, m_pEngine);
  m_collection.changedSliderType();

  unsigned panel = m_colPalette[kColPanel], title = m_colPalette[kColTitle];
  m_collection.add(new CLabel(hWnd, 0, 7, 6, 60, 15, " Vexano ", panel, title, 1));
  m_collection.add(new CLabel(hWnd, 0, 67, 10, 60, 10, "Virtual Analog ", panel, title, 2));
  m_collection.add(new CLabel(hWnd, 0, 300, 7, 130, 13, " v1.0  Audio Unit  Dec 2026",
                              m_colPalette[kColReleaseBack], m_colPalette[kColReleaseText], 0));
  // The voice lamps: voice i at column i % 16, row i / 16.
  m_collection.add(new CLEDMatrix(hWnd, 104, 332, 307, 128, 16, 16, 2, "", panel, title));
  // Left column top to bottom, then the middle and the right column.
  constructPanelVCO(hWnd, 10, 22, kLEDSize, kKnobSize, 0, 0, 0);
  // The coordinates repeat what the tables already contain; to move a section, its table has to be
  // edited, as changing these numbers has no effect.
  constructPanelLFO(hWnd, 10, 167, kLEDSize, kKnobSize, kToggleOff, kToggleOn, kToggleCaption);
  constructPanelWheelAsign(hWnd, 10, 252, 0, kKnobSize, 0, 0, 0);
  constructPanelProgramArea(hWnd, 14, 299, 0, kKnobSize, 0, 0, 0);
  constructPanelVCA(hWnd, 196, 22, 0, kKnobSize, 0, 0, 0);
  constructPanelVCF(hWnd, 196, 80, kLEDSize, kKnobSize, 0, 0, 0);
  constructPanelArp(hWnd, 196, 167, kLEDSize, kKnobSize, kToggleOff, kToggleOn, kToggleCaption);
  constructPanelEFXS(hWnd, 332, 22, 0, 0, kToggleOff, kToggleOn, kToggleCaption);
  constructPanelEqPan(hWnd, 332, 61, 0, 0, 0, 0, 0);
  constructPanelDelay(hWnd, 332, 100, 0, 0, kToggleOff, kToggleOn, kToggleCaption);
  constructPanelChorus(hWnd, 332, 139, 0, 0, kToggleOff, kToggleOn, kToggleCaption);
  constructPanelPlayMode(hWnd, 332, 178, kLEDSize, kKnobSize, 0, 0, 0);
}

// Each builder adds its section's table. The tables are written out with the absolute positions and
// sizes that the section's origin and the LED and knob sizes give, so only the toggle colours are read.
#define VX_SECTION_BUILDER(name, table)                                                        \
  void CSynthWin::name(HWND hWnd, int, int, int, int, unsigned toggleOff, unsigned toggleOn,   \
                       unsigned toggleCaption) {                                               \
    addSection(m_collection, hWnd, m_colPalette, table, {toggleOff, toggleOn, toggleCaption}); \
  }
// The builders differ only in name and table, so the macro generates them all, and the table's
// length is carried along by the span. A new section needs a table, a line here, a declaration in
// the class and a call in constructPanel.
VX_SECTION_BUILDER(constructPanelVCO, g_panelVCO)
VX_SECTION_BUILDER(constructPanelLFO, g_panelLFO)
VX_SECTION_BUILDER(constructPanelWheelAsign, g_panelWheelAsign)
VX_SECTION_BUILDER(constructPanelProgramArea, g_panelProgramArea)
VX_SECTION_BUILDER(constructPanelVCA, g_panelVCA)
VX_SECTION_BUILDER(constructPanelVCF, g_panelVCF)
VX_SECTION_BUILDER(constructPanelArp, g_panelArp)
VX_SECTION_BUILDER(constructPanelEFXS, g_panelEFXS)
VX_SECTION_BUILDER(constructPanelEqPan, g_panelEqPan)
VX_SECTION_BUILDER(constructPanelDelay, g_panelDelay)
VX_SECTION_BUILDER(constructPanelChorus, g_panelChorus)
VX_SECTION_BUILDER(constructPanelPlayMode, g_panelPlayMode)
#undef VX_SECTION_BUILDER

void CSynthWin::drawSoundParams(const CSoundData* sound) {
  // Without a sound the controls keep the values they have.
  if (!sound) return;
  for (int i = 0; i < sound->getParamsNum(); ++i) {
    int id = 0, value = 0;
    sound->enumParam(i, &id, &value);
    // Parameter 42 goes to control 1042, for example. This offset ties the table ids to the
    // sound's parameter numbers, so a control given another id would no longer follow its
    // parameter.
    m_collection.setValue(1000 + id, value);
  }
}
