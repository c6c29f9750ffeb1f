// The save and option dialogs from their shipped layouts on a real display: filled from the current
// sound, the settings, the bank folders and the engine; edited through their controls; confirmed and
// cancelled; and what OK leaves in the save request, the settings, the library and the engine.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "editor/CSynthWin.h"
#include "editor/OptionWindow.h"
#include "editor/SaveSoundWindow.h"
#include "platform/appkit/screen.h"
#include "platform/foundation/preferences.h"
#include "platform/foundation/windowsystem.h"
#include "services/winemu_au.h"
#include "tests/editor/support/sound_banks.h"
#include "tests/support/test_env.h"
#include "tests/windowing/win_testkit.h"
#include "tonekit/params/paramtable.h"
#include "tonekit/util/vxutil.h"
#include "tonekit/vexano.h"
#include "windowing/modaldlg.h"

// Last: Xlib's macros (None, Bool) would clash with names in the headers above.
#include <gdk/gdkx.h>

namespace {

// Entries read "caption|text". The list is global and outlives a fixture, so SetUp empties it;
// tests check both its size and its first entry.
std::vector<std::string> g_alerts;

int recordAlert(const char* caption, const char* text) {
  g_alerts.push_back(std::string(caption) + "|" + text);
  return 0;
}

// Written by the two wrapped factories in SetUp and read by the posted step. It does not own the
// window, so it is meant for use while the dialog is up.
vx::DialogWindow* g_pShown = nullptr;

// The modal call blocks the test body, so a test hands its work to run() as a step. The step is
// posted as a message beforehand and executed by the dialog's own loop; results are copied into
// locals and checked once the dialog has ended.
class Dialogs : public wintest::GuiTest {
 protected:
  // Bank and slot numbers count from zero. Slot 10 is therefore listed as "11:..." in the program
  // pop-up, and slot 20 is the file 021.vxp.
  static constexpr int kBankA = 3;
  static constexpr int kBankB = 5;
  static constexpr int kSlot = 10;

