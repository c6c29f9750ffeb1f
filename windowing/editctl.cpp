// Buttons and edit controls over the platform's controls, and stored-text decoding. Fed by the sound
// browser (its List/Info and update buttons, the readme field and the names it draws).
#include "windowing/editctl.h"

#include <algorithm>
#include <cstring>

#include "platform/appkit/controls.h"
#include "platform/appkit/textcodec.h"
#include "windowing/soundselectview.h"

namespace {

// A valid text is copied byte for byte. Nothing is written before the check passes, so a refused
// text leaves out untouched for the next decoder.
bool decodeUTF8(const char* text, std::string* out) {
  if (!vx::isValidUTF8(text)) return false;
  *out = text;
  return true;
}

bool decodeShiftJIS(const char* text, std::string* out) { return vx::decodeCP932(text, out); }

// Seven-bit text already passes as UTF-8; the step stays last in the order stored texts are tried.
bool decodeASCII(const char* text, std::string* out) {
  // The cast matters where plain char is signed: byte 0x83 would read as -125, pass the comparison
  // and be taken for ASCII.
  for (const char* p = text; *p; ++p)
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  *out = text;
  return true;
}

struct tagTextDecoding {
  TextEncoding encoding;
  bool (*decode)(const char* text, std::string* out);
};

// The order decides ambiguous texts, since the first decoder that accepts wins. UTF-8 has to come
// before Shift-JIS: the bytes C3 A9 are one UTF-8 letter, yet also two valid half-width katakana
// in CP932.
const tagTextDecoding g_textDecodings[] = {
    {TextEncoding::UTF8, decodeUTF8},
    {TextEncoding::ShiftJIS, decodeShiftJIS},
    {TextEncoding::ASCII, decodeASCII},
};

// Null for a null handle as well as for a view that holds no text, so callers test only the
// result.
vx::TextControl* textOf(HWND edit) { return dynamic_cast<vx::TextControl*>(edit); }

}  // namespace

TextEncoding DecodeStoredText(const char* text, std::string* utf8) {
  if (!text) return TextEncoding::None;
  for (const tagTextDecoding& d : g_textDecodings)
    if (d.decode(text, utf8)) return d.encoding;
  return TextEncoding::None;
}

int CopyTextOut(const std::string& text, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // The guard above keeps size - 1 from going negative before the cast. With size 4, "hello" is
  // cut to "hel" and the NUL lands at index 3.
  size_t n = std::min(text.size(), size_t(size - 1));
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  // Measured again instead of returning n, because the string may contain a NUL: the result then
  // stops there, as a C reader of the buffer would.
  return int(strlen(buffer));
}

HWND CreateButton(HWND parent, int x, int y, int width, int height, const char* title, int id) {
  auto* parentView = dynamic_cast<vx::View*>(parent);
  if (!parentView) return nullptr;
  vx::Ref<vx::Button> button =
      vx::adopt(new vx::Button({double(x), double(y), double(width), double(height)}, title));
  // The tag carries the id: pushButton sends it back as the wParam of WM_COMMAND.
  button->setTag(id);
  // Under any other kind of parent the button is still created, but a click has no action.
  if (auto* owner = dynamic_cast<SoundSelectView*>(parentView))
    button->setAction([owner](vx::Button* sender) { owner->pushButton(sender); });  // the owner holds it
  parentView->addSubview(button.get());
  return button.get();
}

HWND CreateEdit(HWND parent, int x, int y, int width, int height, int) {
  auto* parentView = dynamic_cast<vx::View*>(parent);
  if (!parentView) return nullptr;
  vx::Ref<vx::TextView> edit = vx::adopt(new vx::TextView({double(x), double(y), double(width), double(height)}));
  parentView->addSubview(edit.get());
  return edit.get();
}

int Edit_GetText(HWND edit, char* buffer, int size) {
  vx::TextControl* text = textOf(edit);
  return text ? CopyTextOut(text->stringValue(), buffer, size) : 0;
}

void Edit_SetText(HWND edit, const char* text) {
  vx::TextControl* control = textOf(edit);
  std::string utf8;
  // Decoding goes into a local string first, so the control is touched only once a decoder has
  // accepted the text. A null text counts as None.
  if (control && DecodeStoredText(text, &utf8) != TextEncoding::None) control->setStringValue(utf8.c_str());
}

void Edit_SetReadOnly(HWND edit, int flag) {
  if (vx::TextControl* control = textOf(edit)) control->setEditable((flag & 0xFF) == 0);
}

void EnableWindow(HWND view, int flag) {
  if (auto* v = dynamic_cast<vx::View*>(view)) v->setHidden((flag & 0xFF) == 0);
}

const char* GetEncodedString(const char* text) {
  if (!text || !*text) return text;
  // Four results per thread stay valid side by side, so several names can be used in one
  // expression. The slot moves on at each non-empty call, even when the text is already UTF-8; the
  // fifth such call overwrites the first one's string.
  thread_local std::string t_recent[4];
  thread_local unsigned t_nNext = 0;
  std::string& out = t_recent[t_nNext++ % 4];
  switch (DecodeStoredText(text, &out)) {
    // The caller's own pointer, not the slot: it lives as long as the caller's text does.
    case TextEncoding::UTF8: return text;
    case TextEncoding::None: return "not utf8";
    default: return out.c_str();
  }
}
