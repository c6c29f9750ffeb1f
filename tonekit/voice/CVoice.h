// CVoice: one of the engine's 32 voices, a small pull chain of three stages: the amplifier pulls the
// filter, which pulls the oscillator. Voice allocation hands it its note, velocity, unison place and
// stereo pan, triggers and releases it; the voice mixer pulls it as a mono device and reads its pan.
// A disabled voice renders nothing and pulls none of its stages.
#pragma once

#include "tonekit/sigdev.h"
#include "tonekit/voice/CVca.h"
#include "tonekit/voice/CVcf.h"
#include "tonekit/voice/CVco.h"

class CLFO;

class CVoice : public CSignalDevice {
 public:
  // Values of getCurStatus, also the editor's voice lamps.
  enum { kStatusDisabled = 0, kStatusHeld = 1, kStatusReleasing = 2, kStatusIdle = 3 };

  CVoice();
  ~CVoice() override;

  int processSignal(int n, float* buf, int* silent) override;
  float getPanVal() override { return m_fPanVal; }

  void enable(int on) { m_bEnable = on; }
  // Hands both engine LFOs to every stage: slot 0 to oscillator, filter, amplifier, then slot 1.
  void setLfo(CLFO* lfo1, CLFO* lfo2);
  // LFO i was switched or re-routed: every stage decides again whether it follows it.
  void changeLFOSetting(int i);
  // The note to play; glides from the previous pitch unless portamento auto mode is on and the voice
  // is not held.
  void setNoteInfo(int note, int velocity);
  void setUnisonInfo(CVoice* first, int num, int index);
  void setUnisonPhaseShift(int v) { m_fUnisonPhaseShift = float(v) / 127.0f; }
  void trigger();
  void release(int velocity);
  int getCurStatus() const;

  // processSignal in two halves for a renderer that runs several voices' filter kernels side by side:
  // renderFront renders the oscillator and walks the filter with its kernels deferred; once
  // CVcf::runDeferredKernels has run them, renderBack finishes the filter and runs the amplifier. A
  // voice that needs no second half (silent, or rendered whole) says so through backPending().
  int renderFront(int n, float* buf, int* silent);
  void renderBack(float* buf, int* silent);
  bool backPending() const { return m_bBackPending != 0; }

  CVco m_vco;
  CVcf m_vcf;
  CVca m_vca;
  CLFO* m_pLfo[2];
  int m_bEnable;
  int m_nPortamentAutoMode;
  float m_fPanVal;  // -1 (left) .. 1 (right)
  float m_fUnisonPhaseShift;
  int m_nUnisonNum;    // voices sounding this voice's note (1 without unison)
  int m_nUnisonIndex;  // this voice's place among them
  int m_nVoiceNo;      // index in the engine, set by voice allocation
  int m_bNoteOn;       // the key is held: from trigger until release
  int m_nNote;
  int m_nVelocity;
  int m_bBackPending;
  int m_nFrontFrames;
  int m_nFrontSilent;
};
