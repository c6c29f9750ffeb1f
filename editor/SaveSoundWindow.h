// SaveSoundWindow: the save dialog "IDD_SAVESOUND". It asks for one of the 100 numbered banks, one of its
// 128 slots, a colour and a name, starting from the current sound, and on OK hands the save request to
// the panel through g_pWPI; it writes nothing itself. Fed by the panel through the modal dialog run with
// the engine object as parameter. Main thread only.
#pragma once

#include "platform/appkit/dialog.h"
#include "platform/appkit/dialogcontrols.h"
#include "tonekit/sound.h"

class CVexanotron;

// The panel's save request while the dialog runs; null otherwise.
extern tagWriteProgramInfo* g_pWPI;

class SaveSoundWindow : public vx::DialogWindow {
 public:
  static constexpr int kBanks = CSoundLibrary::kLastBank + 1;  // the numbered banks

  // For the dialog machinery: the class of the layout's top-level window "SaveSoundWindow".
  static vx::DialogWindow* create() { return new SaveSoundWindow(); }

  void setParam(void* engine) override;
  bool doOK() override;
  void performAction(const std::string& action, const std::string& senderId) override;
  void doBank();

  const tagWriteProgramInfo& request() const { return m_WPI; }

 private:
  SaveSoundWindow() = default;
  void addPrograms(vx::PopUpButton* programs, int bank);

  CVexanotron* m_pVexano = nullptr;
  tagWriteProgramInfo m_WPI = {};
  bool m_bFilling = false;  // the pop-ups' own signals while they are filled are no user actions
};

// The names of the save dialog's and the option dialog's layouts ("IDD_SAVESOUND", "IDD_OPTION") are
// found in folder; registers their window classes. The editor calls it once it knows its resources.
void registerEditorDialogs(const char* folder);
