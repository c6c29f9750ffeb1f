// CVexanotron: programs. A load reads the sound library's requested program into the current sound,
// converts it to the current patch format and applies it; a save writes the current sound into a slot
// and makes that slot the request, so that the next load finds it in place. MIDI program and bank
// changes arrive here too.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "services/winemu_au.h"
#include "tonekit/params/paramids.h"
#include "tonekit/vexano.h"

void CVexanotron::loadProgram(int origin) {
  if (m_soundLibrary.isReqPatchLoaded()) return;
  // A missing or unreadable file leaves the initial sound under the requested origin.
  m_soundLibrary.loadProgram(&m_initialSound);
  applyLoadedProgram(origin);
}

void CVexanotron::applyLoadedProgram(int origin) {
  convertParams(m_pCurrentSound);
  applyCurrentSound();
  HWND win = m_hSynWin.load(std::memory_order_acquire);
  if (win)
    PostMessageControl(win, WM_USER_PROGRAM_CHANGED, origin, reinterpret_cast<LPARAM>(m_pCurrentSound));
  for (CVoice& voice : m_voices) voice.m_vco.initFreePhase();
}

bool CVexanotron::beginProgramLoad(tagProgramRead* read) {
  if (m_soundLibrary.isReqPatchLoaded()) return false;
  read->bank = m_soundLibrary.m_nReqBankNo;
  read->program = m_soundLibrary.m_nReqProgNo;
  snprintf(read->bankName, sizeof read->bankName, "%s", m_soundLibrary.m_szReqBankName);
  read->sound = m_initialSound;
  return true;
}

void CVexanotron::readProgramFile(tagProgramRead* read) {
  CSoundLibrary::readProgram(read->bank, read->bankName, read->program, &read->sound);
}

void CVexanotron::finishProgramLoad(const tagProgramRead& read, int origin) {
  // A program change from MIDI in between has loaded what the request names now.
  const CSoundLibrary& library = m_soundLibrary;
  if (library.m_nReqBankNo != read.bank || library.m_nReqProgNo != read.program ||
      strcmp(library.m_szReqBankName, read.bankName) != 0 || m_soundLibrary.isReqPatchLoaded())
    return;
  *m_pCurrentSound = read.sound;
  applyLoadedProgram(origin);
}

int CVexanotron::writeProgram(tagWriteProgramInfo* info) {
  const int result = m_soundLibrary.saveProgram(info);
  if (result == 1) {
    m_soundLibrary.setReqBankNo(m_pCurrentSound->m_nBank, nullptr);
    m_soundLibrary.setReqProgNo(m_pCurrentSound->m_nProgram);
  }
  return result;
}

int CVexanotron::writeProgramCopy(const tagWriteProgramInfo* info, const CSoundData& copy) {
  return CSoundLibrary::writeProgramFile(info, copy);
}

void CVexanotron::finishProgramWrite(const tagWriteProgramInfo* info, const CSoundData& copy, int result) {
  CSoundData& sound = *m_pCurrentSound;
  // A program change from MIDI in between made another sound current: the written slot is not its origin.
  if (result != 1 || sound.m_nBank != copy.m_nBank || sound.m_nProgram != copy.m_nProgram ||
      strcmp(sound.m_szBankName, copy.m_szBankName) != 0)
    return;
  m_soundLibrary.takeSavedOrigin(info);
  m_soundLibrary.setReqBankNo(sound.m_nBank, nullptr);
  m_soundLibrary.setReqProgNo(sound.m_nProgram);
}

void CVexanotron::setCurrentProgNameOnly(const tagProgNameLookup* lookup) {
  CSoundData& sound = *m_pCurrentSound;
  sound.m_nBank = m_soundLibrary.m_nReqBankNo;
  snprintf(sound.m_szBankName, sizeof sound.m_szBankName, "%s", m_soundLibrary.m_szReqBankName);
  sound.m_nProgram = m_soundLibrary.m_nReqProgNo;
  if (lookup && lookup->valid && lookup->bank == sound.m_nBank && lookup->program == sound.m_nProgram &&
      strcmp(lookup->bankName, sound.m_szBankName) == 0) {
    snprintf(sound.m_szName, sizeof sound.m_szName, "%s", lookup->name);
  } else {
    CSoundLibrary::getProgramNameColor(sound.m_nBank, sound.m_szBankName, sound.m_nProgram, sound.m_szName,
                                       nullptr, sound.m_nProgram == 0);
  }
  HWND win = m_hSynWin.load(std::memory_order_acquire);
  if (win) {
    PostMessageControl(win, WM_USER_SOUNDPARAM_CHANGED, kParamProgram, 0);
    PostMessageControl(win, WM_USER_SOUNDPARAM_CHANGED, kParamBank, 0);
  }
}

void CVexanotron::receiveProgramChange(int program) {
  m_soundLibrary.setReqProgNo(program);
  loadProgram(0);
}

void CVexanotron::receiveBankChange(int bank) {
  // A most-significant byte other than 0 asks for a bank beyond the last: it selects the last one.
  m_soundLibrary.setReqBankNo(std::clamp(bank, CSoundLibrary::kBankZip, CSoundLibrary::kLastBank), nullptr);
}
