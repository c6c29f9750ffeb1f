// The MIDI decoder against a subclass that records every virtual call it receives.
#include "tonekit/midi/CInst.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tonekit/util/vxutil.h"

namespace {

// Formats with fewer than three conversions ignore the surplus arguments, so one helper serves
// every log line.
std::string fmt(const char* f, int a, int b = 0, int c = 0) {
  char s[64];
  snprintf(s, sizeof s, f, a, b, c);
  return s;
}

// Records the calls; noteOffAll and resetAllControl stay the base's, so their fan-out shows in the log.
class CRecordingInst : public CInst {
 public:
  // Calls in the order received; the tests compare the whole list, so an extra or misplaced call
  // fails too.
  std::vector<std::string> m_log;

  // The status is logged in hex and the data bytes in decimal: 0xB0, 7, 100 becomes "ind b0 7
  // 100".
  void processMIDIShortDataIndividual(unsigned char s, unsigned char d1, unsigned char d2) override {
    m_log.push_back(fmt("ind %02x %d %d", s, d1, d2));
  }
  void noteOn(int key, int velocity) override { m_log.push_back(fmt("on %d %d", key, velocity)); }
  void noteOff(int key) override { m_log.push_back(fmt("off %d", key)); }
  void setModulationWheel(unsigned char v) override { m_log.push_back(fmt("mod %d", v)); }
  void changedNRPNData(int msb) override { m_log.push_back(fmt("nrpn %d", msb)); }
  void setVolume(unsigned char v) override { m_log.push_back(fmt("vol %d", v)); }
  void setSustainEnable(int on) override { m_log.push_back(fmt("sus %d", on)); }
  void receiveProgramChange(int p) override { m_log.push_back(fmt("prog %d", p)); }
  void receiveBankChange(int b) override { m_log.push_back(fmt("bank %d", b)); }
  void setPitchBend(short b) override { m_log.push_back(fmt("bend %d", b)); }
};

// One short message. For channel messages the high half of the status is the operation and the low
// half the channel, so 0x9F is a note on for channel 15 counted from 0.
struct tagMsg {
  unsigned char status, data1, data2;
};

// A row of the table: messages fed to a fresh decoder and the exact calls they must cause.
struct tagDecodeCase {
  const char* name;
  int bankSelect;  // the two switches while the messages are decoded
  int progChange;
  std::vector<tagMsg> msgs;
  std::vector<std::string> calls;
};

// The calls of controllers 120 and 123: sustain off, then a note off for every key in ascending order.
std::vector<std::string> allNotesOffCalls() {
  std::vector<std::string> calls{"sus 0"};
  for (int k = 0; k < 128; ++k) calls.push_back(fmt("off %d", k));
  return calls;
}

// Puts both process-wide switches back after each test.
class MidiDecoder : public testing::Test {
 protected:
  void TearDown() override {
    CInst::s_bEnableBankSelect = 1;
    CInst::s_bEnableProgChange = 1;
  }
};
using MidiDecoder_Messages = MidiDecoder;
using MidiDecoder_Controllers = MidiDecoder;
using MidiDecoder_Switches = MidiDecoder;

}  // namespace

