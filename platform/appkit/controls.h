// Push buttons and text controls over their GTK widgets. Titles and texts are UTF-8 and reach GTK as
// plain text, never as markup: they may come from files (patch names, bank folders, readme texts).
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/appkit/view.h"

namespace vx {

class Button : public View {
 public:
  // A title that is not valid UTF-8 shows as an empty one.
  Button(const Rect& frame, const char* title);
  // Wraps a button of a layout file (platform/appkit only).
  explicit Button(GtkWidget* borrowed);

  void setTag(int tag) { m_nTag = tag; }
  int tag() const { return m_nTag; }
  // Called on every click.
  void setAction(std::function<void(Button*)> action) { m_action = std::move(action); }

  bool acceptsFirstResponder() const override { return true; }

  // For platform/appkit only.
  void clicked();

 private:
  int m_nTag = 0;
  std::function<void(Button*)> m_action;
};

class TextControl : public View {
 public:
  virtual std::string stringValue() const = 0;
  // False, leaving the text as it was, when text is not valid UTF-8.
  virtual bool setStringValue(const char* text) = 0;
  virtual void setEditable(bool editable) = 0;
  virtual bool isEditable() const = 0;

  bool acceptsFirstResponder() const override { return true; }

 protected:
  using View::View;
};

// One line of text.
class TextField : public TextControl {
 public:
  explicit TextField(const Rect& frame);
  explicit TextField(GtkWidget* borrowed);  // a layout file's entry (platform/appkit only)

  std::string stringValue() const override;
  bool setStringValue(const char* text) override;
  void setEditable(bool editable) override;
  bool isEditable() const override;
};

// Several lines of text, wrapped at words, scrolling when they do not fit.
class TextView : public TextControl {
 public:
  explicit TextView(const Rect& frame);
  explicit TextView(GtkWidget* borrowed);  // a layout file's text view (platform/appkit only)

  std::string stringValue() const override;
  bool setStringValue(const char* text) override;
  void setEditable(bool editable) override;
  bool isEditable() const override;
  GtkWidget* focusWidget() const override { return m_pText; }

 private:
  GtkWidget* m_pText;  // the GtkTextView (inside the view's scrolled window unless borrowed)
};

}  // namespace vx
