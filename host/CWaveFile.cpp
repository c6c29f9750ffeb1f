// CWaveFile: the temporary file is made with mkstemp beside the destination (same folder, so the
// rename is atomic) and given the mode a newly created file would have.
#include "host/CWaveFile.h"

#include <errno.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Writes stereo float audio to a temporary file and renames it over the destination at the end.
// The order is create(), write() per block, then commit(); m_szTemp is non-empty just while a
// temporary file is owned, and discard() relies on that to know what to remove.
constexpr long long kLargestRiffBytes = 0xFFFFFFFFLL;
constexpr long long kHeaderRoom = 4096;  // the header and the chunks libsndfile adds
constexpr long long kBytesPerFrame = 2 * sizeof(float);

}  // namespace

CWaveFile::~CWaveFile() {
  discard();
}

// (4294967295 - 4096) / 8 gives 536870399 frames, about 3.1 hours at 48000 Hz.
long long CWaveFile::maxFrames() {
  return (kLargestRiffBytes - kHeaderRoom) / kBytesPerFrame;
}

bool CWaveFile::create(const char* path, int rate, std::string* error) {
  discard();
  m_szPath = path;
  m_szTemp = m_szPath + ".XXXXXX";
  int fd = mkstemp(m_szTemp.data());
  if (fd < 0) {
    *error = "cannot write " + m_szPath + ": " + strerror(errno);
    // No file was made, so discard() must find no name to unlink.
    m_szTemp.clear();
    return false;
  }
  // The mask can be read only by setting it, hence the second call to restore it. With mask 022
  // the file gets 0644 instead of mkstemp's 0600.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  m_pFile = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (!m_pFile) {
    *error = "cannot write " + m_szPath + ": " + sf_strerror(nullptr);
    close(fd);
    discard();
    return false;
  }
  return true;
}

bool CWaveFile::write(const float* left, const float* right, unsigned frames, std::string* error) {
  m_interleaved.resize(2 * size_t(frames));
  for (unsigned k = 0; k < frames; ++k) {
    m_interleaved[2 * k] = left[k];
    m_interleaved[2 * k + 1] = right[k];
  }
  if (sf_writef_float(m_pFile, m_interleaved.data(), frames) != sf_count_t(frames)) {
    *error = "cannot write " + m_szPath + ": " + sf_strerror(m_pFile);
    return false;
  }
  return true;
}

bool CWaveFile::commit(std::string* error) {
  sf_write_sync(m_pFile);
  const int closed = sf_close(m_pFile);
  // The handle is gone even if closing failed; discard() must not close it again.
  m_pFile = nullptr;
  if (closed != 0) {
    *error = "cannot write " + m_szPath + ": " + sf_error_number(closed);
    discard();
    return false;
  }
  if (rename(m_szTemp.c_str(), m_szPath.c_str()) != 0) {
    *error = "cannot write " + m_szPath + ": " + strerror(errno);
    discard();
    return false;
  }
  m_szTemp.clear();
  return true;
}

void CWaveFile::discard() {
  if (m_pFile) sf_close(m_pFile);
  m_pFile = nullptr;
  if (!m_szTemp.empty()) unlink(m_szTemp.c_str());
  m_szTemp.clear();
}
