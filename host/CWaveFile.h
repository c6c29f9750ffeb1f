// CWaveFile: a stereo 32-bit float WAV file written through libsndfile into an output file (COutputFile),
// which takes the destination's name only when the whole file is written: a failed or interrupted render
// never leaves half a file under that name, nor replaces what was there.
#pragma once

#include <string>
#include <vector>

#include "host/COutputFile.h"

struct sf_private_tag;

class CWaveFile {
 public:
  CWaveFile() = default;
  ~CWaveFile();  // discards an uncommitted file
  CWaveFile(const CWaveFile&) = delete;
  CWaveFile& operator=(const CWaveFile&) = delete;

  // The most frames a file holds: a WAV file's sizes are 32-bit byte counts.
  static long long maxFrames();

  // Checks the destination against the inputs (COutputFile::check) and opens the file.
  bool create(const std::string& path, const std::vector<std::string>& inputs, int rate, std::string* error);
  bool write(const float* left, const float* right, unsigned frames, std::string* error);
  // The largest magnitude of every sample written so far (1 is full scale).
  float peak() const { return m_fPeak; }
  // Closes the file and gives it its name.
  bool commit(std::string* error);
  void discard();

 private:
  sf_private_tag* m_pFile = nullptr;
  COutputFile m_file;
  std::vector<float> m_interleaved;
  float m_fPeak = 0;
};
