// Text lines on Pango and cairo, with one font map per process built on the project's font
// configuration. Layout is done in user units with unhinted metrics and unrounded glyph positions, so a
// line's width does not depend on where or at what scale it is drawn.
#include "platform/graphics/textline.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cstring>

namespace vx {

namespace {

struct FontSetup {
  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;
};

FontSetup& fontSetup() {
  static FontSetup setup;
  return setup;
}

void useFontMap(PangoFontMap* map) {
  FontSetup& setup = fontSetup();
  if (setup.context) g_object_unref(setup.context);
  if (setup.map) g_object_unref(setup.map);
  setup.map = map;
  setup.context = pango_font_map_create_context(map);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(setup.context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(setup.context, FALSE);
}

PangoContext* textContext() {
  FontSetup& setup = fontSetup();
  if (!setup.context) useFontMap(pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT));
  return setup.context;
}

}  // namespace

bool setFontConfigFile(const std::string& path) {
  FcConfig* config = FcConfigCreate();
  if (!config) return false;
  if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) ||
      !FcConfigBuildFonts(config)) {
    FcConfigDestroy(config);
    return false;
  }
  PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (!map || !PANGO_IS_FC_FONT_MAP(map)) {
    if (map) g_object_unref(map);
    FcConfigDestroy(config);
    return false;
  }
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
  FcConfigDestroy(config);  // the font map keeps its own reference
  useFontMap(map);
  return true;
}

TextLine::TextLine(const char* text, const char* family, double size, const Color& colour)
    : m_pLayout(pango_layout_new(textContext())), m_colour(colour) {
  gchar* valid = g_utf8_make_valid(text ? text : "", -1);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family ? family : "");
  pango_font_description_set_absolute_size(font, size > 0 ? size * PANGO_SCALE : 1);
  pango_layout_set_font_description(m_pLayout, font);
  pango_font_description_free(font);
  pango_layout_set_single_paragraph_mode(m_pLayout, TRUE);
  pango_layout_set_text(m_pLayout, valid, -1);
  g_free(valid);
}

TextLine::~TextLine() { g_object_unref(m_pLayout); }

double TextLine::width() const {
  PangoRectangle logical;
  pango_layout_line_get_extents(pango_layout_get_line_readonly(m_pLayout, 0), nullptr, &logical);
  return (double)logical.width / PANGO_SCALE;
}

TextLine::Ink TextLine::ink(double skew) const {
  // The outlines as draw() lays them into text space, measured where the path lies, not where any
  // surface would cut it.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_matrix_t slant;
  cairo_matrix_init(&slant, 1, 0, skew, 1, 0, 0);
  cairo_transform(cr, &slant);
  cairo_scale(cr, 1, -1);
  cairo_move_to(cr, 0, 0);
  pango_cairo_layout_line_path(cr, pango_layout_get_line_readonly(m_pLayout, 0));
  cairo_identity_matrix(cr);
  double x1, y1, x2, y2;
  cairo_fill_extents(cr, &x1, &y1, &x2, &y2);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (x2 <= x1 || y2 <= y1) return {0, 0, 0, 0};
  return {x1, x2, y1, y2};
}

void TextLine::draw(GraphicsContext& ctx) const {
  AffineTransform tm = ctx.textMatrix();
  double advance = width();
  if (ctx.textDrawingMode() == TextDrawingMode::Fill) {
    cairo_t* cr = ctx.cairo();
    cairo_path_t* kept = cairo_copy_path(cr);
    cairo_save(cr);
    cairo_matrix_t m;
    cairo_matrix_init(&m, tm.a, tm.b, tm.c, tm.d, tm.tx, tm.ty);
    if (tm.a * tm.d - tm.b * tm.c != 0) {
      cairo_transform(cr, &m);
      // Text space grows upward; Pango lays glyphs out downward.
      cairo_scale(cr, 1, -1);
      cairo_new_path(cr);
      cairo_move_to(cr, 0, 0);
      // Glyphs go in as outlines, so every transformation (the slant of a text matrix too) shapes them.
      pango_cairo_layout_line_path(cr, pango_layout_get_line_readonly(m_pLayout, 0));
      cairo_set_source_rgba(cr, m_colour.red, m_colour.green, m_colour.blue, m_colour.alpha * ctx.alpha());
      cairo_fill(cr);
    }
    cairo_restore(cr);
    cairo_new_path(cr);
    if (kept->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, kept);
    cairo_path_destroy(kept);
  }
  ctx.setTextPosition(tm.tx + tm.a * advance, tm.ty + tm.b * advance);
}

}  // namespace vx
