// Stored-text decoding, Edit_GetText's copy, and on a real display the edit field and push buttons.
#include "windowing/editctl.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/appkit/controls.h"
#include "tests/windowing/win_testkit.h"
#include "windowing/soundselectview.h"
#include "windowing/wingeom.h"

namespace {

using wintest::RecordingWindow;

// Checks stored text on its way into an edit field and out again. DecodeStoredText turns bytes of
// unknown encoding into UTF-8 or reports that none fits, GetEncodedString gives a pointer fit for
// display, and CopyTextOut copies into a buffer of limited size. The fixture's tests then use real
// controls on a popup, where Edit_SetText and Edit_GetText show the same decoding and cutting, and
// button clicks arrive in the popup's log. The two constants here hold the same word, six bytes
// against nine.
const char kShiftJisTest[] = "\x83\x65\x83\x58\x83\x67";  // "テスト" in CP932
const char kUtf8Test[] = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";

struct DecodeCase {
  const char* name;
  const char* text;
  TextEncoding encoding;
  const char* utf8;  // null: left alone
};

TEST(Text_Decode, TriesUtf8ThenShiftJisThenAscii) {
  // The order of the attempts decides the result: \xB1 after plain letters is a stray continuation
  // byte, so it fails as UTF-8 and is then taken as a one-byte CP932 kana, U+FF71, which is EF BD
  // B1 in UTF-8.
  const DecodeCase cases[] = {
      {"UTF-8 Japanese", kUtf8Test, TextEncoding::UTF8, kUtf8Test},
      {"UTF-8 accents", "Caf\xC3\xA9 Pad", TextEncoding::UTF8, "Caf\xC3\xA9 Pad"},
      {"CP932 Japanese", kShiftJisTest, TextEncoding::ShiftJIS, kUtf8Test},
      {"CP932 half-width kana", "Bass \xB1\xB2", TextEncoding::ShiftJIS, "Bass \xEF\xBD\xB1\xEF\xBD\xB2"},
      {"ASCII", "Init Sound 01", TextEncoding::UTF8, "Init Sound 01"},  // 7-bit text passes the first step
      {"invalid: no lead byte", "\xFF\xFE", TextEncoding::None, nullptr},
      {"invalid: lead byte cut off", "Pad \x81", TextEncoding::None, nullptr},
      {"invalid: 0x80", "\x80", TextEncoding::None, nullptr},
      {"empty", "", TextEncoding::UTF8, ""},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The marker tells a failed decode, which must leave the output alone, from the empty text,
    // which must clear it.
    std::string out = "untouched";
    EXPECT_EQ(DecodeStoredText(c.text, &out), c.encoding);
    EXPECT_EQ(out, c.utf8 ? c.utf8 : "untouched");
  }
  std::string out;
  EXPECT_EQ(DecodeStoredText(nullptr, &out), TextEncoding::None);
}

TEST(Text_EncodedString, GivesDisplayableUtf8) {
  const char empty[] = "";
  EXPECT_EQ(GetEncodedString(empty), empty);  // the same pointer
  const char plain[] = "Lead 2";
  // Compares addresses, not characters: text that needs no decoding comes back without a copy.
  EXPECT_EQ(GetEncodedString(plain), plain);
  EXPECT_STREQ(GetEncodedString(kShiftJisTest), kUtf8Test);
  EXPECT_STREQ(GetEncodedString("\xFF\xFF"), "not utf8");
  // Both results are held at once: with one shared buffer the second call would overwrite the
  // first result.
  const char* first = GetEncodedString(kShiftJisTest);
  const char* second = GetEncodedString("\xB1");  // the previous result stays readable for a while
  EXPECT_STREQ(first, kUtf8Test);
  EXPECT_STREQ(second, "\xEF\xBD\xB1");
}

struct CopyCase {
  const char* text;
  int size;
  int result;
  const char* buffer;  // what it holds afterwards
};

TEST(Text_CopyOut, CutsAtSizeMinusOneAndEndsWithNul) {
  const CopyCase cases[] = {
      {"0123456789abcdefghij", 8, 7, "0123456"},  // 20 bytes into 8
      {"0123456789abcdefghij", 20, 19, "0123456789abcdefghi"},
      {"0123456789abcdefghij", 21, 20, "0123456789abcdefghij"},
      {"0123456789abcdefghij", 100, 20, "0123456789abcdefghij"},
      {"0123456789abcdefghij", 1, 0, ""},
      {"0123456789abcdefghij", 0, 0, "#########"},  // size 0 writes nothing
      {"0123456789abcdefghij", -4, 0, "#########"},
      {"", 5, 0, ""},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.size);
    char buffer[32];
    memset(buffer, '#', sizeof buffer);
    // Ends the fill so that an untouched buffer reads as nine '#'. One case passes size 100 for
    // these 32 bytes, so the copy may write only the text and its NUL, not pad up to the size.
    buffer[9] = '\0';
    EXPECT_EQ(CopyTextOut(c.text, buffer, c.size), c.result);
    EXPECT_STREQ(buffer, c.buffer);
    // Index 9 holds the NUL set above, so only sizes below 9 can be checked: size 8 writes 0 to 7
    // and leaves 8.
    if (c.size > 0 && c.size < 9) {
      EXPECT_EQ(buffer[c.size], '#');  // nothing written past the size
    }
  }
  EXPECT_EQ(CopyTextOut("abc", nullptr, 8), 0);
}

