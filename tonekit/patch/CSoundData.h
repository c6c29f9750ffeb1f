// CSoundData: one sound (program): its name, colour, up to 100 (parameter id, value) pairs in the order
// they were first set, where it was loaded from, and the patch format version its values are written
// in. Records are embedded by value and copied freely; the engine's initial sound is the default every
// program load and state restore starts from.
#pragma once

constexpr int kSoundNameSize = 32;     // name bytes with the NUL: at most 31 characters
constexpr int kSoundParamSlots = 100;  // pairs a record can hold
constexpr int kSoundBankNameSize = 2048;
constexpr int kPatchVersionCurrent = 113;
constexpr int kColorDefault = -1;  // the panel's own colour
constexpr int kBankZip = -1;       // m_nBank of a sound from a zip bank

class CSoundData {
 public:
  CSoundData();
  virtual ~CSoundData();

  // Frees every pair and names the record "not defined"; origin, colour and version stay.
  void init();
  // Replaces the value of a stored id, else takes the first free slot; with 100 other ids stored the
  // call changes nothing.
  void setParamVal(int id, int value);
  // The value of the first pair in use with this id; 0 when absent.
  int getParamVal(int id) const;
  int getParamsNum() const { return m_nParamNum; }
  // The i-th pair in use, 0 <= i < getParamsNum().
  void enumParam(int i, int* id, int* value) const;

  char m_szName[kSoundNameSize];
  int m_nColor;                      // 0x00BBGGRR or kColorDefault
  int m_nParamId[kSoundParamSlots];  // -1: free slot
  int m_nParamVal[kSoundParamSlots];
  int m_nParamNum;
  int m_nBank;                            // 0..99, or kBankZip
  char m_szBankName[kSoundBankNameSize];  // a zip bank's path inside the zip tree; empty otherwise
  int m_nProgram;                         // slot 0..127, -1 none
  int m_nVersion;                         // patch format version of the values
};

// Fills a freshly constructed record with the sound that plays when no patch file is found: version
// 113, the default colour, the name "initial sound" and one pair for every sound parameter.
void fillInitialSound(CSoundData* sound);

// Editor-facing accessors of a record.
extern "C" {
int SoundData_getBankNo(CSoundData* sound);
int SoundData_getProgramNo(CSoundData* sound);
char* SoundData_getName(CSoundData* sound);
int SoundData_getColor(CSoundData* sound);
}
