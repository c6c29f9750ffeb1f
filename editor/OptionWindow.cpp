// The option dialog. Fed by the settings, the sound library and the engine when it opens and by its
// controls' actions; OK feeds the settings, the library's folders and the engine's tune, MIDI switches
// and controller map.
#include "editor/OptionWindow.h"

#include <cstdio>
#include <mutex>

#include "editor/CSynthWin.h"
#include "services/winemu_au.h"
#include "tonekit/params/paramtable.h"
#include "tonekit/util/vxutil.h"
#include "tonekit/vexano.h"

namespace {

// Settings, bank folders and the controller map are edited here as copies and handed over
// together. setParam fills the members and controls, performAction routes the buttons to methods
// that change those copies, and doOK writes them to the settings and the engine. The bank and
// settings part depends on the table m_list0 and the controller part on m_list1; a part whose
// table is absent is skipped. While setParam runs, m_bFilling makes performAction ignore what the
// controls report.
constexpr int kTuneRange = 100;  // cents either way

}  // namespace

// Rows are appended in bank order, so a row number of m_list0 is also the index into m_bank and
// m_bankFolder. Nothing clears the rows first, so setParam is meant to run once per window.
void OptionWindow::add(const char* number, const char* count, const char* folder) {
  m_bank.emplace_back(number, count, folder);
}

void OptionWindow::addcc(const char* name, const char* cc) {
  m_midi.emplace_back(name, cc);
}

void OptionWindow::setParam(void* engine) {
  m_pVexano = static_cast<CVexanotron*>(engine);
  m_bFilling = true;
  if (auto* list0 = find<vx::TableView>("m_list0")) {
    list0->setDataSource(this);
    for (int i = 0; i < kBanks; ++i) {
      char number[8], count[32];
      std::snprintf(number, sizeof number, "%02d", i);
      char folder[VX_PATH_SIZE];
      SoundLibrary_getBankInfo(i, count, folder);
      std::snprintf(m_bankFolder[i], sizeof m_bankFolder[i], "%s", folder);  // the same size as the library's
      add(number, count, m_bankFolder[i]);
    }
    list0->reloadData();
    int bank = kBankZip;
    if (m_pVexano) {
      // Under the lock: a MIDI program change on the audio thread rewrites the current sound.
      std::lock_guard<CEngineLock> hold(m_pVexano->m_lock);
      bank = Vexanotron_getCurrentSoundBankNo(m_pVexano);
    }
    list0->selectRow(bank);  // a zip bank's -1 selects none
    if (auto* zip = find<vx::TextField>("m_extzip")) zip->setStringValue(Vexanotron_getZipFolderPath(m_pVexano));
    if (isSandBox()) {
      if (vx::View* b = outlet("m_btn_browse0")) b->setHidden(true);
      if (vx::View* b = outlet("m_btn_browse1")) b->setHidden(true);
    }
    if (auto* zoom = find<vx::PopUpButton>("m_zoom"))
      zoom->selectItemAtIndex(
          vxoption::zoomItemForScale(getIniInt("coordinatesscale", vxoption::kDefaultScale)));
    const struct {
      const char* key;
      int def;
      const char* check;
      const char* text;
    } colors[] = {{"panelcolor", vxoption::kDefaultPanelColor, "m_panel_check", "m_panel_text"},
                  {"textcolor", vxoption::kDefaultTextColor, "m_text_check", "m_text_text"}};
    for (const auto& c : colors) {
      int value = getIniInt(c.key, c.def);
      char text[8];
      vxoption::colorText(value, text);
      if (auto* field = find<vx::TextField>(c.text)) field->setStringValue(text);
      if (auto* box = find<vx::CheckBox>(c.check)) box->setState(value >= 0);
      enableColorText(c.check, c.text);
    }
    if (auto* box = find<vx::CheckBox>("m_slider_check")) box->setState(getIniInt("slidertype", 1) == 1);
    if (auto* box = find<vx::CheckBox>("m_transparent_check"))
      box->setState(getIniInt("transparencywin", 1) != 0);
    if (auto* box = find<vx::CheckBox>("m_program_check"))
      box->setState(getIniInt("hostselectprogram", 0) != 0);
    int tune = getIniInt("mastertune", 0);
    if (auto* slider = find<vx::Slider>("m_master_tuning")) slider->setIntValue(tune);
    setMasterTuneText(tune);
  }
  if (auto* list1 = find<vx::TableView>("m_list1")) {
    list1->setDataSource(this);
    list1->setSelectionAction([this, list1] { dispedit(list1->selectedRow()); });
    if (m_pVexano) {
      if (auto* box = find<vx::CheckBox>("m_bankselect_check"))
        box->setState(Vexanotron_getEnableBankSelect(m_pVexano));
      if (auto* box = find<vx::CheckBox>("m_programchange_check"))
        box->setState(Vexanotron_getEnableProgramChange(m_pVexano));
      int map[vxoption::CControllerMap::kControllers];
      std::atomic<int>* table = Vexanotron_getCCMapTable(m_pVexano);
      for (int c = 0; c < vxoption::CControllerMap::kControllers; ++c) map[c] = table[c].load();
      m_CCMap.setMap(map);
    } else {
      int none[vxoption::CControllerMap::kControllers];
      for (int& e : none) e = -1;
      m_CCMap.setMap(none);
    }
    for (int r = 0; r < g_midiAssignParamsNum; ++r)
      addcc(g_midiAssignParams[r].name, m_CCMap.controllerText(r).c_str());
    list1->reloadData();
    m_bFilling = false;
    list1->selectRow(0);
  }
  m_bFilling = false;
}

