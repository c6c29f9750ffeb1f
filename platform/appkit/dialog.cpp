// Dialogs from GtkBuilder files, run modally in a nested GLib main loop on the default context, where
// the main-thread dispatch of posted messages keeps running.
#include "platform/appkit/dialog.h"

#include "platform/appkit/appkit.h"
#include "platform/appkit/controls.h"
#include "platform/appkit/dialogcontrols.h"
#include "platform/appkit/gtk_private.h"

namespace vx {

namespace {

// Turns a layout name into a modal dialog. loadWindow builds the widgets, picks the window class
// by the top window's id and routes the layout's handlers into performAction; runModal then blocks
// in a nested loop until stopModal quits it. The class registry and the folder are read during
// loadWindow, so both have to be set before it. Layout dialogs and GtkDialogs register on one
// shared stack of modal runs, which tells which window is innermost and lets runs be cancelled
// from the top down.
std::map<std::string, DialogWindow* (*)()>& windowClasses() {
  static std::map<std::string, DialogWindow* (*)()> s_classes;
  return s_classes;
}

std::string& dialogFolder() {
  static std::string s_folder;
  return s_folder;
}

// A layout object that is no control of ours: a view over it still gives its frame-free handle.
class LayoutView : public View {
 public:
  explicit LayoutView(GtkWidget* widget) : View(widget, {0, 0, 0, 0}, true) {}
};

struct Action {
  DialogController* controller;
  std::string name;
  std::string sender;
};

// The action may drop the last other reference to the controller, so one is held until
// performAction has returned.
void onAction(gpointer data) {  // connected swapped: the action comes first, the signal's own arguments go
  auto* action = static_cast<Action*>(data);
  Ref<DialogController> keep(action->controller);
  action->controller->performAction(action->name, action->sender);
}

// GLib calls this when it drops the closure, so an Action lives exactly as long as its signal
// connection needs it.
void freeAction(gpointer data, GClosure*) { delete static_cast<Action*>(data); }

struct Connecting {
  DialogController* controller;
  std::vector<std::pair<GObject*, unsigned long>>* handlers;
};

void connectAction(GtkBuilder*, GObject* object, const gchar* signal, const gchar* handler, GObject*,
                   GConnectFlags, gpointer data) {
  auto* c = static_cast<Connecting*>(data);
  // An object that is not buildable has no id to give; its actions arrive with an empty sender.
  const char* sender = GTK_IS_BUILDABLE(object) ? gtk_buildable_get_name(GTK_BUILDABLE(object)) : nullptr;
  auto* action = new Action{c->controller, handler, sender ? sender : ""};
  gulong id = g_signal_connect_data(object, signal, G_CALLBACK(onAction), action, freeAction, G_CONNECT_SWAPPED);
  if (id) c->handlers->push_back({object, id});
}

std::vector<ModalRun*>& modalRuns() {
  static std::vector<ModalRun*> s_runs;
  return s_runs;
}

// The cancel function of a GtkDialog run: sending the response makes the gtk_dialog_run in
// runGtkDialog return it. The pair lives on that function's stack.
void answerDialog(void* dialog) {
  auto* d = static_cast<std::pair<GtkDialog*, int>*>(dialog);
  gtk_dialog_response(d->first, d->second);
}

void keepAbove(GtkWindow* window, GtkWindow* parent) {
  if (parent && parent != window) gtk_window_set_transient_for(window, parent);
}

}  // namespace

ModalRun::ModalRun(GtkWindow* window, void (*cancel)(void*), void* context)
    : m_pWindow(window), m_pCancel(cancel), m_pContext(context) {
  modalRuns().push_back(this);
}

ModalRun::~ModalRun() {
  std::erase(modalRuns(), this);
}

GtkWindow* ModalRun::innermostWindow() {
  return modalRuns().empty() ? nullptr : modalRuns().back()->m_pWindow;
}

void cancelModalRuns() {
  cancelModalRunsFrom(0);
}

size_t modalRunDepth() {
  return modalRuns().size();
}

void cancelModalRunsFrom(size_t depth) {
  // Each run stays registered until its loop has returned, which cannot happen inside this call.
  const std::vector<ModalRun*> runs = modalRuns();
  // With three runs and depth 1 this cancels runs[2], then runs[1], and leaves runs[0]; a depth at
  // or above the count cancels none.
  for (size_t i = runs.size(); i > depth; --i) runs[i - 1]->cancel();
}

int runGtkDialog(GtkDialog* dialog, int cancelResponse) {
  // This has to come before the ModalRun below is made, or the innermost window would be the
  // dialog itself and it would get no parent.
  keepAbove(GTK_WINDOW(dialog), ModalRun::innermostWindow());
  std::pair<GtkDialog*, int> answer{dialog, cancelResponse};
  ModalRun run(GTK_WINDOW(dialog), &answerDialog, &answer);
  return gtk_dialog_run(dialog);
}

void registerDialogWindowClass(const char* id, DialogWindow* (*create)()) { windowClasses()[id] = create; }

void setDialogFolder(const char* path) { dialogFolder() = path ? path : ""; }

// Takes over the caller's reference to the builder, which the destructor gives back. The
// controller is kept as a plain pointer, since it holds the window by a counted one; it clears the
// pointer through detachController before it goes.
void DialogWindow::attach(GtkBuilder* builder, GtkWidget* gtkWindow, DialogController* controller) {
  m_pBuilder = builder;
  m_pController = controller;
  adoptNativeWindow(gtkWindow);
}

DialogWindow::~DialogWindow() {
  // The window's hold on the outlet views ends while the builder still holds the widgets they
  // stand for.
  m_outlets.clear();
  if (m_pBuilder) g_object_unref(m_pBuilder);
}

// While a controller is attached, closing is only a request: the window stays open unless the
// action ends the dialog. Once the controller is gone, the window closes directly.
void DialogWindow::performClose() {
  if (m_pController) m_pController->performAction("doCANCEL", "");
  else close();
}

bool DialogWindow::keyDown(const KeyEvent& event) {
  if (event.characters == kKeyEscape) {
    performClose();
    return true;
  }
  if (event.characters != kKeyReturn) return false;
  // Whatever control has the focus, but for a text of many lines, which takes Return as a new line.
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget()));
  GtkWidget* button = gtk_window_get_default_widget(GTK_WINDOW(widget()));
  if ((focus && GTK_IS_TEXT_VIEW(focus)) || !button || !GTK_IS_BUTTON(button) ||
      !gtk_widget_is_sensitive(button))
    return false;
  gtk_button_clicked(GTK_BUTTON(button));
  return true;
}

