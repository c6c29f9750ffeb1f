// The engine as its one constructor builds it, on real bank folders: its defaults and first program,
// program loads from the library (once per request, none after a save), MIDI program and bank changes
// and their switch, missing patch files, the editor's notice, saves with their results, the editor's
// flat functions, and a master-tune change that retunes a running engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/support/pump.h"
#include "tests/support/test_env.h"
#include "tests/tonekit/support/fx_measure.h"
#include "tests/tonekit/support/test_panel.h"
#include "tonekit/params/paramids.h"
#include "tonekit/vexano.h"
#include "tonekit/vxg.h"

namespace {

using vxtest::makeTempDir;
using vxtest::writeFile;

std::string slotFile(const std::string& folder, int slot) {
  char name[32];
  snprintf(name, sizeof name, "/%03d.vxp", slot + 1);
  return folder + name;
}

// A patch file: name, format version, then "id,value" lines.
void writePatch(const std::string& folder, int slot, const std::string& name,
                const std::vector<std::pair<int, int>>& pairs, int version = 113) {
  std::string text = name + "\nver=" + std::to_string(version) + "\n";
  for (auto [id, v] : pairs) text += std::to_string(id) + "," + std::to_string(v) + "\n";
  writeFile(slotFile(folder, slot), text);
}

std::vector<std::pair<int, int>> pairsOf(const CSoundData& s) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < s.getParamsNum(); ++i) {
    int id, v;
    s.enumParam(i, &id, &v);
    out.push_back({id, v});
  }
  return out;
}

// Interleaved frames, at most 256 per call; a silent answer counts as zeros.
std::vector<float> render(CVexanotron& e, int frames) {
  std::vector<float> out(2 * size_t(frames));
  for (int at = 0; at < frames;) {
    int silent = 0;
    const int got =
        e.processSignalW(std::min(frames - at, vxlimits::kMaxFrames), out.data() + 2 * at, &silent);
    if (got <= 0) break;
    if (silent) std::fill(out.begin() + 2 * at, out.begin() + 2 * (at + got), 0.0f);
    at += got;
  }
  return out;
}

double rmsDb(const std::vector<float>& x, size_t begin) {
  double sum = 0.0;
  for (size_t k = begin; k < x.size(); ++k) sum += double(x[k]) * x[k];
  return 10.0 * std::log10(sum / double(x.size() - begin) + 1e-30);
}

// Bank 0 and bank 3 in fresh folders, set before the first library of the test reads the settings.
class Programs : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vxg->libraryCount, 0);
    m_bank0 = makeTempDir("soundbank00");
    m_bank3 = makeTempDir("soundbank03");
    setIniString("bankfolder0", m_bank0.c_str());
    setIniString("bankfolder3", m_bank3.c_str());
  }
  std::string m_bank0, m_bank3;
};

}  // namespace

// With no patch file for bank 0, slot 0, a new engine holds the initial sound at tempo 120 and volume
// 64, and a note sounds at a plain level.
TEST_F(Programs, NewEngineWithoutFilePlaysTheInitialSound) {
  auto e = std::make_unique<CVexanotron>();
  EXPECT_EQ(e->getBaseTempo(), 120.0f);
  EXPECT_EQ(e->masterVolume, 64);
  EXPECT_EQ(e->getCurrentSound(), &e->m_soundLibrary.m_current);
  EXPECT_EQ(Vexanotron_getCurrentSound(e.get()), e->getCurrentSound());
  const CSoundData& s = *e->getCurrentSound();
  EXPECT_EQ(pairsOf(s), pairsOf(e->m_initialSound));
  EXPECT_EQ(std::string(e->m_initialSound.m_szName), "initial sound");
  EXPECT_EQ(s.m_nBank, 0);
  EXPECT_EQ(s.m_nProgram, 0);
  EXPECT_EQ(s.m_nVersion, 113);
  EXPECT_EQ(Vexanotron_getCurrentSoundBankNo(e.get()), 0);
  EXPECT_EQ(e->m_voiceCtl.m_nPolyNum, 16);  // the initial sound's polyphony, applied

  e->processMIDIShortData(0x90, 60, 100);
  const std::vector<float> out = render(*e, 22050);
  EXPECT_EQ(fxtest::countNonFinite(out), 0);
  const double level = rmsDb(out, 4410);
  EXPECT_GT(level, -30.0);
  EXPECT_LT(level, 0.0);
}