// One data source serves both tables: whatever is not m_list0 is taken for the controller table.
int OptionWindow::tableNumberOfRows(vx::TableView* table) {
  return int(table == outlet("m_list0") ? m_bank.size() : m_midi.size());
}

// The row must be within the count given by tableNumberOfRows, as it is used as an index
// unchecked. A column name that is not matched falls through to the bank number or the controller
// text.
std::string OptionWindow::tableValue(vx::TableView* table, const std::string& column, int row) {
  if (table == outlet("m_list0")) {
    const BankListItem& item = m_bank[size_t(row)];
    return column == "program" ? item.program() : column == "path" ? item.path() : item.bank();
  }
  const MidiListItem& item = m_midi[size_t(row)];
  return column == "parameter" ? item.parameter() : item.cc();
}

// A missing check box counts as unticked, which disables the text field.
void OptionWindow::enableColorText(const char* check, const char* text) {
  auto* box = find<vx::CheckBox>(check);
  vx::setControlEnabled(outlet(text), box && box->state());
}

void OptionWindow::setMasterTuneText(int cents) {
  char centText[32], a4Text[32];
  vxoption::masterTuneTexts(cents, centText, a4Text);
  if (auto* field = find<vx::TextField>("m_cent_text")) field->setStringValue(centText);
  if (auto* field = find<vx::TextField>("m_a4_text")) field->setStringValue(a4Text);
}

// A delta of 0 means reset to 0 cents, not a step of nothing. Other steps stop at the range: at
// 100 cents, plus one gives 101 and is cut back to 100.
void OptionWindow::stepTune(int delta) {
  auto* slider = find<vx::Slider>("m_master_tuning");
  if (!slider) return;
  int cents = delta ? slider->intValue() + delta : 0;
  if (cents > kTuneRange) cents = kTuneRange;
  if (cents < -kTuneRange) cents = -kTuneRange;
  slider->setIntValue(cents);
  setMasterTuneText(cents);
}

// Shows the selected row's controller in the edit field. Rows that take no controller get an empty
// field and a disabled update button; a row of -1, meaning no selection, changes nothing.
void OptionWindow::dispedit(int row) {
  if (row < 0 || row >= int(m_midi.size())) return;
  vx::View* update = outlet("m_update");
  auto* field = find<vx::TextField>("m_update_text");
  if (!vxoption::CControllerMap::rowTakesController(row)) {
    vx::setControlEnabled(update, false);
    if (field) field->setStringValue("");
    return;
  }
  vx::setControlEnabled(update, true);
  std::string text = m_CCMap.controllerText(row);
  m_midi[size_t(row)].setCC(text.c_str());
  if (field) field->setStringValue(text.c_str());
}

void OptionWindow::dispmap(int row) {
  if (row < 0) return;
  if (auto* list1 = find<vx::TableView>("m_list1")) list1->reloadData();
}

