// Modal dialogs from layout files named after the dialogs ("IDD_OPTION", "IDD_SAVESOUND"), run
// application-modally, centred on the screen and kept above the caller's window. Posted messages keep
// arriving while one runs. The layout's OK button names the action "doOK" and its Cancel button "doCANCEL"
// (see platform/appkit/dialog.h): OK asks the dialog window's doOK() and ends the run with 1 only when it
// agrees; Cancel ends it with 0 without asking. Main thread only.
#pragma once

#include "platform/appkit/dialog.h"
#include "windowing/windef.h"

// The controller that owns a dialog's layout and turns OK and Cancel into the end of the modal run.
class CCDlg : public vx::DialogController {
 public:
  void performAction(const std::string& action, const std::string& senderId) override;
};

// Loads the dialog, gives its window the parameter, runs it and returns 1 for OK, 0 for Cancel. A layout
// that cannot be loaded is reported on standard error and gives 0 without a modal run. The dialog stays
// above the window of the parent view (a window manager may stack it nowhere else); it is not centred
// on it.
int ModalDialogMac(HWND parent, const char* name, void* parameter);
