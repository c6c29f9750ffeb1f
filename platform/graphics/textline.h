// Text lines and fonts over Pango.
//
// Fonts are asked for by the family names the program uses ("Lucida Grande", "Helvetica") and resolved
// through a font configuration of the project's own, which maps them to the fonts installed with the
// program and fixes the rendering (pixel sizes, grey antialiasing, no hinting), so text is drawn the
// same on every machine. A TextLine is one run of UTF-8 text in one font and colour, drawn at a
// context's text position through its text matrix (text space y up, baseline at 0).
#pragma once

#include <string>

#include "platform/graphics/context.h"

typedef struct _PangoLayout PangoLayout;

namespace vx {

// Uses the fontconfig file at path for all text from now on; text laid out before keeps its fonts.
// Returns false (and keeps the previous configuration) when the file cannot be loaded. Without a call,
// text uses the system's font configuration.
bool setFontConfigFile(const std::string& path);

class TextLine {
 public:
  // text is UTF-8; invalid sequences are drawn as replacement characters.
  TextLine(const char* text, const char* family, double size, const Color& colour);
  ~TextLine();
  TextLine(const TextLine&) = delete;
  TextLine& operator=(const TextLine&) = delete;

  // The advance width of the line in user units.
  double width() const;

  // Where the glyph outlines lie, around the baseline origin in user units, y growing upward: from left
  // to right of the origin, from bottom (negative below the baseline) to top; slanted as a text matrix
  // of (1, 0, skew, 1) slants them. All zero for a line without ink (spaces only).
  struct Ink {
    double left, right, bottom, top;
  };
  Ink ink(double skew = 0) const;

  // Draws the line with its baseline origin at ctx's text position (honouring the text drawing mode
  // and the global alpha) and leaves the text position advanced by width().
  void draw(GraphicsContext& ctx) const;

 private:
  PangoLayout* m_pLayout;
  Color m_colour;
};

}  // namespace vx