void OptionWindow::doUpdate() {
  auto* list1 = find<vx::TableView>("m_list1");
  auto* field = find<vx::TextField>("m_update_text");
  int row = list1 ? list1->selectedRow() : -1;
  if (row < 0 || !field) return;
  // Refused input ends here, with the table and the typed text left as they are.
  if (!m_CCMap.update(row, field->stringValue().c_str())) return;
  // The map is kept per controller, so assigning one to this row can change another row's text;
  // all rows are therefore read again.
  for (int r = 0; r < int(m_midi.size()); ++r) m_midi[size_t(r)].setCC(m_CCMap.controllerText(r).c_str());
  // Replaces what was typed with the text the map now gives for the row.
  field->setStringValue(m_midi[size_t(row)].cc().c_str());
  list1->reloadData();
}

void OptionWindow::loadControllerMap(const char* path) {
  int map[vxoption::CControllerMap::kControllers];
  // The file is read into a local array, so a failed load leaves the current map in place.
  if (!vxoption::loadControllerMapFile(m_pVexano, path, map)) return;
  m_CCMap.setMap(map);
  for (int r = 0; r < int(m_midi.size()); ++r) m_midi[size_t(r)].setCC(m_CCMap.controllerText(r).c_str());
  if (auto* list1 = find<vx::TableView>("m_list1")) {
    int row = list1->selectedRow();
    // With no row selected, dispmap and dispedit both return at once, and the reload after them
    // still refreshes the table.
    dispmap(row);
    dispedit(row);
    list1->reloadData();
    list1->selectRow(0);
  }
}

// Saves the dialog's map, including edits that OK has not yet given to the engine.
void OptionWindow::saveControllerMap(const char* path) {
  vxoption::saveControllerMapFile(m_pVexano, path, m_CCMap.map());
}

// A folder that is too long is refused whole, since a cut path would name another folder. One that
// does not exist is still stored, with "invalid folder" shown in place of its patch count.
void OptionWindow::setBankFolder(int row, const char* folder) {
  if (row < 0 || row >= kBanks || !vxoption::folderFits(folder, vxoption::kBankFolderSize, "bank folder"))
    return;
  char count[32] = "invalid folder";
  if (isExistFile(folder, 1)) std::snprintf(count, sizeof count, "%d", Bank_getPatchNum(folder));
  // This copy is what doOK hands to the engine; the m_bank entry only feeds the table.
  std::snprintf(m_bankFolder[row], sizeof m_bankFolder[row], "%s", folder);
  m_bank[size_t(row)].setProgram(count);
  m_bank[size_t(row)].setPath(folder);
  if (auto* list0 = find<vx::TableView>("m_list0")) list0->reloadData();
}

// The text field itself holds the zip folder until doOK reads it, so there is no member to keep in
// step.
void OptionWindow::setZipFolder(const char* folder) {
  if (!vxoption::folderFits(folder, VX_PATH_SIZE, "zip folder")) return;
  if (auto* zip = find<vx::TextField>("m_extzip")) zip->setStringValue(folder);
}

void OptionWindow::doBrowser0() {
  auto* list0 = find<vx::TableView>("m_list0");
  // -1 stands for both a missing table and no selection.
  int row = list0 ? list0->selectedRow() : -1;
  if (row < 0 || row >= kBanks) return;
  char chosen[VX_PATH_SIZE];
  if (openFolder(chosen, m_bankFolder[row])) setBankFolder(row, chosen);
}

void OptionWindow::doBrowser1() {
  auto* zip = find<vx::TextField>("m_extzip");
  if (!zip) return;
  char chosen[VX_PATH_SIZE];
  if (openFolder(chosen, zip->stringValue().c_str())) setZipFolder(chosen);
}

void OptionWindow::performAction(const std::string& action, const std::string&) {
  if (m_bFilling) return;
  char path[VX_PATH_SIZE];
  if (action == "doCheckPanel")
    enableColorText("m_panel_check", "m_panel_text");
  else if (action == "doCheckText")
    enableColorText("m_text_check", "m_text_text");
  else if (action == "doBrowser0")
    doBrowser0();
  else if (action == "doBrowser1")
    doBrowser1();
  else if (action == "doCentPlus")
    stepTune(1);
  else if (action == "doCentMinus")
    stepTune(-1);
  else if (action == "doReset")
    stepTune(0);
  else if (action == "doSlider") {
    // The slider has already moved, so just the cent and A4 texts follow.
    if (auto* slider = find<vx::Slider>("m_master_tuning")) setMasterTuneText(slider->intValue());
  } else if (action == "doUpdate")
    doUpdate();
  else if (action == "doLoad") {
    // path is filled only when the dialog returns true; a cancelled choice must not reach the load
    // or the save.
    if (openFileDialog(path, false)) loadControllerMap(path);
  } else if (action == "doSave") {
    if (openFileDialog(path, true)) saveControllerMap(path);
  }
}

