// What the files of platform/appkit share with each other and with GTK. Never included above platform/.
#pragma once

#include <gtk/gtk.h>

#include "platform/appkit/geometry.h"

namespace vx {

class View;
class Window;

// The main display in GTK's root coordinates; {0, 0, 0, 0} without a display.
GdkRectangle mainMonitorArea();

// Between our screen coordinates (bottom-left of the main display, y up) and GTK's root coordinates
// (top-left of the whole screen, y down) for a rectangle of height h.
Point screenToRoot(const Point& bottomLeft, double h);
Point rootToScreen(double rootX, double rootTop, double h);

// The mouse flags of our events from GTK's modifier state.
unsigned modifierFlagsFromGdk(GdkModifierType state);

// The vx::Window of a GtkWindow, or null.
Window* windowOfWidget(GtkWidget* toplevel);

// A modal run while it blocks (a layout dialog, an alert, a chooser), registered so that cancelModalRuns()
// can end it and a window shown from inside it can stay above it. Runs nest: the innermost is the last.
class ModalRun {
 public:
  ModalRun(GtkWindow* window, void (*cancel)(void* context), void* context);
  ~ModalRun();
  ModalRun(const ModalRun&) = delete;
  ModalRun& operator=(const ModalRun&) = delete;

  // The window of the innermost run, or null when none runs.
  static GtkWindow* innermostWindow();
  // Ends this run as its Cancel button would.
  void cancel() const { m_pCancel(m_pContext); }

 private:
  GtkWindow* m_pWindow;
  void (*m_pCancel)(void*);
  void* m_pContext;
};

// gtk_dialog_run as a modal run: above the innermost run's window, and answered with cancelResponse by
// cancelModalRuns().
int runGtkDialog(GtkDialog* dialog, int cancelResponse);

// Runs GTK's size negotiation of the widget's toplevel now, so that geometry read back from GTK (rows of
// an outline, windows under a point) matches the frames set so far.
void layoutNow(GtkWidget* widget);

}  // namespace vx
