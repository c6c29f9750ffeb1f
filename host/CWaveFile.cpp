// CWaveFile: libsndfile writes into the output file's descriptor, which stays the output file's to close.
#include "host/CWaveFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Writes stereo float audio to a temporary file and renames it over the destination at the end.
// The order is create(), write() per block, then commit(); m_szTemp is non-empty just while a
// temporary file is owned, and discard() relies on that to know what to remove.
constexpr long long kLargestRiffBytes = 0xFFFFFFFFLL;
constexpr long long kHeaderRoom = 4096;  // the header and the chunks libsndfile adds
constexpr long long kBytesPerFrame = 2 * sizeof(float);

// libsndfile's text for a failed system call is "System error : " and the system's reason; the reason
// alone is what a user needs.
std::string reasonOf(const char* text) {
  static const char kSystemError[] = "System error : ";
  std::string reason = text ? text : "unknown error";
  if (reason.compare(0, strlen(kSystemError), kSystemError) == 0) reason.erase(0, strlen(kSystemError));
  while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n')) reason.pop_back();
  return reason;
}

}  // namespace

CWaveFile::~CWaveFile() {
  discard();
}

// (4294967295 - 4096) / 8 gives 536870399 frames, about 3.1 hours at 48000 Hz.
long long CWaveFile::maxFrames() {
  return (kLargestRiffBytes - kHeaderRoom) / kBytesPerFrame;
}

bool CWaveFile::create(const std::string& path, const std::vector<std::string>& inputs, int rate,
                       std::string* error) {
  discard();
  if (!m_file.create(path, inputs, error)) return false;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  m_pFile = sf_open_fd(m_file.fd(), SFM_WRITE, &info, SF_FALSE);
  if (!m_pFile) {
    *error = m_file.failure(reasonOf(sf_strerror(nullptr)));
    discard();
    return false;
  }
  // The PEAK chunk carries the time of writing, so two renders of one song would differ; the summary
  // reports the peak instead.
  sf_command(m_pFile, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  m_fPeak = 0;
  return true;
}

bool CWaveFile::write(const float* left, const float* right, unsigned frames, std::string* error) {
  m_interleaved.resize(2 * size_t(frames));
  for (unsigned k = 0; k < frames; ++k) {
    m_interleaved[2 * k] = left[k];
    m_interleaved[2 * k + 1] = right[k];
    m_fPeak = std::max({m_fPeak, std::fabs(left[k]), std::fabs(right[k])});
  }
  if (sf_writef_float(m_pFile, m_interleaved.data(), frames) != sf_count_t(frames)) {
    *error = m_file.failure(reasonOf(sf_strerror(m_pFile)));
    return false;
  }
  return true;
}

bool CWaveFile::commit(std::string* error) {
  // Closing writes the header's final sizes.
  const int closed = sf_close(m_pFile);
  m_pFile = nullptr;
  if (closed != 0) {
    *error = m_file.failure(reasonOf(sf_error_number(closed)));
    discard();
    return false;
  }
  return m_file.commit(error);
}

void CWaveFile::discard() {
  if (m_pFile) sf_close(m_pFile);
  m_pFile = nullptr;
  m_file.discard();
}