void OptionWindow::writeColor(const char* textId, const char* checkId, const char* key) {
  auto* field = find<vx::TextField>(textId);
  auto* box = find<vx::CheckBox>(checkId);
  unsigned color;
  // Text that is no colour leaves the stored setting unchanged. The tick is passed along with the
  // colour, as setParam later reads both from the one number.
  if (field && vxoption::parseColorText(field->stringValue().c_str(), &color))
    setIniInt(key, vxoption::colorSetting(color, box && box->state()));
}

// Returning false keeps the dialog open. The folder check stands before the first write, so a
// refusal leaves the settings and the engine untouched.
bool OptionWindow::doOK() {
  auto* zip = find<vx::TextField>("m_extzip");
  std::string zipFolder = zip ? zip->stringValue() : std::string();
  // A folder typed in that does not fit would name another folder once cut: the dialog stays open.
  if (zip && !vxoption::folderFits(zipFolder.c_str(), VX_PATH_SIZE, "zip folder")) return false;
  if (find<vx::TableView>("m_list0")) {
    // Every bank is handed over, changed or not.
    for (int i = 0; i < kBanks; ++i) Vexanotron_changeBankFolder(m_pVexano, i, m_bankFolder[i]);
    if (zip) Vexanotron_updateZipFolderPath(m_pVexano, zipFolder.data());
    if (auto* zoom = find<vx::PopUpButton>("m_zoom"); zoom && zoom->indexOfSelectedItem() >= 0)
      setIniInt("coordinatesscale", vxoption::scaleForZoomItem(zoom->indexOfSelectedItem()));
    // After the dialog closes, CSynthWin compares the stored colours with the panel's and rebuilds
    // it when they differ, so they have to be written before this returns.
    writeColor("m_panel_text", "m_panel_check", "panelcolor");
    writeColor("m_text_text", "m_text_check", "textcolor");
    if (auto* box = find<vx::CheckBox>("m_slider_check")) setIniInt("slidertype", box->state());
    if (auto* box = find<vx::CheckBox>("m_transparent_check")) {
      setIniInt("transparencywin", box->state());
      // CVolSubWin::openFor reads this global at each opening, so the next slider popup already
      // follows the new choice.
      g_bTransparencyWin = box->state();
    }
    if (auto* slider = find<vx::Slider>("m_master_tuning")) {
      setIniInt("mastertune", slider->intValue());
      // The setting keeps the tune for later, and this call applies it to the running engine.
      Vexanotron_setMasterTune(m_pVexano, slider->intValue());
    }
    if (auto* box = find<vx::CheckBox>("m_program_check")) setIniInt("hostselectprogram", box->state());
  }
  if (m_pVexano && find<vx::TableView>("m_list1")) {
    if (auto* box = find<vx::CheckBox>("m_bankselect_check"))
      Vexanotron_setEnableBankSelect(m_pVexano, box->state());
    if (auto* box = find<vx::CheckBox>("m_programchange_check"))
      Vexanotron_setEnableProgramChange(m_pVexano, box->state());
    // The edited map reaches the engine here in one call, whether it came from doUpdate or from a
    // loaded file.
    Vexanotron_setCCMap(m_pVexano, m_CCMap.map());
  }
  return true;
}

// out must hold VX_PATH_SIZE bytes. It is written only on success, so after a cancel or an
// overlong path the caller must not read it.
bool openFolder(char* out, const char* start) {
  char from[vxoption::kBankFolderSize];
  vxoption::folderChooserStart(start, from);
  std::string chosen;
  if (!vx::runFolderChooser(from, &chosen)) return false;
  // Checked before the copy, because snprintf would silently shorten the path.
  if (!vxoption::folderFits(chosen.c_str(), VX_PATH_SIZE, "chosen folder")) return false;
  std::snprintf(out, VX_PATH_SIZE, "%s", chosen.c_str());
  return true;
}

// Follows the same contract as openFolder: out needs VX_PATH_SIZE bytes and is filled only when
// this returns true.
bool openFileDialog(char* out, bool save) {
  std::string chosen;
  if (!vx::runFileChooser(save, &chosen)) return false;
  if (!vxoption::folderFits(chosen.c_str(), VX_PATH_SIZE, "chosen file")) return false;
  std::snprintf(out, VX_PATH_SIZE, "%s", chosen.c_str());
  return true;
}
