// CInst: the MIDI channel-message decoder. It turns one message (status byte with its channel nibble and
// two data bytes) into calls of its own virtual operations: notes, sustain, volume, bank and program
// requests, pitch bend, NRPN and data entry, and a last individual step that sees every controller
// 0..119, channel pressure and pitch bend. It is fed by the component's MIDI queue on the audio thread;
// every channel is treated alike. The engine object derives from it and overrides what is audible.
#pragma once

#include <atomic>
#include <cstdint>

class CInst {
 public:
  CInst();
  virtual ~CInst();

  // Settings keys of the two process-wide switches (default 1 each).
  static constexpr const char* kEnableBankSelectKey = "enableBankSelect";
  static constexpr const char* kEnableProgramChangeKey = "enableProgramChange";

  virtual void processMIDIShortDataIndividual(unsigned char status, unsigned char data1, unsigned char data2);
  virtual void noteOn(int key, int velocity);
  virtual void noteOff(int key);
  virtual void noteOffAll();
  virtual void noteOnFromArp(int key, int velocity);
  virtual void noteOffFromArp(int key);
  virtual void setModulationWheel(unsigned char value);
  virtual void changedNRPNData(int msb);
  virtual void setVolume(unsigned char value);
  virtual void setSustainEnable(int on);
  virtual void resetAllControl();
  virtual void receiveProgramChange(int program);
  virtual void receiveBankChange(int bank);
  virtual void setPitchBend(short bend);

  void processMIDIShortData(unsigned char status, unsigned char data1, unsigned char data2);
  void setDataEntryHI(unsigned char v);
  void setDataEntryLO(unsigned char v);

  // The switches are reached through the object's pointers only, so that the editor's copy of this code,
  // working on the component's engine, reads and writes the component's switches and not its own.
  // They are written on the main thread while the audio thread decodes, hence atomic.
  void enableBankSelect(int on) { m_pEnableBankSelect->store(on, std::memory_order_relaxed); }
  void enableProgramChange(int on) { m_pEnableProgChange->store(on, std::memory_order_relaxed); }
  int getEnableBankSelect() const { return m_pEnableBankSelect->load(std::memory_order_relaxed); }
  int getEnableProgramChange() const { return m_pEnableProgChange->load(std::memory_order_relaxed); }
  // Loads both switches from the settings; every engine construction does this.
  void readSwitchSettings();

  uint8_t m_nNRPNMSB;
  uint8_t m_nNRPNLSB;
  uint8_t m_nDataEntryLSB;
  uint8_t m_nDataEntryMSB;
  int16_t m_nBendRange;  // semitones; written by the pitch-bend-range parameter, read by the bend glide
  int16_t m_nBankNo;     // controller 0 in the high byte, controller 32 in the low byte
  std::atomic<int>* m_pEnableBankSelect;
  std::atomic<int>* m_pEnableProgChange;

  static std::atomic<int> s_bEnableBankSelect;
  static std::atomic<int> s_bEnableProgChange;

 private:
  void processControlChange(unsigned char status, unsigned char number, unsigned char value);
};