// Views are made on first request and cached, so repeated calls with one id return the same view
// and the state set on it persists. The caller gets a plain pointer that the window owns.
View* DialogWindow::outlet(const char* id) {
  auto found = m_outlets.find(id);
  if (found != m_outlets.end()) return found->second.get();
  GObject* object = m_pBuilder ? gtk_builder_get_object(m_pBuilder, id) : nullptr;
  if (!object || !GTK_IS_WIDGET(object)) return nullptr;
  GtkWidget* w = GTK_WIDGET(object);
  View* view;
  // The order of the tests matters: a GtkCheckButton is also a GtkButton, so it has to be tested
  // before the plain button or it would lose its on/off state.
  if (GTK_IS_ENTRY(w)) view = new TextField(w);
  else if (GTK_IS_CHECK_BUTTON(w)) view = new CheckBox(w);
  else if (GTK_IS_COMBO_BOX_TEXT(w)) view = new PopUpButton(w);
  else if (GTK_IS_SCALE(w)) view = new Slider(w);
  else if (GTK_IS_TREE_VIEW(w)) view = new TableView(w);
  else if (GTK_IS_TEXT_VIEW(w)) view = new TextView(w);
  else if (GTK_IS_BUTTON(w)) view = new Button(w);
  else view = new LayoutView(w);
  m_outlets[id] = adopt(view);
  return view;
}