  void SetUp() override {
    wintest::GuiTest::SetUp();
    // A skip in the base SetUp leaves only that function, so the derived one has to ask and return
    // itself before it touches the display.
    if (IsSkipped()) return;
    vx::setAlertHandler(&recordAlert);
    g_alerts.clear();
    registerEditorDialogs(edtest::dialogLayoutFolder().c_str());
    // Wrapped so that the test can reach the window that is up.
    vx::registerDialogWindowClass("SaveSoundWindow", [] { return g_pShown = SaveSoundWindow::create(); });
    vx::registerDialogWindowClass("OptionWindow", [] { return g_pShown = OptionWindow::create(); });
    // The library exists before the bank folders are set and before the engine is built; TearDown
    // destroys the two in the reverse order.
    m_library = std::make_unique<CSoundLibrary>();
    m_bankA = edtest::makeBankFolder(
        "bankA", {{0, edtest::patchText("First")}, {kSlot, edtest::patchText("Brass Lead", "red")}});
    m_bankB = edtest::makeBankFolder("bankB", {{kSlot, edtest::patchText("Other Eleven")}});
    ASSERT_TRUE(CSoundLibrary::changeBankFolder(kBankA, m_bankA.c_str()));
    ASSERT_TRUE(CSoundLibrary::changeBankFolder(kBankB, m_bankB.c_str()));
    m_engine = std::make_unique<CVexanotron>();
    // The starting sound matches what bank A holds in slot 10. Colours keep red in the low byte,
    // so 0x0000FF is the pop-up's "red".
    setSound(kBankA, kSlot, "Brass Lead", 0x0000FF);
    m_driver = vx::adopt(new wintest::StepDriver);
  }
  // Runs after a skipped SetUp too, when the pointers are still empty and the resets do nothing.
  void TearDown() override {
    m_driver = {};
    m_engine.reset();
    m_library.reset();
    vx::setAlertHandler(nullptr);
    // The request pointer aims at a record on a test's stack, which is gone by now; clearing it
    // keeps the next test from inheriting it.
    g_pWPI = nullptr;
    wintest::GuiTest::TearDown();
  }
  // Writes straight into the engine's current sound without loading a patch, so a test can claim
  // any bank, slot, name or colour. A name longer than the buffer is cut by snprintf.
  void setSound(int bank, int slot, const char* name, int color) {
    CSoundData* s = m_engine->getCurrentSound();
    s->m_nBank = bank;
    s->m_nProgram = slot;
    std::snprintf(s->m_szName, sizeof s->m_szName, "%s", name);
    s->m_nColor = color;
  }
  // Runs the dialog, opened from the view parent when one is given; the step runs once it is up.
  int run(const char* name, std::function<void(vx::DialogWindow*)> step, HWND parent = nullptr) {
    // Cleared first, so that a window left from an earlier run cannot pass the check inside the
    // step.
    g_pShown = nullptr;
    m_driver->steps[1] = [step] {
      ASSERT_NE(g_pShown, nullptr);
      step(g_pShown);
    };
    // Posted before the modal call because nothing after that call runs until the dialog is
    // closed. Message number 1 selects steps[1]. The step has to end the dialog, by OK, Cancel or
    // a close, or the call does not return.
    PostMessage(m_driver.get(), 1, 0, 0);
    return ModalDialogMac(parent, name, m_engine.get());
  }
  template <class T>
  static T* get(vx::DialogWindow* d, const char* id) {
    // The cast checks the control's type as well as its presence. EXPECT is used because ASSERT
    // cannot stand in a function that returns a value; the id in the message tells which outlet
    // failed.
    auto* control = dynamic_cast<T*>(d->outlet(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
  }
  static void click(vx::DialogWindow* d, const char* id) { vx::synth::clickControl(d->outlet(id)); }

  std::unique_ptr<CSoundLibrary> m_library;
  std::unique_ptr<CVexanotron> m_engine;
  std::string m_bankA, m_bankB;
  vx::Ref<wintest::StepDriver> m_driver;
};

TEST_F(Dialogs, SaveOpensOnTheCurrentSoundAndOkPassesItUnchanged) {
  // Values that a confirmed save does not produce here, so a field left alone can be told from one
  // written by OK.
  tagWriteProgramInfo record{-7, -7, "untouched", 1};
  // Has to be set before the dialog runs: OK delivers its choice through this pointer.
  g_pWPI = &record;
  std::string programTitle, colorTitle, name;
  // The start value -2 differs from -1, the index for "nothing selected", so a step that never ran
  // cannot look like an empty selection.
  int bank = -2, slot = -2, programs = 0, colors = 0;
  int result = run("IDD_SAVESOUND", [&](vx::DialogWindow* d) {
    bank = get<vx::PopUpButton>(d, "m_bank")->indexOfSelectedItem();
    auto* p = get<vx::PopUpButton>(d, "m_program");
    slot = p->indexOfSelectedItem();
    programs = p->numberOfItems();
    programTitle = p->itemTitle(slot);
    auto* c = get<vx::PopUpButton>(d, "m_color");
    colors = c->numberOfItems();
    colorTitle = c->itemTitle(c->indexOfSelectedItem());
    name = get<vx::TextField>(d, "m_name")->stringValue();
    wintest::GuiTest::settle();
    EXPECT_TRUE(edtest::saveWindowShot(d, "save_dialog.png"));
    click(d, "ok");
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(bank, kBankA);
  EXPECT_EQ(slot, kSlot);
  EXPECT_EQ(programs, 128);
  // The title is the slot number counted from one, then the patch name: slot 10 gives "11:Brass
  // Lead".
  EXPECT_EQ(programTitle, "11:Brass Lead");
  EXPECT_EQ(colors, 7);
  EXPECT_EQ(colorTitle, "red");
  EXPECT_EQ(name, "Brass Lead");
  EXPECT_EQ(record.bankNo, kBankA);
  EXPECT_EQ(record.progNo, kSlot);
  EXPECT_STREQ(record.szName, "Brass Lead");
  EXPECT_EQ(record.color, 0x0000FFu);
  EXPECT_TRUE(g_alerts.empty());
}

// A zip sound has no entry in the bank pop-up, so the dialog opens with no bank selected and an
// empty program list. The test takes it through one refused OK, then a full choice and a second
// OK.
TEST_F(Dialogs, SaveOfAZipSoundIsRefusedUntilABankAndAProgramAreChosen) {
  setSound(kBankZip, kSlot, "From Zip", 0x123456);  // a colour of its own
  tagWriteProgramInfo record{-7, -7, "untouched", 1};
  g_pWPI = &record;
  int bankBefore = -2, programsBefore = -1, programsAfterBank = -1, slotAfterBank = -2;
  bool openAfterRefusal = false;
  std::string colorTitle, alertsAtRefusal;
  int result = run("IDD_SAVESOUND", [&](vx::DialogWindow* d) {
    auto* b = get<vx::PopUpButton>(d, "m_bank");
    auto* p = get<vx::PopUpButton>(d, "m_program");
    auto* c = get<vx::PopUpButton>(d, "m_color");
    bankBefore = b->indexOfSelectedItem();
    programsBefore = p->numberOfItems();
    colorTitle = c->itemTitle(c->indexOfSelectedItem());
    click(d, "ok");
    // Sampled inside the step, between the two OK clicks; after run() returns the dialog is closed
    // either way.
    openAfterRefusal = !d->isClosed() && d->isVisible();
    alertsAtRefusal = g_alerts.empty() ? "" : g_alerts[0];
    b->selectItemAtIndex(kBankB);  // as the user's choice: the pop-up's action refills the programs
    programsAfterBank = p->numberOfItems();
    slotAfterBank = p->indexOfSelectedItem();
    p->selectItemAtIndex(kSlot);
    get<vx::TextField>(d, "m_name")
        ->setStringValue("Tab\there and a name far longer than the thirty-one bytes");
    click(d, "ok");
  });
  // The second OK goes through, and the alert count of one below shows that it raised no further
  // message.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(bankBefore, -1);
  EXPECT_EQ(programsBefore, 0);
  EXPECT_EQ(colorTitle, "default");
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(alertsAtRefusal, "Write Error|Please select an internal bank number and the program number.");
  EXPECT_EQ(g_alerts.size(), 1u);
  EXPECT_EQ(programsAfterBank, 128);
  // The zip sound's slot number is not carried into the chosen bank: the list fills with 128
  // programs but none is selected, so the user has to pick one.
  EXPECT_EQ(slotAfterBank, -1);
  EXPECT_EQ(record.bankNo, kBankB);
  EXPECT_EQ(record.progNo, kSlot);
  // The tab has become a space and the name is cut after 31 characters, which here leaves the
  // blank behind "longer" as the last one.
  EXPECT_STREQ(record.szName, "Tab here and a name far longer ");
  // 0x123456 is not among the pop-up's colours, so it shows as "default", and "default" is saved
  // as -1 instead of the original value.
  EXPECT_EQ(record.color, unsigned(-1));
}

// Unlike the zip case, a sound that comes from an internal bank keeps its slot when another bank
// is chosen: index 10 stays selected and its title is now taken from bank B.
TEST_F(Dialogs, SaveKeepsTheSlotAcrossBanksAndCancelLeavesTheRecord) {
  tagWriteProgramInfo record{-7, -7, "untouched", 1};
  g_pWPI = &record;
  int slot = -2;
  std::string title;
  int result = run("IDD_SAVESOUND", [&](vx::DialogWindow* d) {
    get<vx::PopUpButton>(d, "m_bank")->selectItemAtIndex(kBankB);
    auto* p = get<vx::PopUpButton>(d, "m_program");
    slot = p->indexOfSelectedItem();
    title = p->itemTitle(slot);
    click(d, "cancel");
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(slot, kSlot);
  EXPECT_EQ(title, "11:Other Eleven");
  EXPECT_EQ(record.bankNo, -7);
  EXPECT_STREQ(record.szName, "untouched");
}

// A patch written into a bank after the bank was scanned shows under its name, whether the dialog opens
// on that bank or the user chooses it: a slot listed as empty must be empty on disk.
TEST_F(Dialogs, SaveListsAPatchWrittenAfterTheBankWasScanned) {
  constexpr int kLaterSlot = 20;
  const struct {
    const char* how;
    int soundBank;  // the bank the dialog opens on; the test then chooses bank A when they differ
  } cases[] = {{"opened on the bank", kBankA}, {"bank chosen in the dialog", kBankB}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // The bank number in the folder name gives each case a folder of its own, so the patch written
    // in the first case cannot show up in the second.
    std::string folder = edtest::makeBankFolder(std::string("later_") + std::to_string(c.soundBank), {});
    ASSERT_TRUE(CSoundLibrary::changeBankFolder(kBankA, folder.c_str()));  // scanned: slot 20 is empty
    setSound(c.soundBank, kSlot, "Brass Lead", 0x0000FF);
    std::string before, after;
    run("IDD_SAVESOUND", [&](vx::DialogWindow* d) {
      before = get<vx::PopUpButton>(d, "m_program")->itemTitle(kLaterSlot);
      click(d, "cancel");
    });
    // Written behind the library's back, between two openings of the dialog. File names count from
    // one, so 021.vxp is slot 20.
    vxtest::writeFile(folder + "/021.vxp", edtest::patchText("Written Later"));
    run("IDD_SAVESOUND", [&](vx::DialogWindow* d) {
      // In the second case the dialog opens on bank B, and it is the change of bank that has to
      // bring the new file into the list.
      if (c.soundBank != kBankA) get<vx::PopUpButton>(d, "m_bank")->selectItemAtIndex(kBankA);
      after = get<vx::PopUpButton>(d, "m_program")->itemTitle(kLaterSlot);
      click(d, "cancel");
    });
    // The first run does not change the bank, so in the second case its title comes from bank B
    // and says nothing about the folder under test.
    if (c.soundBank == kBankA) {
      EXPECT_EQ(before, "21:initial sound");
    }
    EXPECT_EQ(after, "21:Written Later");
  }
}

// The option dialog over a known set of settings and a controller map with two assigned rows.
class OptionDialog : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    if (IsSkipped()) return;
    // A null value deletes the key, so the dialog has to fall back on the built-in panel colour.
    WritePrivateProfileString("global", "panelcolor", nullptr, getIniPath());  // none stored
    // Lies between two zoom entries on purpose to tell the outcomes apart: the dialog shows entry
    // 7, a plain OK stores that entry's 150, and Cancel leaves 155.
    setIniInt("coordinatesscale", 155);
    setIniInt("textcolor", 0x0080FF);
    setIniInt("slidertype", 0);
    setIniInt("transparencywin", 1);
    setIniInt("mastertune", 100);
    setIniInt("hostselectprogram", 1);
    Vexanotron_setEnableBankSelect(m_engine.get(), 1);
    Vexanotron_setEnableProgramChange(m_engine.get(), 0);
    // Picks the first row that can never be assigned and the first two that can, so the tests do
    // not depend on the table's order. A row number here is also the row in the dialog's
    // controller list.
    for (int r = 0; r < g_midiAssignParamsNum; ++r) {
      if (g_midiAssignParams[r].defaultCC == vxparams::kNeverAssignable)
        m_never = m_never < 0 ? r : m_never;
      else if (m_rowA < 0)
        m_rowA = r;
      else if (m_rowB < 0)
        m_rowB = r;
    }
    // Indexed by controller number, holding a parameter id or -1 for none. Controller 20 drives
    // row A and controller 7 row B.
    int map[128];
    for (int& e : map) e = -1;
    map[20] = g_midiAssignParams[m_rowA].id;
    map[7] = g_midiAssignParams[m_rowB].id;
    Vexanotron_setCCMap(m_engine.get(), map);
    m_zipFolder = vxtest::makeTempDir("zips");
    CSoundLibrary::updateZipFolderPath(m_zipFolder.c_str());
  }
  // The table entries are read with load(), as the engine keeps them as atomics.
  int engineMap(int c) { return Vexanotron_getCCMapTable(m_engine.get())[c].load(); }
  // Page 0 holds the general settings, 1 the bank folders and 2 the controller list. The notebook
  // is turned through GTK directly, then given time to settle.
  static void showPage(vx::DialogWindow* d, int page) {
    gtk_notebook_set_current_page(GTK_NOTEBOOK(d->outlet("pages")->widget()), page);
    wintest::GuiTest::settle();
  }
  int m_rowA = -1, m_rowB = -1, m_never = -1;
  std::string m_zipFolder;
};

// The panel's option dialog object opens the option layout by its id and holds a dialog object for each
// of its two pages; the save dialog's id opens the save layout.
TEST_F(Dialogs, DialogObjectsOpenTheirLayoutsById) {
  // Checked at compile time: a change to the class hierarchy or to the two member types stops the
  // build instead of failing a run.
  static_assert(std::is_base_of_v<CCDialog, COptionDlg> && std::is_base_of_v<CCDialog, COptGeneralDlg> &&
                std::is_base_of_v<CCDialog, COptMidiDlg> && std::is_base_of_v<CCDialog, CSoundSaveDlg>);
  static_assert(std::is_same_v<decltype(COptionDlg::m_general), COptGeneralDlg> &&
                std::is_same_v<decltype(COptionDlg::m_midi), COptMidiDlg>);
  COptionDlg options;
  CSoundSaveDlg save;
  const struct {
    CCDialog* dialog;
    int id;
    bool option;  // an OptionWindow comes up, else a SaveSoundWindow
  } cases[] = {{&options, 166, true}, {&save, 165, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    bool rightWindow = false;
    g_pShown = nullptr;
    // Sets the step itself, since run() opens a layout by name while this test has to go through
    // the dialog object and its number. Capturing by reference works because open() blocks for as
    // long as the step can run.
    m_driver->steps[1] = [&] {
      ASSERT_NE(g_pShown, nullptr);
      // Compares two truths, so the save case passes when the cast to OptionWindow fails.
      rightWindow = c.option == (dynamic_cast<OptionWindow*>(g_pShown) != nullptr);
      click(g_pShown, "cancel");
    };
    PostMessage(m_driver.get(), 1, 0, 0);
    EXPECT_EQ(c.dialog->open(nullptr, c.id, m_engine.get()), 0);
    EXPECT_TRUE(rightWindow);
  }
}

// The step first records what the dialog shows, then edits all three pages and clicks OK. Readings
// go into a map of strings, so that one table can hold the expected state and a mismatch is
// reported by its key.
TEST_F(OptionDialog, ShowsEverySettingAndOkWritesTheEditsBack) {
  std::map<std::string, std::string> seen;
  std::string bankFolderB = vxtest::makeTempDir("newB");
  vxtest::writeFile(bankFolderB + "/001.vxp", edtest::patchText("One"));
  vxtest::writeFile(bankFolderB + "/002.vxp", edtest::patchText("Two"));
  int result = run("IDD_OPTION", [&](vx::DialogWindow* d) {
    auto* w = static_cast<OptionWindow*>(d);
    auto text = [&](const char* id) { return get<vx::TextField>(d, id)->stringValue(); };
    auto state = [&](const char* id) { return std::to_string(get<vx::CheckBox>(d, id)->state()); };
    seen["zoom"] = std::to_string(get<vx::PopUpButton>(d, "m_zoom")->indexOfSelectedItem());
    // Reads as text, check state, enabled flag. "#28283c 00" is the built-in colour, unchecked, in
    // a disabled field; the stored text colour gives "#ff8000 11".
    seen["panel"] = text("m_panel_text") + " " + state("m_panel_check") +
                    std::to_string(vx::isControlEnabled(d->outlet("m_panel_text")));
    seen["text"] = text("m_text_text") + " " + state("m_text_check") +
                   std::to_string(vx::isControlEnabled(d->outlet("m_text_text")));
    seen["checks"] = state("m_slider_check") + state("m_transparent_check") + state("m_program_check") +
                     state("m_bankselect_check") + state("m_programchange_check");
    // 100 cents is one semitone: 440 Hz times 2^(100/1200) gives 466.164 Hz. After one refused
    // plus and two minus clicks, 98 cents gives 465.626 Hz.
    seen["tune"] = std::to_string(get<vx::Slider>(d, "m_master_tuning")->intValue()) + " " +
                   text("m_cent_text") + " " + text("m_a4_text");
    // The bank list opens on row 3, the bank of the current sound, and its program count of 2
    // comes from the two patches SetUp put in bank A.
    auto* list0 = get<vx::TableView>(d, "m_list0");
    seen["banks"] = std::to_string(list0->numberOfRows()) + " sel " + std::to_string(list0->selectedRow()) +
                    " " + w->bankRow(kBankA).bank() + " " + w->bankRow(kBankA).program() + " " +
                    (w->bankRow(kBankA).path() == m_bankA ? "path" : w->bankRow(kBankA).path());
    seen["zip"] = text("m_extzip") == m_zipFolder ? "zip" : text("m_extzip");
    auto* list1 = get<vx::TableView>(d, "m_list1");
    seen["midi"] = std::to_string(list1->numberOfRows()) + " sel " + std::to_string(list1->selectedRow()) +
                   " " + w->midiRow(m_rowA).cc() + " " + w->midiRow(m_rowB).cc();
    settle();
    EXPECT_TRUE(edtest::saveWindowShot(d, "option_general.png"));

    click(d, "m_cent_plus");  // stays at the top of the range
    seen["plus"] = text("m_cent_text");
    click(d, "m_cent_minus");
    click(d, "m_cent_minus");
    seen["minus"] = text("m_cent_text") + " " + text("m_a4_text");
    get<vx::TextField>(d, "m_panel_text")->setStringValue("#FF8000");
    // The tick turns the panel colour from built-in to own and enables the field, keeping the text
    // entered before it.
    click(d, "m_panel_check");
    seen["panelEnabled"] = std::to_string(vx::isControlEnabled(d->outlet("m_panel_text")));
    get<vx::PopUpButton>(d, "m_zoom")->selectItemAtIndex(2);
    click(d, "m_transparent_check");

    showPage(d, 1);
    w->setBankFolder(kBankB, bankFolderB.c_str());
    seen["bankB"] = w->bankRow(kBankB).program();
    // A folder that does not exist is flagged in its row but raises no alert and does not keep OK
    // from closing the dialog.
    w->setBankFolder(kBankB + 1, (bankFolderB + "/gone").c_str());
    seen["bankGone"] = w->bankRow(kBankB + 1).program();
    settle();
    EXPECT_TRUE(edtest::saveWindowShot(d, "option_banks.png"));

    showPage(d, 2);
    list1->selectRow(m_rowB);
    seen["editB"] = text("m_update_text");
    // Controller 20 already belongs to row A. A controller drives one parameter at a time, so
    // Update moves it to row B, row A drops to "-", and controller 7, which B gave up, ends as -1
    // in the engine.
    get<vx::TextField>(d, "m_update_text")->setStringValue("20");
    click(d, "m_update");
    seen["afterUpdate"] =
        w->midiRow(m_rowA).cc() + " " + w->midiRow(m_rowB).cc() + " " + text("m_update_text");
    // Selecting a row that cannot be assigned empties the field and disables Update; going back to
    // row A has to enable it again.
    list1->selectRow(m_never);
    seen["never"] = text("m_update_text") + std::to_string(vx::isControlEnabled(d->outlet("m_update")));
    list1->selectRow(m_rowA);
    seen["backToA"] = std::to_string(vx::isControlEnabled(d->outlet("m_update")));
    settle();
    EXPECT_TRUE(edtest::saveWindowShot(d, "option_midi.png"));
    click(d, "ok");
  });
  EXPECT_EQ(result, 1);
  std::map<std::string, std::string> expected = {
      {"zoom", "7"},
      {"panel", "#28283c 00"},
      {"text", "#ff8000 11"},
      {"checks", "01110"},
      {"tune", "100 100 Cents A4=466.164Hz"},
      {"banks", "100 sel 3 03 2 path"},
      {"zip", "zip"},
      {"midi", "98 sel 0 20 7"},
      {"plus", "100 Cents"},
      {"minus", "98 Cents A4=465.626Hz"},
      {"panelEnabled", "1"},
      {"bankB", "2"},
      {"bankGone", "invalid folder"},
      {"editB", "7"},
      {"afterUpdate", "- 20 20"},
      {"never", "0"},
      {"backToA", "1"},
  };
  // A key the step never reached reads as an empty string from the map, so a step cut short shows
  // up as mismatches.
  for (const auto& [key, value] : expected) EXPECT_EQ(seen[key], value) << key;
  EXPECT_EQ(getIniInt("coordinatesscale", 0), 100);
  // The field takes red first, the setting keeps red in the low byte: "#FF8000" is stored as
  // 0x0080FF.
  EXPECT_EQ(unsigned(getIniInt("panelcolor", 0)), 0x0080FFu);
  EXPECT_EQ(unsigned(getIniInt("textcolor", 0)), 0x0080FFu);
  EXPECT_EQ(getIniInt("slidertype", -1), 0);
  EXPECT_EQ(getIniInt("transparencywin", -1), 0);
  EXPECT_EQ(g_bTransparencyWin, 0);
  EXPECT_EQ(getIniInt("mastertune", 0), 98);
  EXPECT_EQ(getIniInt("hostselectprogram", -1), 1);
  EXPECT_STREQ(CSoundLibrary::getBank(kBankB, "")->m_szPath, bankFolderB.c_str());
  EXPECT_EQ(engineMap(20), g_midiAssignParams[m_rowB].id);
  EXPECT_EQ(engineMap(7), -1);
  EXPECT_TRUE(g_alerts.empty());
  // This flag is a program-wide global that OK has just changed, so it is put back for the tests
  // that follow.
  g_bTransparencyWin = 1;
}

// A plain OK still writes: the panel colour had no stored key and now gets the built-in 0x3C2828
// with the top bit set as its mark, and the zoom goes from 155 to its list entry's 150.
TEST_F(OptionDialog, OkWithoutChangesKeepsTheBuiltInColourMarkedAndEveryValue) {
  int result = run("IDD_OPTION", [&](vx::DialogWindow* d) { click(d, "ok"); });
  EXPECT_EQ(result, 1);
  const struct {
    const char* key;
    unsigned value;
  } stored[] = {{"panelcolor", 0x803C2828u}, {"textcolor", 0x0080FFu}, {"coordinatesscale", 150u},
                {"slidertype", 0u},          {"transparencywin", 1u},  {"mastertune", 100u},
                {"hostselectprogram", 1u}};
  // The default 12345 matches none of the expected values, so a key that was not written fails the
  // comparison.
  for (const auto& s : stored) EXPECT_EQ(unsigned(getIniInt(s.key, 12345)), s.value) << s.key;
  EXPECT_EQ(Vexanotron_getEnableBankSelect(m_engine.get()), 1);
  EXPECT_EQ(Vexanotron_getEnableProgramChange(m_engine.get()), 0);
  EXPECT_EQ(engineMap(20), g_midiAssignParams[m_rowA].id);
  EXPECT_EQ(engineMap(7), g_midiAssignParams[m_rowB].id);
  EXPECT_STREQ(CSoundLibrary::getBank(kBankA, "")->m_szPath, m_bankA.c_str());
  EXPECT_STREQ(CSoundLibrary::getZipFolderPath(), m_zipFolder.c_str());
}

TEST_F(OptionDialog, CancelAfterEditsLeavesSettingsLibraryAndEngineAsTheyWere) {
  std::string other = vxtest::makeTempDir("other");
  int result = run("IDD_OPTION", [&](vx::DialogWindow* d) {
    auto* w = static_cast<OptionWindow*>(d);
    get<vx::TextField>(d, "m_panel_text")->setStringValue("#FF8000");
    click(d, "m_panel_check");
    w->setBankFolder(kBankB, other.c_str());
    w->setZipFolder(other.c_str());
    get<vx::TableView>(d, "m_list1")->selectRow(m_rowA);
    // A dash in the field takes the controller away from the row. The change stays in the dialog
    // until OK, so after Cancel the engine still has controller 20 on row A.
    get<vx::TextField>(d, "m_update_text")->setStringValue("-");
    click(d, "m_update");
    click(d, "cancel");
  });
  EXPECT_EQ(result, 0);
  // Getting the default back shows that the key still does not exist.
  EXPECT_EQ(getIniInt("panelcolor", 12345), 12345);
  EXPECT_EQ(getIniInt("coordinatesscale", 0), 155);
  EXPECT_STREQ(CSoundLibrary::getBank(kBankB, "")->m_szPath, m_bankB.c_str());
  EXPECT_STREQ(CSoundLibrary::getZipFolderPath(), m_zipFolder.c_str());
  EXPECT_EQ(engineMap(20), g_midiAssignParams[m_rowA].id);
}

TEST_F(OptionDialog, MalformedColoursLongFoldersAndLoadedMapsTakeTheirCourse) {
  std::string dir = vxtest::makeTempDir("maps");
  std::string line = "-1";
  // Builds 128 comma-separated fields whose position is the controller number: field 64 names row
  // B's parameter, the others are -1. The comment and the blank line written above it in the file
  // are skipped on loading.
  for (int c = 1; c < 128; ++c) line += c == 64 ? "," + std::to_string(g_midiAssignParams[m_rowB].id) : ",-1";
  vxtest::writeFile(dir + "/map.txt", "# saved map\n\n" + line + "\n");
  std::string tooLong = "/" + std::string(1100, 'z');
  std::string loaded, zipAfterChooser;
  bool openAfterRefusal = false;
  size_t alertsAfterChooser = 0;
  int result = run("IDD_OPTION", [&](vx::DialogWindow* d) {
    auto* w = static_cast<OptionWindow*>(d);
    get<vx::TextField>(d, "m_panel_text")->setStringValue("#ff800");  // five digits
    click(d, "m_panel_check");
    get<vx::TextField>(d, "m_text_text")->setStringValue("ff8000");  // no #
    w->loadControllerMap((dir + "/map.txt").c_str());
    // Loading replaces the whole map: row B moves from 7 to 64, and row A loses 20 because the
    // file does not name it.
    loaded = w->midiRow(m_rowB).cc() + " " + w->midiRow(m_rowA).cc();
    w->saveControllerMap((dir + "/saved.txt").c_str());
    // The path has 1101 characters. The setter refuses it with an alert and leaves the old folder
    // in the field.
    w->setZipFolder(tooLong.c_str());  // as if the chooser had given it: refused
    zipAfterChooser = get<vx::TextField>(d, "m_extzip")->stringValue();
    alertsAfterChooser = g_alerts.size();
    // Typing goes around the setter's check, so OK has to test the length itself: it raises the
    // second alert and leaves the dialog open until the text is corrected.
    get<vx::TextField>(d, "m_extzip")->setStringValue(tooLong.c_str());  // typed: OK refuses
    click(d, "ok");
    openAfterRefusal = !d->isClosed() && d->isVisible();
    get<vx::TextField>(d, "m_extzip")->setStringValue(m_zipFolder.c_str());
    click(d, "ok");
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(loaded, "64 -");
  EXPECT_EQ(vxtest::readFile(dir + "/saved.txt"), line + "\n");
  EXPECT_EQ(zipAfterChooser, m_zipFolder);
  EXPECT_EQ(alertsAfterChooser, 1u);
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(g_alerts.size(), 2u);
  // The five-digit colour neither blocks OK nor gets stored: the key is still absent.
  EXPECT_EQ(getIniInt("panelcolor", 12345), 12345);
  EXPECT_EQ(unsigned(getIniInt("textcolor", 0)), 0x0080FFu);
  EXPECT_EQ(engineMap(64), g_midiAssignParams[m_rowB].id);
  EXPECT_EQ(engineMap(0), -1);
  EXPECT_EQ(engineMap(20), -1);
}

// The window that the X server has as the window's WM_TRANSIENT_FOR (what a window manager stacks it
// above), 0 for none.
unsigned long transientForOnServer(vx::Window* window) {
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  unsigned long parent = 0;
  // Fails or leaves data null when the window has no such property, and 0 is returned. GDK hands
  // over 32-bit items as an array of long, which is why the value is read as unsigned long,
  // whatever the size of a long.
  if (gdk_property_get(gtk_widget_get_window(window->widget()), gdk_atom_intern("WM_TRANSIENT_FOR", FALSE),
                       gdk_atom_intern("WINDOW", FALSE), 0, 1, FALSE, &type, &format, &length, &data) &&
      data && format == 32 && length > 0)
    parent = *reinterpret_cast<unsigned long*>(data);
  g_free(data);
  return parent;
}

// Each dialog opened from a panel's view stays above that view's window (transient for it and modal,
// centred on the screen), Escape ends it as Cancel does (nothing written: the settings file byte for
// byte as it was, the save request untouched) and Return as OK does.
TEST_F(OptionDialog, EachDialogStaysAboveThePanelAndEndsOnEscapeOrReturn) {
  const double screenHeight = vx::mainScreenFrame().height;
  vx::Ref<vx::Window> panelWindow =
      vx::Window::create({40, screenHeight - 80 - 340, 466, 340}, vx::WindowStyle::Titled);
  vx::Ref<vx::View> panelView = vx::adopt(new vx::View({0, 0, 466, 340}));
  panelWindow->contentView()->addSubview(panelView.get());
  panelWindow->makeKeyAndOrderFront();
  settle();
  // Taken after settle(), since a widget has no GDK window, and so no X id, before it is realized.
  const unsigned long panelOnServer = gdk_x11_window_get_xid(gtk_widget_get_window(panelWindow->widget()));
  const struct {
    const char* dialog;
    const char* key;
    int result;
  } cases[] = {{"IDD_OPTION", "Escape", 0},
               {"IDD_OPTION", "Return", 1},
               {"IDD_SAVESOUND", "Escape", 0},
               {"IDD_SAVESOUND", "Return", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dialog) + " " + c.key);
    // Set again for each case, as a Return on the option dialog has stored 150. The file is read
    // only after this, so the comparison sees just what the dialog does.
    setIniInt("coordinatesscale", 155);  // written through to the file
    const std::string settingsFile = vx::preferencesFilePath(getIniPath());
    const std::string settingsBefore = vxtest::readFile(settingsFile);
    tagWriteProgramInfo record{-7, -7, "untouched", 1};
    g_pWPI = &record;
    bool transient = false, modal = false, closedByKey = false;
    unsigned long onServer = 0;
    // Starts far outside the tolerance of 1.0 used below, which leaves room for the half pixel of
    // an odd width or height, so a step that did not run fails the check.
    vx::Point offCentre{99, 99};
    int result = run(
        c.dialog,
        [&](vx::DialogWindow* d) {
          settle();
          // GTK's own record of the parent; the value read from the X server next shows that the
          // relation has also reached what a window manager sees.
          transient =
              gtk_window_get_transient_for(GTK_WINDOW(d->widget())) == GTK_WINDOW(panelWindow->widget());
          modal = gtk_window_get_modal(GTK_WINDOW(d->widget()));
          onServer = transientForOnServer(d);
          const vx::Rect f = d->frame(), screen = vx::mainScreenFrame();
          offCentre = {f.x + f.width / 2 - (screen.x + screen.width / 2),
                       f.y + f.height / 2 - (screen.y + screen.height / 2)};
          vx::synth::key(d, c.key);
          closedByKey = d->isClosed();
          // Ends the modal loop even when the key did not, so a failure is reported through
          // closedByKey instead of hanging the test.
          if (!closedByKey) d->performClose();  // not a click: a key may have left a pop-up open
        },
        panelView.get());
    // The record lives for one pass of the loop, so the pointer is dropped with it.
    g_pWPI = nullptr;
    EXPECT_TRUE(transient);
    EXPECT_TRUE(modal);
    EXPECT_EQ(onServer, panelOnServer);
    EXPECT_LE(std::abs(offCentre.x), 1.0);
    EXPECT_LE(std::abs(offCentre.y), 1.0);
    EXPECT_TRUE(closedByKey);
    EXPECT_EQ(result, c.result);
    if (c.result == 0) {
      EXPECT_EQ(vxtest::readFile(settingsFile), settingsBefore);
      EXPECT_EQ(record.bankNo, -7);
    } else if (std::string(c.dialog) == "IDD_OPTION") {
      EXPECT_EQ(getIniInt("coordinatesscale", 0), 150);
    } else {
      EXPECT_EQ(record.bankNo, kBankA);
      EXPECT_EQ(record.progNo, kSlot);
    }
  }
  panelWindow->close();
}

}  // namespace
