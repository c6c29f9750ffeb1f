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
  convertParams(m_pCurrentSound);
  applyCurrentSound();
  HWND win = m_hSynWin.load(std::memory_order_relaxed);
  if (win)
    PostMessageControl(win, WM_USER_PROGRAM_CHANGED, origin, reinterpret_cast<LPARAM>(m_pCurrentSound));
  for (CVoice& voice : m_voices) voice.m_vco.initFreePhase();
}

int CVexanotron::writeProgram(tagWriteProgramInfo* info) {
  const int result = m_soundLibrary.saveProgram(info);
  if (result == 1) {
    m_soundLibrary.setReqBankNo(m_pCurrentSound->m_nBank, nullptr);
    m_soundLibrary.setReqProgNo(m_pCurrentSound->m_nProgram);
  }
  return result;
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
  HWND win = m_hSynWin.load(std::memory_order_relaxed);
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