// Program 1 of bank 0 becomes the current sound of a new engine and is applied over the initial sound
// (100 pairs at most); an id outside the sound and common parameters stays stored, unapplied.
TEST_F(Programs, NewEngineLoadsSlot0OfBank0) {
  writePatch(m_bank0, 0, "First", {{kParamOscMix, 127}, {150, 3}, {300, 4}, {kParamDelayDryWet, 40}});
  auto e = std::make_unique<CVexanotron>();
  const CSoundData& s = *e->getCurrentSound();
  EXPECT_EQ(std::string(s.m_szName), "First");
  EXPECT_EQ(s.getParamVal(kParamOscMix), 127);
  EXPECT_EQ(s.getParamVal(kParamDelayDryWet), 40);
  EXPECT_EQ(s.getParamVal(150), 3);
  EXPECT_EQ(s.getParamsNum(), 100) << "the 101st id is dropped";
  EXPECT_EQ(s.getParamVal(300), 0);
  EXPECT_EQ(e->m_voices[17].m_vco.m_fMix, 1.0f);
  int lastId, lastValue;
  s.enumParam(98, &lastId, &lastValue);
  EXPECT_EQ(e->lastParamId, lastId) << "the last pair applied is the initial sound's last, not id 150";
  // Ids of the initial sound that the file lacks keep their initial values.
  EXPECT_EQ(s.getParamVal(kParamPolyphony), e->m_initialSound.getParamVal(kParamPolyphony));
}

// A second load of the same request reads nothing; a new request loads, and an old format version is
// converted. A missing file leaves the initial sound under the requested origin.
TEST_F(Programs, LoadOncePerRequestAndMissingFiles) {
  writePatch(m_bank3, 4, "Old", {{kParamDelayDryWet, 101}}, 100);
  auto e = std::make_unique<CVexanotron>();
  e->setCommonParam(kParamBank, 3, 0);
  e->setCommonParam(kParamProgram, 4, 0);
  e->loadProgram(0);
  EXPECT_EQ(std::string(e->getCurrentSound()->m_szName), "Old");
  EXPECT_EQ(e->getCurrentSound()->getParamVal(kParamDelayDryWet), 50) << "converted from version 100";

  e->setSoundParam(kParamOscMix, 1, 0);
  writePatch(m_bank3, 4, "Changed", {{kParamOscMix, 99}});
  e->loadProgram(0);
  EXPECT_EQ(e->getCurrentSound()->getParamVal(kParamOscMix), 1) << "already loaded: no reload";

  e->setCommonParam(kParamProgram, 50, 0);  // no file
  e->loadProgram(0);
  const CSoundData& s = *e->getCurrentSound();
  EXPECT_EQ(pairsOf(s), pairsOf(e->m_initialSound));
  EXPECT_EQ(s.m_nBank, 3);
  EXPECT_EQ(s.m_nProgram, 50);
}

