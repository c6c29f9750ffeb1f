// CInst: decoding of MIDI channel messages into the decoder's virtual operations.
#include "tonekit/midi/CInst.h"

#include "tonekit/util/vxutil.h"

// Sorts a channel message by the high nibble of its status, with control changes going through a
// second switch on the controller number. Most operations called here have empty bodies, so a
// derived class supplies their effect, while NRPN, data entry and bank bytes are kept in the
// object. Controllers 0..119 also reach processMIDIShortDataIndividual after their own case has
// run; channel mode messages return before it.
std::atomic<int> CInst::s_bEnableBankSelect{1};
std::atomic<int> CInst::s_bEnableProgChange{1};

namespace {

enum : unsigned char {
  kNoteOff = 0x80,
  kNoteOn = 0x90,
  kPolyPressure = 0xA0,
  kControlChange = 0xB0,
  kProgramChange = 0xC0,
  kChannelPressure = 0xD0,
  kPitchBend = 0xE0,
  kSystem = 0xF0,
};

enum : unsigned char {
  kCcBankSelectMsb = 0,
  kCcModulation = 1,
  kCcDataEntryMsb = 6,
  kCcVolume = 7,
  kCcBankSelectLsb = 32,
  kCcDataEntryLsb = 38,
  kCcSustain = 64,
  kCcNrpnLsb = 98,
  kCcNrpnMsb = 99,
  kCcLastIndividual = 119,
  kCcAllSoundOff = 120,
  kCcResetAllControllers = 121,
  kCcAllNotesOff = 123,
};

constexpr int kKeyCount = 128;

}  // namespace

// The switches are only pointed at, so constructing an object leaves their current values alone
// until readSwitchSettings runs.
CInst::CInst()
    : m_nNRPNMSB(0),
      m_nNRPNLSB(0),
      m_nDataEntryLSB(0),
      m_nDataEntryMSB(0),
      m_nBendRange(12),
      m_nBankNo(0),
      m_pEnableBankSelect(&s_bEnableBankSelect),
      m_pEnableProgChange(&s_bEnableProgChange) {}

CInst::~CInst() = default;

void CInst::processMIDIShortDataIndividual(unsigned char, unsigned char, unsigned char) {}
void CInst::noteOn(int, int) {}
void CInst::noteOff(int) {}

// Sustain goes off first, so an override that holds released keys under the pedal lets them go.
// Every key gets a noteOff, sounding or not.
void CInst::noteOffAll() {
  setSustainEnable(0);
  for (int k = 0; k < kKeyCount; ++k) noteOff(k);
}

void CInst::noteOnFromArp(int, int) {}
void CInst::noteOffFromArp(int) {}
void CInst::setModulationWheel(unsigned char) {}
void CInst::changedNRPNData(int) {}
void CInst::setVolume(unsigned char) {}
void CInst::setSustainEnable(int) {}

void CInst::resetAllControl() {
  setPitchBend(0);
  setModulationWheel(0);
  // 127/127 is MIDI's null parameter number: nothing is selected. Data entry bytes are still
  // stored and reported.
  m_nNRPNMSB = 127;
  m_nNRPNLSB = 127;
}

void CInst::receiveProgramChange(int) {}
void CInst::receiveBankChange(int) {}
void CInst::setPitchBend(short) {}

void CInst::setDataEntryHI(unsigned char v) {
  // Stored before the call, so an override of changedNRPNData reads the new byte; the argument
  // tells which half arrived.
  m_nDataEntryMSB = v;
  changedNRPNData(1);
}

void CInst::setDataEntryLO(unsigned char v) {
  m_nDataEntryLSB = v;
  changedNRPNData(0);
}

void CInst::readSwitchSettings() {
  enableBankSelect(getIniInt(kEnableBankSelectKey, 1));
  enableProgramChange(getIniInt(kEnableProgramChangeKey, 1));
}

void CInst::processMIDIShortData(unsigned char status, unsigned char data1, unsigned char data2) {
  if (status < 0x80 || status >= kSystem) return;
  switch (status & 0xF0) {
    case kNoteOn:
      if (data2 != 0) {
        // A byte can hold up to 255, so keys above 127 are dropped here.
        if (data1 < kKeyCount) noteOn(data1, data2);
        return;
      }
      [[fallthrough]];  // velocity 0 is a note off
    case kNoteOff:
      if (data1 < kKeyCount) noteOff(data1);
      return;
    case kControlChange:
      processControlChange(status, data1, data2);
      return;
    case kProgramChange:
      if (getEnableProgramChange()) receiveProgramChange(data1);
      return;
    case kChannelPressure:
      processMIDIShortDataIndividual(status, data1, data2);
      return;
    case kPitchBend:
      // data1 holds the low 7 bits: 0 and 64 give 0, 0 and 0 give -8192, 127 and 127 give 8191.
      setPitchBend(static_cast<short>(data1 + 128 * data2 - 8192));
      processMIDIShortDataIndividual(status, data1, data2);
      return;
    default:  // polyphonic key pressure
      return;
  }
}

void CInst::processControlChange(unsigned char status, unsigned char number, unsigned char value) {
  switch (number) {
    case kCcBankSelectMsb:
      if (getEnableBankSelect()) {
        // Replaces the high byte only: value 2 over low byte 5 gives 0x0205, or 517. Each half is
        // announced at once, so a pair makes two calls.
        m_nBankNo = static_cast<int16_t>((value << 8) | (m_nBankNo & 0xFF));
        receiveBankChange(m_nBankNo);
      }
      break;
    case kCcModulation:
      setModulationWheel(value);
      break;
    case kCcDataEntryMsb:
      setDataEntryHI(value);
      break;
    case kCcVolume:
      setVolume(value);
      break;
    case kCcBankSelectLsb:
      if (getEnableBankSelect()) {
        m_nBankNo = static_cast<int16_t>((m_nBankNo & 0xFF00) | value);
        receiveBankChange(m_nBankNo);
      }
      break;
    case kCcDataEntryLsb:
      setDataEntryLO(value);
      break;
    case kCcSustain:
      setSustainEnable(value > 63 ? 1 : 0);
      break;
    case kCcNrpnLsb:
      m_nNRPNLSB = value;
      break;
    case kCcNrpnMsb:
      m_nNRPNMSB = value;
      break;
    case kCcAllSoundOff:
    case kCcAllNotesOff:
      noteOffAll();
      return;
    case kCcResetAllControllers:
      resetAllControl();
      return;
    default:
      if (number > kCcLastIndividual) return;  // 122, 124 and above
      break;
  }
  processMIDIShortDataIndividual(status, number, value);
}
