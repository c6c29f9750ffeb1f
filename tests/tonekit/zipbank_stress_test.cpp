// Zip banks rebuilt on the main thread while programs load from them: one thread holds the engine lock and
// loads programs of a zip bank by MIDI program change, another looks the slot name of a saved state up
// without the lock, and the main thread changes the archive's date and rebuilds the zip banks. Every load
// and lookup finds the bank (the old tree or the new one) and reads its patch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/windowsystem.h"
#include "tests/support/test_env.h"
#include "tonekit/vexano.h"
#include "tonekit/vxg.h"

namespace {

void makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr) << path;
  for (const auto& [name, data] : entries) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, data.data(), unsigned(data.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// A new modification time changes the zip folder's hash, so the next check rebuilds every zip bank.
void setModificationTime(const std::string& path, time_t seconds) {
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

int countAlert(const char*, const char*) {
  ADD_FAILURE() << "no archive here is damaged";
  return 0;
}

}  // namespace

TEST(ZipBank_Rebuild, LoadsAndNameLookupsDuringRebuildsFindTheBank) {
  constexpr int kRebuilds = 300;
  const char* const kNames[] = {"Zip Zero", "Zip One"};
  vxg = &vxgArea;
  vx::setAlertHandler(&countAlert);
  const std::string zips = vxtest::makeTempDir("zips");
  const std::string archive = zips + "/A.zip";
  makeZip(archive, {{"001.vxp", std::string(kNames[0]) + "\ncolor=red\nver=113\n2,9\n"},
                    {"002.vxp", std::string(kNames[1]) + "\ncolor=blue\nver=113\n2,5\n"}});
  setIniString("zipfolder", zips.c_str());
  auto engine = std::make_unique<CVexanotron>();
  CSoundLibrary::updateZipFolderPath(zips.c_str());
  ASSERT_EQ(CSoundLibrary::getZipNum(), 1);

  // The saved state of program 1 of the zip bank, whose name a restore looks up ahead.
  {
    std::lock_guard<CEngineLock> hold(engine->m_lock);
    engine->m_soundLibrary.setReqBankNo(CSoundLibrary::kBankZip, "A.zip");
    engine->receiveProgramChange(1);
  }
  ASSERT_STREQ(engine->getCurrentSound()->m_szName, kNames[1]);
  std::vector<uint8_t> chunk(CVexanotron::kChunkSize);
  ASSERT_EQ(engine->makeVSTChunkData(chunk.data(), int(chunk.size())), CVexanotron::kChunkSize);

  std::atomic<bool> done{false};
  std::atomic<int> loads{0}, lookups{0}, missedLoads{0}, missedLookups{0};
  std::thread audio([&] {
    for (int i = 0; !done.load() || i < 2; ++i) {
      std::lock_guard<CEngineLock> hold(engine->m_lock);
      engine->m_soundLibrary.setReqBankNo(CSoundLibrary::kBankZip, "A.zip");
      engine->receiveProgramChange(i % 2);
      if (strcmp(engine->getCurrentSound()->m_szName, kNames[i % 2]) != 0) missedLoads.fetch_add(1);
      loads.fetch_add(1);
    }
  });
  std::thread state([&] {
    auto lookup = std::make_unique<CVexanotron::tagProgNameLookup>();
    for (int i = 0; !done.load() || i < 2; ++i) {
      CVexanotron::prepareChunkProgName(chunk.data(), int(chunk.size()), lookup.get());
      if (!lookup->valid || strcmp(lookup->name, kNames[1]) != 0) missedLookups.fetch_add(1);
      lookups.fetch_add(1);
    }
  });
  struct stat st;
  ASSERT_EQ(stat(archive.c_str(), &st), 0);
  for (int round = 1; round <= kRebuilds; ++round) {
    setModificationTime(archive, st.st_mtime + round);
    CSoundLibrary::checkZipFile();
  }
  done.store(true);
  audio.join();
  state.join();

  EXPECT_EQ(CSoundLibrary::getZipNum(), 1);
  EXPECT_GT(loads.load(), 0);
  EXPECT_GT(lookups.load(), 0);
  EXPECT_EQ(missedLoads.load(), 0) << "of " << loads.load() << " loads";
  EXPECT_EQ(missedLookups.load(), 0) << "of " << lookups.load() << " lookups";
  engine.reset();
  vx::setAlertHandler(nullptr);
}