// A save into bank 3, slot 5 makes that slot the request: the next load does nothing. The results: 1
// saved, 0 a bank without a folder, -1 a zip bank.
TEST_F(Programs, SaveResultsAndNoReloadAfterSave) {
  auto e = std::make_unique<CVexanotron>();
  e->setSoundParam(kParamOscMix, 88, 0);
  tagWriteProgramInfo info{3, 5, "Saved", 0x00112233};
  EXPECT_EQ(e->writeProgram(&info), 1);
  EXPECT_EQ(e->m_soundLibrary.m_nReqBankNo, 3);
  EXPECT_EQ(e->m_soundLibrary.m_nReqProgNo, 5);
  EXPECT_FALSE(vxtest::readFile(slotFile(m_bank3, 5)).empty());
  e->setSoundParam(kParamOscMix, 9, 0);
  e->loadProgram(0);
  EXPECT_EQ(e->getCurrentSound()->getParamVal(kParamOscMix), 9) << "the saved slot counts as loaded";
  EXPECT_EQ(std::string(e->getCurrentSound()->m_szName), "Saved");

  CSoundLibrary::changeBankFolder(8, "");
  tagWriteProgramInfo noFolder{8, 0, "x", 0};
  EXPECT_EQ(e->writeProgram(&noFolder), 0);
  tagWriteProgramInfo zip{-1, 0, "x", 0};
  EXPECT_EQ(e->writeProgram(&zip), -1);
  EXPECT_EQ(e->m_soundLibrary.m_nReqBankNo, 3);
  EXPECT_EQ(e->m_soundLibrary.m_nReqProgNo, 5);
}

// MIDI bank select records the request (a most-significant byte beyond 0 selects bank 99) and program
// change loads it; the editor is told with the current sound.
TEST_F(Programs, MidiBankAndProgramChange) {
  writePatch(m_bank3, 2, "Three", {{kParamOscMix, 64}});
  auto e = std::make_unique<CVexanotron>();
  vx::Ref<vxtest::CTestPanel> panel = vx::adopt(new vxtest::CTestPanel);
  e->setSynWin(panel.get());
  e->processMIDIShortData(0xB0, 0, 1);
  EXPECT_EQ(e->m_soundLibrary.m_nReqBankNo, 99);
  e->processMIDIShortData(0xB0, 0, 0);
  e->processMIDIShortData(0xB0, 32, 3);
  EXPECT_EQ(e->m_soundLibrary.m_nReqBankNo, 3);
  EXPECT_EQ(std::string(e->getCurrentSound()->m_szName), "initial sound") << "nothing loaded yet";
  e->processMIDIShortData(0xC0, 2, 0);
  EXPECT_EQ(std::string(e->getCurrentSound()->m_szName), "Three");
  EXPECT_EQ(e->m_voices[0].m_vco.m_fMix, 64.0f / 127.0f);
  ASSERT_TRUE(vxtest::pumpUntil([&] { return !panel->m_received.empty(); }));
  vxtest::pumpPending();
  const std::vector<std::vector<uint64_t>> want = {
      {WM_USER_PROGRAM_CHANGED, 0, uint64_t(reinterpret_cast<uintptr_t>(e->getCurrentSound()))}};
  EXPECT_EQ(panel->m_received, want);
  e->setSynWin(nullptr);
}

// With "enableProgramChange" stored as 0, a new engine ignores program changes from its first block.
TEST_F(Programs, ProgramChangeSwitchReadAtConstruction) {
  writePatch(m_bank0, 1, "Second", {{kParamOscMix, 10}});
  for (int on : {0, 1}) {
    SCOPED_TRACE(on);
    setIniInt("enableProgramChange", on);
    auto e = std::make_unique<CVexanotron>();
    e->processMIDIShortData(0xC0, 1, 0);
    render(*e, 256);
    EXPECT_EQ(std::string(e->getCurrentSound()->m_szName), on ? "Second" : "initial sound");
  }
}

