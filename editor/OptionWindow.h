// OptionWindow: the option dialog "IDD_OPTION". It shows the look settings, the master tune, the host's
// program switch, the 100 bank folders and the zip folder, the MIDI switches and the controller map, and
// keeps every change in its own copies until OK applies them to the settings, the sound library and the
// engine; Cancel drops them. Only saving the controller map to a file happens at once. Fed by the panel
// through the modal dialog run with the engine object as parameter. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "editor/optionsettings.h"
#include "platform/appkit/dialog.h"
#include "platform/appkit/dialogcontrols.h"
#include "windowing/ccwindow.h"

class CVexanotron;

// The panel's dialog objects of the option dialog: COptionDlg opens "IDD_OPTION" (id 166) and holds
// one object for each of its two pages, the general settings and the MIDI settings. The layout's own
// window, OptionWindow, does the work, so none of their procedures plays a part.
class COptGeneralDlg : public CCDialog {};
class COptMidiDlg : public CCDialog {};
class COptionDlg : public CCDialog {
 public:
  COptGeneralDlg m_general;
  COptMidiDlg m_midi;
};

// One row of the bank table: the bank number "%02d", its patch count or "invalid folder", its folder.
class BankListItem {
 public:
  BankListItem(const char* bank, const char* program, const char* path)
      : m_bank(bank), m_program(program), m_path(path) {}
  const std::string& bank() const { return m_bank; }
  const std::string& program() const { return m_program; }
  const std::string& path() const { return m_path; }
  void setProgram(const char* program) { m_program = program; }
  void setPath(const char* path) { m_path = path; }

 private:
  std::string m_bank;
  std::string m_program;
  std::string m_path;
};

// One row of the controller table: the parameter's name and its controller "%d", or "-".
class MidiListItem {
 public:
  MidiListItem(const char* parameter, const char* cc) : m_parameter(parameter), m_cc(cc) {}
  const std::string& parameter() const { return m_parameter; }
  const std::string& cc() const { return m_cc; }
  void setParameter(const char* parameter) { m_parameter = parameter; }
  void setCC(const char* cc) { m_cc = cc; }

 private:
  std::string m_parameter;
  std::string m_cc;
};

class OptionWindow : public vx::DialogWindow, public vx::TableDataSource {
 public:
  static constexpr int kBanks = CSoundLibrary::kLastBank + 1;  // the numbered banks

  // For the dialog machinery: the class of the layout's top-level window "OptionWindow".
  static vx::DialogWindow* create() { return new OptionWindow(); }

  void setParam(void* engine) override;
  bool doOK() override;
  void performAction(const std::string& action, const std::string& senderId) override;

  int tableNumberOfRows(vx::TableView* table) override;
  std::string tableValue(vx::TableView* table, const std::string& column, int row) override;

  // The chooser-free halves of the Browse, Load and Save actions.
  void setBankFolder(int row, const char* folder);
  void setZipFolder(const char* folder);
  void loadControllerMap(const char* path);
  void saveControllerMap(const char* path);

  void setMasterTuneText(int cents);
  void dispedit(int row);
  void dispmap(int row);
  void doUpdate();

  const char* bankFolder(int bank) const { return m_bankFolder[bank]; }
  const int* workingMap() const { return m_CCMap.entryData(); }
  const BankListItem& bankRow(int row) const { return m_bank[size_t(row)]; }
  const MidiListItem& midiRow(int row) const { return m_midi[size_t(row)]; }

 private:
  OptionWindow() = default;

  template <class T>
  T* find(const char* id) {
    return dynamic_cast<T*>(outlet(id));
  }
  void add(const char* number, const char* count, const char* folder);
  void addcc(const char* name, const char* cc);
  void enableColorText(const char* check, const char* text);
  void stepTune(int delta);
  void writeColor(const char* textId, const char* checkId, const char* key);
  void doBrowser0();
  void doBrowser1();

  CVexanotron* m_pVexano = nullptr;
  char m_bankFolder[kBanks][vxoption::kBankFolderSize] = {};
  std::vector<BankListItem> m_bank;
  std::vector<MidiListItem> m_midi;
  vxoption::CControllerMap m_CCMap;
  bool m_bFilling = false;  // the controls' own signals while setParam fills them are no user actions
};

// Lets the user choose one folder, starting at the deepest existing folder of start; on OK its path goes
// into out (1024 bytes) and the result is true.
bool openFolder(char* out, const char* start);
// Lets the user choose an existing file (save false) or a file name to save under; on OK the path goes
// into out (1024 bytes) and the result is true.
bool openFileDialog(char* out, bool save);