// On failure the builder is released here and m_window stays as it was; on success the window owns
// the builder. The error pointer must not be null.
bool DialogController::loadWindow(const char* name, std::string* error) {
  if (!appKitAvailable()) {
    *error = "no display";
    return false;
  }
  std::string path = dialogFolder() + "/" + (name ? name : "") + ".ui";
  GtkBuilder* builder = gtk_builder_new();
  GError* failure = nullptr;
  if (!gtk_builder_add_from_file(builder, path.c_str(), &failure)) {
    *error = failure->message;
    g_error_free(failure);
    g_object_unref(builder);
    return false;
  }
  GtkWidget* top = nullptr;
  GSList* objects = gtk_builder_get_objects(builder);
  for (GSList* o = objects; o && !top; o = o->next)
    if (GTK_IS_WINDOW(o->data) && !gtk_widget_get_parent(GTK_WIDGET(o->data))) top = GTK_WIDGET(o->data);
  // Only the list is the caller's to free; the objects in it still belong to the builder.
  g_slist_free(objects);
  if (!top) {
    *error = path + ": no top-level window";
    g_object_unref(builder);
    return false;
  }
  const char* id = gtk_buildable_get_name(GTK_BUILDABLE(top));
  auto found = windowClasses().find(id ? id : "");
  DialogWindow* window = found != windowClasses().end() ? found->second() : new DialogWindow();
  m_window = Ref<DialogWindow>(window);  // the controller's hold; the fresh reference is the open window's
  window->attach(builder, top, this);
  // Signals are connected after attach, so the window already has its controller and widget when
  // the first action can arrive. This struct is needed only during the connecting call and can
  // live on the stack.
  Connecting connecting{this, &m_handlers};
  gtk_builder_connect_signals_full(builder, connectAction, &connecting);
  return true;
}

DialogController::~DialogController() {
  // The list holds plain object pointers. They are still valid here because m_window owns the
  // builder, which holds the objects, so this loop has to run before the window is let go.
  for (auto& [object, id] : m_handlers)  // a destroyed widget has dropped its handlers already
    if (g_signal_handler_is_connected(object, id)) g_signal_handler_disconnect(object, id);
  if (m_window) {
    // The window may outlive the controller through other references, so its pointer back is
    // cleared before closing.
    m_window->detachController();
    m_window->close();
  }
}

// Returning does not close the window: its controls can still be read afterwards, and it closes
// when the controller is destroyed.
int DialogController::runModal(Window* parent) {
  if (!m_window || m_window->isClosed()) return 0;
  // An action inside the loop may release the caller's reference, yet the members are still used
  // after the loop returns.
  Ref<DialogController> keep(this);
  GtkWindow* gtkWindow = GTK_WINDOW(m_window->widget());
  // Transient for the parent, so that a window manager stacks it above that window, never below.
  keepAbove(gtkWindow,
            parent && !parent->isClosed() ? GTK_WINDOW(parent->widget()) : ModalRun::innermostWindow());
  gtk_window_set_type_hint(gtkWindow, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_modal(gtkWindow, TRUE);
  m_window->center();
  m_window->makeKeyAndOrderFront();
  m_nCode = 0;
  m_pLoop = g_main_loop_new(nullptr, FALSE);
  {
    ModalRun run(gtkWindow, &DialogController::cancelRun, this);
    g_main_loop_run(m_pLoop);
  }
  g_main_loop_unref(m_pLoop);
  // From here a late stopModal only stores its code instead of touching the freed loop.
  m_pLoop = nullptr;
  return m_nCode;
}

// The closing stopModal(0) also overrides a code set by the action: if doCANCEL calls
// stopModal(2), runModal still returns 0.
void DialogController::cancelRun(void* controller) {
  auto* c = static_cast<DialogController*>(controller);
  c->performAction("doCANCEL", "");
  c->stopModal(0);  // also for a controller that leaves Cancel to its window
}

// Quitting takes effect only when control gets back to the loop, so the rest of the calling action
// still runs, and the last code set before then is the one returned.
void DialogController::stopModal(int code) {
  m_nCode = code;
  if (m_pLoop) g_main_loop_quit(m_pLoop);
}

void DialogController::performAction(const std::string& action, const std::string& senderId) {
  if (m_window) m_window->performAction(action, senderId);
}

}  // namespace vx