// A master-tune change through the editor's flat function rebuilds the shared record's note table: the
// running engine's next notes sound at the new tuning.
TEST_F(Programs, MasterTuneRetunesARunningEngine) {
  auto e = std::make_unique<CVexanotron>();
  EXPECT_EQ(&pitchTables(), &vxg->pitch);
  EXPECT_EQ(vcfFreqTable(), vxg->vcfFreqTable);
  for (CVoice& v : e->m_voices) {
    v.m_vco.setShape(CVco::kShapeSine);
    v.m_vco.setMix(0.0f);
    v.m_vca.setSustain(1.0f);
  }
  e->m_effector.setEnable(0);
  e->m_delay.setEnable(0);
  e->m_chorus.setEnable(0);
  constexpr int kFs = 44100;
  for (int cents : {0, 100, -50, 0}) {
    SCOPED_TRACE(cents);
    Vexanotron_setMasterTune(e.get(), cents);
    EXPECT_EQ(vxg->pitch.masterTune.load(), cents);
    e->processMIDIShortData(0x90, 69, 100);
    const std::vector<float> left = fxtest::channel(render(*e, kFs / 2), 0);
    EXPECT_NEAR(fxtest::zeroCrossingFreq(left, kFs, kFs / 10) / (440.0 * std::exp2(cents / 1200.0)), 1.0,
                0.002);
    e->processMIDIShortData(0x80, 69, 0);
    render(*e, kFs);
  }
}

// The editor's flat functions on the engine and its sound.
TEST_F(Programs, FlatFunctions) {
  writePatch(m_bank3, 0, "Zero", {});
  auto e = std::make_unique<CVexanotron>();
  char name[32] = "";
  EXPECT_EQ(Vexanotron_getProgramName(e.get(), 3, nullptr, 0, name), 1);
  EXPECT_EQ(std::string(name), "Zero");
  EXPECT_EQ(Vexanotron_getProgramName(e.get(), -1, const_cast<char*>("no/such"), 0, name), 0);
  EXPECT_EQ(std::string(name), "not found");
  const std::string moved = makeTempDir("moved");
  Vexanotron_changeBankFolder(e.get(), 7, const_cast<char*>(moved.c_str()));
  EXPECT_EQ(std::string(vxg->banks[7].m_szPath), moved);
  EXPECT_EQ(Vexanotron_getZipFolderPath(e.get()), vxg->zipFolder);
  CSoundData* s = e->getCurrentSound();
  EXPECT_EQ(SoundData_getBankNo(s), 0);
  EXPECT_EQ(SoundData_getProgramNo(s), 0);
  EXPECT_EQ(SoundData_getName(s), s->m_szName);
  EXPECT_EQ(SoundData_getColor(s), s->m_nColor);
}

// A second engine built beside the first finds the CC map and the tables built, leaves them as they
// are, and loads its own program 0 of bank 0.
TEST_F(Programs, SecondEngineSharesTheBuiltRecord) {
  writePatch(m_bank0, 0, "First", {{kParamOscMix, 100}});
  auto first = std::make_unique<CVexanotron>();
  first->setSoundParam(kParamOscMix, 3, 0);
  std::vector<int> map(128);
  for (int i = 0; i < 128; ++i) map[size_t(i)] = vxg->ccMap[i].load();
  map[7] = 12;
  CVexanotron::setCCMap(map.data());
  Vexanotron_setMasterTune(first.get(), 30);
  const std::vector<float> cutoff(vxg->vcfFreqTable, vxg->vcfFreqTable + vxtables::kCutoffNum);
  const float a4 = vxg->pitch.note(69);

  auto second = std::make_unique<CVexanotron>();
  EXPECT_EQ(vxg->ccMap[7].load(), 12);
  EXPECT_EQ(vxg->pitch.masterTune.load(), 30);
  EXPECT_EQ(vxg->pitch.note(69), a4);
  EXPECT_EQ(std::vector<float>(vxg->vcfFreqTable, vxg->vcfFreqTable + vxtables::kCutoffNum), cutoff);
  EXPECT_EQ(std::string(second->getCurrentSound()->m_szName), "First");
  EXPECT_EQ(second->getCurrentSound()->getParamVal(kParamOscMix), 100);
  EXPECT_EQ(first->getCurrentSound()->getParamVal(kParamOscMix), 3) << "each engine has its own sound";
  Vexanotron_setMasterTune(first.get(), 0);
}
