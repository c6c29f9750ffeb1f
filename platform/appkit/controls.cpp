// Buttons and text controls on GtkButton, GtkEntry and GtkTextView. Every text goes in through the
// widgets' plain-text setters; markup is never switched on.
#include "platform/appkit/controls.h"

#include "platform/appkit/gtk_private.h"
#include "platform/appkit/textcodec.h"

namespace vx {

namespace {

// Wraps GTK buttons, entries and text views as views, either newly made with a frame or borrowed
// from a layout. A click travels from GTK through onClicked and Button::clicked to the stored
// action. Text setters refuse null and invalid UTF-8 before GTK sees them, whereas a bad button
// title is replaced by validOrEmpty. TextView keeps its text widget apart from widget(), which is
// the scrolled window around it when the view made its own.
void onClicked(GtkButton*, gpointer data) {
  Ref<Button> button(static_cast<Button*>(data));  // the action may close the button's window
  button->clicked();
}

GtkWidget* newScrolledText() {
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
  GtkWidget* text = gtk_text_view_new();
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text), GTK_WRAP_WORD_CHAR);
  gtk_container_add(GTK_CONTAINER(scrolled), text);
  // Showing the scrolled window later does not show its child, so the text view is shown here.
  gtk_widget_show(text);
  return scrolled;
}

}  // namespace

Button::Button(const Rect& frame, const char* title)
    : View(gtk_button_new_with_label(validOrEmpty(title)), frame) {
  g_signal_connect(widget(), "clicked", G_CALLBACK(onClicked), this);
}

Button::Button(GtkWidget* borrowed) : View(borrowed, {0, 0, 0, 0}, true) {
  g_signal_connect(widget(), "clicked", G_CALLBACK(onClicked), this);
}

void Button::clicked() {
  // Calling an empty std::function would throw, so a button without an action ignores the click.
  if (m_action) m_action(this);
}

TextField::TextField(const Rect& frame) : TextControl(gtk_entry_new(), frame) {}

TextField::TextField(GtkWidget* borrowed) : TextControl(borrowed, {0, 0, 0, 0}, true) {}

std::string TextField::stringValue() const { return gtk_entry_get_text(GTK_ENTRY(widget())); }

bool TextField::setStringValue(const char* text) {
  if (!text || !g_utf8_validate(text, -1, nullptr)) return false;
  gtk_entry_set_text(GTK_ENTRY(widget()), text);
  return true;
}

void TextField::setEditable(bool editable) { gtk_editable_set_editable(GTK_EDITABLE(widget()), editable); }

bool TextField::isEditable() const { return gtk_editable_get_editable(GTK_EDITABLE(widget())); }

// The base is built first, so widget() is already the scrolled window here. A GtkTextView scrolls
// natively and gets no viewport in between, which makes it the direct child.
TextView::TextView(const Rect& frame)
    : TextControl(newScrolledText(), frame), m_pText(gtk_bin_get_child(GTK_BIN(widget()))) {}

TextView::TextView(GtkWidget* borrowed) : TextControl(borrowed, {0, 0, 0, 0}, true), m_pText(borrowed) {}

std::string TextView::stringValue() const {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(m_pText));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  // FALSE leaves out invisible text. The result is a fresh allocation, copied and then freed.
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  std::string out = text;
  g_free(text);
  return out;
}

bool TextView::setStringValue(const char* text) {
  if (!text || !g_utf8_validate(text, -1, nullptr)) return false;
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(m_pText)), text, -1);
  return true;
}

void TextView::setEditable(bool editable) {
  gtk_text_view_set_editable(GTK_TEXT_VIEW(m_pText), editable);
  // A read-only text also hides its cursor, so it does not look ready for typing.
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(m_pText), editable);
}

bool TextView::isEditable() const { return gtk_text_view_get_editable(GTK_TEXT_VIEW(m_pText)); }

}  // namespace vx
