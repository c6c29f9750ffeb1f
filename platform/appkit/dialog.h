// Modal dialogs laid out in GtkBuilder files.
//
// A dialog named N is the file "N.ui" in the dialog folder. Its top-level GtkWindow's id names the
// dialog window class registered for it (a plain DialogWindow when none is), which gets the caller's
// parameter before it is shown and decides whether OK may close it. Signal handlers named in the file
// are actions: "clicked" with handler "doOK" reaches the controller's performAction("doOK", sender id),
// and so does every other handler name; the controller passes what it does not know to the window.
// Handlers belong on signals without a result (clicked, changed, toggled, value-changed).
// The window manager's close button and the Escape key act as the handler "doCANCEL"; Return clicks the
// layout's default button (has-default). Main thread only.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/appkit/window.h"

typedef struct _GtkBuilder GtkBuilder;
typedef struct _GMainLoop GMainLoop;
typedef struct _GObject GObject;

namespace vx {

class DialogWindow : public Window {
 public:
  DialogWindow() = default;

  virtual void setParam(void* /*param*/) {}
  // True when the input is good and the dialog may close.
  virtual bool doOK() { return true; }
  // The actions of the layout that the controller leaves to the window.
  virtual void performAction(const std::string& /*action*/, const std::string& /*senderId*/) {}

  // The layout's object with this id as a view (a Button, TextField, TextView, or one of the controls of
  // dialogcontrols.h where it is one), owned by the window; null when there is none.
  View* outlet(const char* id);

  // Acts as the handler "doCANCEL".
  void performClose() override;
  // Escape: performClose. Return: the default button's click, unless a text view of many lines has the
  // focus.
  bool keyDown(const KeyEvent& event) override;

  // For platform/appkit only.
  void attach(GtkBuilder* builder, GtkWidget* gtkWindow, class DialogController* controller);
  void detachController() { m_pController = nullptr; }

 protected:
  ~DialogWindow() override;

 private:
  GtkBuilder* m_pBuilder = nullptr;
  class DialogController* m_pController = nullptr;
  std::map<std::string, Ref<View>> m_outlets;
};

// Registers the window class of dialogs whose top-level window has this id.
void registerDialogWindowClass(const char* id, DialogWindow* (*create)());

// Where the layout files are; the editor bundle points it at its resources.
void setDialogFolder(const char* path);

class DialogController : public Object {
 public:
  DialogController() = default;

  // Loads the layout "<dialog folder>/<name>.ui"; false, with the reason in error, when it cannot.
  bool loadWindow(const char* name, std::string* error);
  DialogWindow* window() const { return m_window.get(); }

  // Centres the window on the screen, shows it with the keyboard focus, modal and kept above parent (a
  // window of the caller's; without one, above the innermost modal run, if any), and blocks in a nested
  // main loop (posted messages keep arriving) until stopModal; returns stopModal's code. 0 without a
  // window.
  int runModal(Window* parent = nullptr);
  void stopModal(int code);

  virtual void performAction(const std::string& action, const std::string& senderId);

 protected:
  ~DialogController() override;

 private:
  static void cancelRun(void* controller);

  Ref<DialogWindow> m_window;
  GMainLoop* m_pLoop = nullptr;
  int m_nCode = 0;
  std::vector<std::pair<GObject*, unsigned long>> m_handlers;  // the layout's actions
};

// Ends every modal run now in progress (layout dialogs, alerts, choosers), innermost first, as its Cancel
// button would: each returns to its caller once the calls running inside it have returned. For a program
// that must close its windows at once (a signal).
void cancelModalRuns();

// How many modal runs are in progress now. Kept by a caller that may have to end the runs it starts
// later without ending those it was itself called from.
size_t modalRunDepth();
// Ends the runs started since there were `depth` of them, innermost first, as cancelModalRuns does.
void cancelModalRunsFrom(size_t depth);

}  // namespace vx
