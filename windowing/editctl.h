// Push buttons and edit controls in Win32 terms, and the decoding of stored text for display.
//
// Stored names and texts are UTF-8, or CP932 (Shift-JIS) from older banks; they are decoded trying
// UTF-8, then Shift-JIS, then 7-bit ASCII, and reach the platform as plain text (never markup).
// A button made here in a SoundSelectView reaches the view's window object as WM_COMMAND with its id.
// Main thread only.
#pragma once

#include <string>

#include "windowing/windef.h"

HWND CreateButton(HWND parent, int x, int y, int width, int height, const char* title, int id);
// A read-write text area of several lines.
HWND CreateEdit(HWND parent, int x, int y, int width, int height, int id);

// Copies the text as UTF-8, cut to size - 1 bytes and always ended by a NUL; returns the length of what
// the buffer holds. Size 0 writes nothing and returns 0.
int Edit_GetText(HWND edit, char* buffer, int size);
// Sets the decoded text; text that no decoding accepts leaves the field as it was.
void Edit_SetText(HWND edit, const char* text);
// Editable exactly when the flag's low byte is 0.
void Edit_SetReadOnly(HWND edit, int flag);
// Hidden exactly when the flag's low byte is 0: disabling hides, enabling shows.
void EnableWindow(HWND view, int flag);

// Displayable UTF-8 for a stored name: the same pointer for an empty text, "not utf8" when no decoding
// accepts it. Valid until a few further calls on the same thread: use it at once.
const char* GetEncodedString(const char* text);

enum class TextEncoding { UTF8, ShiftJIS, ASCII, None };
// The first decoding that accepts text, with the decoded UTF-8 in utf8 (left alone for None).
TextEncoding DecodeStoredText(const char* text, std::string* utf8);

// Edit_GetText's copy, on a plain string.
int CopyTextOut(const std::string& text, char* buffer, int size);
