// CHostedUnit: one instance of an instrument component, opened and driven through the plug-in interface
// the way a music application does it: stereo float output at the host's rate and block size, MIDI
// events at frame offsets into the next block, parameters as host values 0..1, the saved state as an
// XML property-list file, and the beat-and-tempo callback answered from the song being played.
#pragma once

#include <string>
#include <vector>

#include "platform/audiounit/audiounit.h"

class CMidiSong;

struct tagParamRow {
  AudioUnitParameterID m_nId;
  std::string m_szName;  // empty when the unit gives none
  bool m_bReadable;
  bool m_bWritable;
  AudioUnitParameterValue m_fValue;
};

class CHostedUnit {
 public:
  CHostedUnit() = default;
  ~CHostedUnit();
  CHostedUnit(const CHostedUnit&) = delete;
  CHostedUnit& operator=(const CHostedUnit&) = delete;

  // Loads the component bundle and opens and initialises one instance. Each failure gives a one-line
  // reason.
  bool open(const char* bundlePath, double rate, unsigned blockFrames, std::string* error);

  // Refuses, as hosts do, a state that names another component (its "type", "subtype" and
  // "manufacturer") or whose data the unit does not take.
  bool restoreState(const char* path, std::string* error);
  // Writes the state to path, which may not be one of the inputs (COutputFile).
  bool saveState(const std::string& path, const std::vector<std::string>& inputs, std::string* error);
  bool setParameter(AudioUnitParameterID id, AudioUnitParameterValue value, std::string* error);
  // Every listed parameter with its info and current value; false when the unit will not list them.
  bool parameters(std::vector<tagParamRow>* rows, std::string* error);

  bool midi(unsigned status, unsigned data1, unsigned data2, unsigned offset, std::string* error);
  // Renders one block of at most the block size into two channel buffers.
  bool render(unsigned frames, float* left, float* right, std::string* error);

  // The instance, for the editor to be shown on.
  AudioUnit unit() const { return m_unit; }

  // From now on the tempo callback answers from this song, its start at the next rendered frame.
  void startSong(const CMidiSong* song);

 private:
  static OSStatus beatAndTempo(void* self, double* beat, double* tempo);
  bool isOwnState(VXPlistRef state, const char* path, std::string* error) const;

  AudioComponentDescription m_desc{};
  AudioUnit m_unit = nullptr;
  double m_dRate = 0;
  double m_dSampleTime = 0;
  double m_dSongStart = 0;
  const CMidiSong* m_pSong = nullptr;
};
