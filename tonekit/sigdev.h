// CSignalDevice: base of every audio device. Devices form a pull chain: asked for a block, a device
// pulls its input device into the caller's buffer first, then works on it in place. A device may do
// fewer samples than asked (the caller asks again for the rest) and reports silence instead of writing
// zeros; a silent result leaves the buffer undefined.
#pragma once

#include <atomic>

class CSignalDevice {
 public:
  CSignalDevice();
  virtual ~CSignalDevice();

  // Mono render of up to n samples; returns the samples done.
  virtual int processSignal(int n, float* buf, int* silent) = 0;
  // In-place processing of samples the caller already placed in buf, without pulling the input.
  virtual int processSignalForced(int n, float* buf, int* silent);
  // Stereo render of up to n interleaved frames (left first); the base widens the mono render.
  virtual int processSignalW(int n, float* buf, int* silent);
  virtual int processSignalWForced(int n, float* buf, int* silent);
  virtual void onChangeSamplingFreq();
  // Stereo position as a mixer input, -1 (left) .. 1 (right).
  virtual float getPanVal();

  void setSamplingFreq(int rate);
  void inputDeviceIs(CSignalDevice* device) { m_pInputDevice = device; }

  // Shared float-array routines; the 4-wide path gives the plain loop's results, in place included.
  static void mulArray2SSE(float* p, float f, int n);                     // p[i] *= f
  static void addArraySSE(float* d, const float* s, int n);               // d[i] += s[i]
  static void mulArraySSE(float* d, const float* s, float f, int n);      // d[i] = s[i]*f
  static void addMulArraySSE(float* d, const float* a, const float* b, float f, int n);  // a[i]+b[i]*f

  // Written by every constructor, on whichever thread builds an instance, while other instances render.
  static std::atomic<int> m_bSSE;

  CSignalDevice* m_pInputDevice;
  int m_nSamplingFreq;
};

class CSSEChecker {
 public:
  CSSEChecker();
  virtual ~CSSEChecker();
  int m_bEnabled;
};

extern CSSEChecker g_sseChecker;

extern "C" int CheckSSEFunc();
