// The save dialog. Fed by the current sound and the sound library's bank and slot names; feeds the
// panel's save request.
#include "editor/SaveSoundWindow.h"

#include <cstdio>
#include <mutex>

#include "editor/OptionWindow.h"
#include "editor/optionsettings.h"
#include "tonekit/util/vxutil.h"
#include "tonekit/vexano.h"

// Fills the dialog from a copy of the engine's current sound, rebuilds the slot list when another
// bank is chosen, and on OK turns the selected items into a save request. Item indexes serve
// directly as bank and slot numbers, so the lists must be filled completely and in order. An
// accepted request is copied through g_pWPI, which is skipped while that pointer is null.
tagWriteProgramInfo* g_pWPI = nullptr;

void SaveSoundWindow::addPrograms(vx::PopUpButton* programs, int bank) {
  char noInnerPath[] = "";
  // Asking for slot 0 first rescans the bank's folder, so patches written there since it was last
  // scanned show with their names: an empty-looking slot must be empty on disk.
  for (int s = 0; s <= CSoundLibrary::kLastSlot; ++s) {
    char name[kSoundNameSize * 4] = "";
    Vexanotron_getProgramName(m_pVexano, bank, noInnerPath, s, name);
    char title[sizeof name + 8];
    std::snprintf(title, sizeof title, "%d:%s", s + 1, name);
    programs->addItem(title);
  }
}

void SaveSoundWindow::setParam(void* engine) {
  m_pVexano = static_cast<CVexanotron*>(engine);
  CSoundData copy;
  CSoundData* sound = nullptr;
  if (m_pVexano) {
    // A copy made under the lock: a MIDI program change on the audio thread rewrites the current sound.
    std::lock_guard<CEngineLock> hold(m_pVexano->m_lock);
    copy = *Vexanotron_getCurrentSound(m_pVexano);
    sound = &copy;
  }
  auto* banks = dynamic_cast<vx::PopUpButton*>(outlet("m_bank"));
  auto* programs = dynamic_cast<vx::PopUpButton*>(outlet("m_program"));
  auto* colors = dynamic_cast<vx::PopUpButton*>(outlet("m_color"));
  auto* name = dynamic_cast<vx::TextField*>(outlet("m_name"));
  if (!banks || !programs || !colors || !name) return;
  m_bFilling = true;
  int bank = sound ? SoundData_getBankNo(sound) : kBankZip;
  banks->removeAllItems();
  for (int b = 0; b < kBanks; ++b) {
    char text[512];
    SoundLibrary_getBankInfo1(b, text);
    banks->addItem(text);
  }
  banks->selectItemAtIndex(bank);
  programs->removeAllItems();
  if (bank != kBankZip) {
    addPrograms(programs, bank);
    programs->selectItemAtIndex(SoundData_getProgramNo(sound));
  }
  colors->removeAllItems();
  colors->addItem("default");
  for (const tagDefineColor& c : g_defineColors) colors->addItem(c.name);
  name->setStringValue(sound ? SoundData_getName(sound) : "");
  int colorItem = 0;
  int soundColor = sound ? SoundData_getColor(sound) : kColorDefault;
  for (int k = 0; k < 6 && !colorItem; ++k)
    if (int(g_defineColors[k].value) == soundColor) colorItem = k + 1;
  colors->selectItemAtIndex(colorItem);
  m_bFilling = false;
}

void SaveSoundWindow::doBank() {
  auto* banks = dynamic_cast<vx::PopUpButton*>(outlet("m_bank"));
  auto* programs = dynamic_cast<vx::PopUpButton*>(outlet("m_program"));
  if (!banks || !programs || banks->indexOfSelectedItem() < 0) return;
  m_bFilling = true;
  // Each bank lists the same number of slots, so the chosen slot's index still fits after the
  // refill.
  int keep = programs->indexOfSelectedItem();
  programs->removeAllItems();
  addPrograms(programs, banks->indexOfSelectedItem());
  programs->selectItemAtIndex(keep);
  m_bFilling = false;
}

void SaveSoundWindow::performAction(const std::string& action, const std::string&) {
  if (!m_bFilling && action == "doBank") doBank();
}

bool SaveSoundWindow::doOK() {
  auto* banks = dynamic_cast<vx::PopUpButton*>(outlet("m_bank"));
  auto* programs = dynamic_cast<vx::PopUpButton*>(outlet("m_program"));
  auto* colors = dynamic_cast<vx::PopUpButton*>(outlet("m_color"));
  auto* name = dynamic_cast<vx::TextField*>(outlet("m_name"));
  std::string typed = name ? name->stringValue() : std::string();
  // A missing bank or slot control counts as no choice (-1), which makes the request fail and doOK
  // return false before the panel's struct is touched; a missing colour control means "default".
  if (!vxoption::fillWriteRequest(banks ? banks->indexOfSelectedItem() : -1,
                                  programs ? programs->indexOfSelectedItem() : -1,
                                  colors ? colors->indexOfSelectedItem() : 0, typed.c_str(), &m_WPI))
    return false;
  if (g_pWPI) *g_pWPI = m_WPI;
  return true;
}

void registerEditorDialogs(const char* folder) {
  vx::setDialogFolder(folder);
  vx::registerDialogWindowClass("SaveSoundWindow", &SaveSoundWindow::create);
  vx::registerDialogWindowClass("OptionWindow", &OptionWindow::create);
}