class Edit_Controls : public wintest::GuiTest {
 protected:
  void SetUp() override {
    wintest::GuiTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it is checked
    // here before a window is created.
    if (IsSkipped() || HasFatalFailure()) return;
    m_popup = std::make_unique<RecordingWindow>();
    m_popup->create(nullptr, 100, 100, 500, 400, nullptr);
  }
  void TearDown() override {
    m_popup.reset();
    wintest::GuiTest::TearDown();
  }
  std::unique_ptr<RecordingWindow> m_popup;
};

TEST_F(Edit_Controls, TextGoesInDecodedAndComesOutAsUtf8) {
  HWND edit = CreateEdit(m_popup->hWnd, 0, 0, 0, 0, 126);
  ASSERT_NE(edit, nullptr);
  MoveWindowControl(edit, 10, 50, 400, 200, 0);
  char buffer[64];

  Edit_SetText(edit, "line one\nline two");
  EXPECT_EQ(Edit_GetText(edit, buffer, sizeof buffer), 17);
  EXPECT_STREQ(buffer, "line one\nline two");

  Edit_SetText(edit, kShiftJisTest);
  // Three characters of three UTF-8 bytes each, not the six bytes that went in.
  EXPECT_EQ(Edit_GetText(edit, buffer, sizeof buffer), 9);
  EXPECT_STREQ(buffer, kUtf8Test);

  Edit_SetText(edit, "\xFF\xFE\xFD");  // no decoding takes it: the field keeps its text
  EXPECT_EQ(Edit_GetText(edit, buffer, sizeof buffer), 9);
  EXPECT_STREQ(buffer, kUtf8Test);

  Edit_SetText(edit, "0123456789abcdefghij");
  EXPECT_EQ(Edit_GetText(edit, buffer, 8), 7);
  EXPECT_STREQ(buffer, "0123456");
  strcpy(buffer, "kept");
  EXPECT_EQ(Edit_GetText(edit, buffer, 0), 0);
  EXPECT_STREQ(buffer, "kept");
}

TEST_F(Edit_Controls, ReadOnlyAndHiddenFollowTheFlagsLowByte) {
  HWND edit = CreateEdit(m_popup->hWnd, 10, 10, 200, 100, 126);
  HWND button = CreateButton(m_popup->hWnd, 10, 200, 160, 30, "Update readme.txt", 127);
  auto* text = dynamic_cast<vx::TextControl*>(edit);
  auto* view = dynamic_cast<vx::View*>(button);
  ASSERT_TRUE(text && view);
  const struct {
    int flag;
    // Only the low byte counts: 0x100 has 0 there and reads as off, 0x1FF has 0xFF and reads as
    // on. The button is shown exactly where the field is read-only, so one column serves both
    // checks.
    bool readOnly;
  } flags[] = {{1, true}, {0, false}, {0x100, false}, {0x1FF, true}};
  for (auto f : flags) {
    Edit_SetReadOnly(edit, f.flag);
    EXPECT_EQ(text->isEditable(), !f.readOnly) << f.flag;
    EnableWindow(button, f.flag);
    EXPECT_EQ(view->isHidden(), !f.readOnly) << f.flag;  // disabling hides, enabling shows
  }
}

TEST_F(Edit_Controls, AClickedButtonSendsItsIdAsCommand) {
  HWND listInfo = CreateButton(m_popup->hWnd, 0, 0, 0, 0, "List/Info", 125);
  HWND update = CreateButton(m_popup->hWnd, 0, 0, 0, 0, "Update readme.txt", 127);
  MoveWindowControl(listInfo, 260, 5, 80, 30, 0);
  MoveWindowControl(update, 260, 60, 160, 30, 0);
  // Lets messages from creating and moving the buttons arrive before the log position is taken, so
  // that they are not counted with the clicks.
  settle();
  size_t from = m_popup->log.size();
  vx::synth::clickControl(dynamic_cast<vx::View*>(listInfo));
  vx::synth::clickControl(dynamic_cast<vx::View*>(update));
  auto got = m_popup->since(from, {WM_PAINT, WM_MOUSEMOVE});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, WM_COMMAND);
  EXPECT_EQ(LOWORD(got[0].wParam), 125u);
  EXPECT_EQ(got[0].lParam, 0u);
  EXPECT_EQ(got[0].hwnd, m_popup->hWnd);
  EXPECT_EQ(LOWORD(got[1].wParam), 127u);
}

}  // namespace
