// Modal dialog runs. Fed by CCDialog::open with the dialog's name and the caller's parameter.
#include "windowing/modaldlg.h"

#include <cstdio>

void CCDlg::performAction(const std::string& action, const std::string& senderId) {
  vx::DialogWindow* dialog = window();
  if (action == "doOK") {
    if (!dialog || !dialog->doOK()) return;  // rejected input: the dialog stays open
    dialog->close();
    stopModal(1);
  } else if (action == "doCANCEL") {
    if (dialog) dialog->close();
    stopModal(0);
  } else {
    vx::DialogController::performAction(action, senderId);
  }
}

int ModalDialogMac(HWND parent, const char* name, void* parameter) {
  vx::Ref<CCDlg> controller = vx::adopt(new CCDlg());
  std::string error;
  if (!controller->loadWindow(name, &error)) {
    fprintf(stderr, "ModalDialogMac: cannot load the dialog \"%s\": %s\n", name ? name : "", error.c_str());
    return 0;
  }
  controller->window()->setParam(parameter);
  auto* view = dynamic_cast<vx::View*>(parent);
  return controller->runModal(view ? view->window() : nullptr);
}