// A handled controller calls its own operation first and the individual hook second. Notes and
// program changes don't reach the hook, nor do controllers 120 and above, while channel pressure
// reaches nothing else.
TEST_F(MidiDecoder_Messages, ReachTheirOperationsInOrder) {
  // The bank number is controller 0 times 256 plus controller 32: values 1 and 2 give 256 and then
  // 258, with a call after each byte. Pitch bend is data2 * 128 + data1 - 8192, so 0 and 0x40 give
  // 0, and 127 and 127 give 16383 - 8192 = 8191. Sustain turns on from 64. Data entry reports 1
  // for controller 6 and 0 for controller 38.
  const tagDecodeCase cases[] = {
      {"note on", 1, 1, {{0x90, 60, 100}}, {"on 60 100"}},
      {"any channel alike", 1, 1, {{0x9F, 61, 1}, {0x85, 61, 9}}, {"on 61 1", "off 61"}},
      {"velocity 0 is a note off", 1, 1, {{0x93, 64, 0}}, {"off 64"}},
      {"key bytes of 128 and above", 1, 1, {{0x90, 128, 100}, {0x90, 200, 0}, {0x80, 255, 0}}, {}},
      {"poly pressure, system, data byte", 1, 1, {{0xA0, 60, 10}, {0xF0, 1, 2}, {0xF8, 0, 0}, {0x40, 1, 2}}, {}},
      {"bank 0 then 32", 1, 1, {{0xB0, 0, 1}, {0xB0, 32, 2}},
       {"bank 256", "ind b0 0 1", "bank 258", "ind b0 32 2"}},
      {"bank 32 alone", 1, 1, {{0xB2, 32, 5}}, {"bank 5", "ind b2 32 5"}},
      {"bank msb keeps the low byte", 1, 1, {{0xB0, 32, 3}, {0xB0, 0, 0}},
       {"bank 3", "ind b0 32 3", "bank 3", "ind b0 0 0"}},
      {"bank select off", 0, 1, {{0xB0, 0, 1}, {0xB0, 32, 2}}, {"ind b0 0 1", "ind b0 32 2"}},
      {"program change", 1, 1, {{0xC4, 5, 0}}, {"prog 5"}},
      {"program change off", 1, 0, {{0xC0, 5, 0}}, {}},
      {"channel pressure", 1, 1, {{0xD3, 40, 0}}, {"ind d3 40 0"}},
      {"bend bottom", 1, 1, {{0xE0, 0, 0}}, {"bend -8192", "ind e0 0 0"}},
      {"bend top", 1, 1, {{0xE1, 0x7F, 0x7F}}, {"bend 8191", "ind e1 127 127"}},
      {"bend centre", 1, 1, {{0xE0, 0, 0x40}}, {"bend 0", "ind e0 0 64"}},
      {"sustain threshold", 1, 1, {{0xB0, 64, 63}, {0xB0, 64, 64}},
       {"sus 0", "ind b0 64 63", "sus 1", "ind b0 64 64"}},
      {"wheel, volume, data entry", 1, 1, {{0xB0, 1, 9}, {0xB0, 7, 100}, {0xB0, 6, 3}, {0xB0, 38, 4}},
       {"mod 9", "ind b0 1 9", "vol 100", "ind b0 7 100", "nrpn 1", "ind b0 6 3", "nrpn 0", "ind b0 38 4"}},
      {"controllers without handling of their own", 1, 1, {{0xB0, 10, 1}, {0xB0, 98, 2}, {0xB0, 119, 3}},
       {"ind b0 10 1", "ind b0 98 2", "ind b0 119 3"}},
      {"reset all controllers", 1, 1, {{0xB0, 121, 0}}, {"bend 0", "mod 0"}},
      {"122 and 124 up are ignored", 1, 1, {{0xB0, 122, 0}, {0xB0, 124, 0}, {0xB0, 127, 0}}, {}},
      {"all sound off", 1, 1, {{0xB0, 120, 0}}, allNotesOffCalls()},
      {"all notes off", 1, 1, {{0xB0, 123, 0}}, allNotesOffCalls()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new decoder per row starts with an empty log and bank 0, which rows such as "bank 32
    // alone" rely on.
    CRecordingInst inst;
    // Both switches are set for every row because they are shared by all decoders and would
    // otherwise carry over from the row before.
    inst.enableBankSelect(c.bankSelect);
    inst.enableProgramChange(c.progChange);
    for (const auto& m : c.msgs) inst.processMIDIShortData(m.status, m.data1, m.data2);
    EXPECT_EQ(inst.m_log, c.calls);
  }
}

// Checks the stored bytes instead of the calls, in one running sequence: defaults, values
// received, reset, then bank select off.
TEST_F(MidiDecoder_Controllers, KeepTheirBytes) {
  CRecordingInst inst;
  EXPECT_EQ(inst.m_nBendRange, 12);
  EXPECT_EQ(inst.m_nBankNo, 0);
  inst.processMIDIShortData(0xB0, 99, 12);
  inst.processMIDIShortData(0xB0, 98, 34);
  inst.processMIDIShortData(0xB0, 6, 56);
  inst.processMIDIShortData(0xB0, 38, 78);
  // Bank high byte 1 with low byte 0 gives the 0x100 expected below.
  inst.processMIDIShortData(0xB0, 0, 1);
  EXPECT_EQ(inst.m_nNRPNMSB, 12);
  EXPECT_EQ(inst.m_nNRPNLSB, 34);
  EXPECT_EQ(inst.m_nDataEntryMSB, 56);
  EXPECT_EQ(inst.m_nDataEntryLSB, 78);

  // Reset sets both NRPN bytes to 127 and leaves bank and data entry alone.
  inst.processMIDIShortData(0xB0, 121, 0);
  // 127 in both bytes is the MIDI convention for no parameter selected.
  EXPECT_EQ(inst.m_nNRPNMSB, 127);
  EXPECT_EQ(inst.m_nNRPNLSB, 127);
  EXPECT_EQ(inst.m_nDataEntryMSB, 56);
  EXPECT_EQ(inst.m_nBankNo, 0x100);

  // With bank select off the assembled number does not move.
  inst.enableBankSelect(0);
  // With the switch on, this would have made the bank 0x109.
  inst.processMIDIShortData(0xB0, 32, 9);
  EXPECT_EQ(inst.m_nBankNo, 0x100);
}

// One switch serves every decoder of the image.
TEST_F(MidiDecoder_Switches, AreSharedByEveryDecoder) {
  // Each change is made through one decoder and observed through the other.
  CRecordingInst a, b;
  a.enableProgramChange(0);
  a.enableBankSelect(0);
  EXPECT_EQ(b.getEnableProgramChange(), 0);
  EXPECT_EQ(b.getEnableBankSelect(), 0);
  // Dropped by b although only a was told to ignore program changes.
  b.processMIDIShortData(0xC0, 3, 0);
  EXPECT_TRUE(b.m_log.empty());
  b.enableProgramChange(1);
  // Switched on through b, and a responds again. Its log holds just this one call.
  a.processMIDIShortData(0xC0, 3, 0);
  EXPECT_EQ(a.m_log, std::vector<std::string>{"prog 3"});
}

// Stored text decides each switch, and a missing setting means on.
TEST_F(MidiDecoder_Switches, FollowTheSettings) {
  struct {
    const char* bankSelect;  // stored text, or null for no setting
    const char* progChange;
    int wantBankSelect, wantProgChange;
  } const cases[] = {
      {nullptr, nullptr, 1, 1},
      {"0", "1", 0, 1},
      {"1", "0", 1, 0},
      {"0", "0", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.bankSelect ? c.bankSelect : "-") << "/"
                                    << (c.progChange ? c.progChange : "-"));
    if (c.bankSelect) setIniString(CInst::kEnableBankSelectKey, c.bankSelect);
    if (c.progChange) setIniString(CInst::kEnableProgramChangeKey, c.progChange);
    CRecordingInst inst;
    // Both switches are first set from 7, so the first row shows that the read brings them to 1
    // even when nothing is stored.
    inst.enableBankSelect(7);
    inst.enableProgramChange(7);
    inst.readSwitchSettings();
    EXPECT_EQ(inst.getEnableBankSelect(), c.wantBankSelect);
    EXPECT_EQ(inst.getEnableProgramChange(), c.wantProgChange);
  }
}
