// Zip banks rebuilt on the main thread while programs load from them: one thread holds the engine lock and
// loads programs of a zip bank by MIDI program change, another looks the slot name of a saved state up
// without the lock, and the main thread changes the archive's date and rebuilds the zip banks. Every load
// and lookup finds the bank (the old tree or the new one) and reads its patch. Two pause points make the
// gaps certain: at a slot's file read, a program change into that bank must find its locks free; after a
// zip bank's lookup, a rebuild must not get in before the bank is used.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/pausepoint.h"
#include "platform/foundation/readfile.h"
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

namespace {

const char* const kSlotNames[] = {"Slot One", "Slot Two"};

std::string patchText(int slot) {
  return std::string(kSlotNames[slot]) + "\ncolor=red\nver=113\n2,9\n";
}

// Bank 3 and the zip bank Pads.zip, each with the patch files of slots 0 and 1, and an engine over them.
struct tagTwoBanks {
  std::string archive;
  std::unique_ptr<CVexanotron> engine;
};

tagTwoBanks makeTwoBanks() {
  vxg = &vxgArea;
  tagTwoBanks banks;
  const std::string folder = vxtest::makeTempDir("soundbank03");
  const std::string zips = vxtest::makeTempDir("zips");
  // A name of its own: an archive of the same name and size is taken as unpacked already.
  banks.archive = zips + "/Pads.zip";
  makeZip(banks.archive, {{"001.vxp", patchText(0)}, {"002.vxp", patchText(1)}});
  for (int slot = 0; slot < 2; ++slot) {
    char name[16];
    snprintf(name, sizeof name, "/%03d.vxp", slot + 1);
    vxtest::writeFile(folder + name, patchText(slot));
  }
  banks.engine = std::make_unique<CVexanotron>();
  CSoundLibrary::changeBankFolder(3, folder.c_str());
  CSoundLibrary::updateZipFolderPath(zips.c_str());
  return banks;
}

// A MIDI program change on the audio thread: under the engine lock, as the render call makes it.
std::string changeProgram(CVexanotron& engine, int bank, const char* innerPath, int slot) {
  std::lock_guard<CEngineLock> hold(engine.m_lock);
  engine.m_soundLibrary.setReqBankNo(bank, innerPath);
  engine.receiveProgramChange(slot);
  return engine.getCurrentSound()->m_szName;
}

// What the file-read observer saw: armed for one path, it plays the audio thread once, while the
// reader of that file waits in the observer.
struct tagAudioDuringRead {
  std::string path;
  CVexanotron* engine = nullptr;
  int bank = 0;
  const char* innerPath = nullptr;
  std::atomic<bool> armed{false};
  bool locksFree = false;
  std::string loaded;
} g_duringRead;

void programChangeDuringRead(const char* path) {
  if (g_duringRead.path != path || !g_duringRead.armed.exchange(false)) return;
  tagAudioDuringRead& s = g_duringRead;
  std::thread audio([&s] {
    // Tried first, from this other thread: a lock the reader holds would hang the program change.
    CBank* bank = CSoundLibrary::getBank(s.bank, s.innerPath);
    s.locksFree = bank && vxg->zipTreeMutex.try_lock();
    if (!s.locksFree) return;
    vxg->zipTreeMutex.unlock();
    s.locksFree = bank->m_cacheLock.try_lock();
    if (!s.locksFree) return;
    bank->m_cacheLock.unlock();
    s.loaded = changeProgram(*s.engine, s.bank, s.innerPath, 1);
  });
  audio.join();
}

}  // namespace

// A slot's name is read for a saved state, the sound browser or the save dialog while a MIDI program
// change into the same bank comes on the audio thread. Paused at that read, the reader holds no lock
// that the program change takes: the change finds them free and loads its program.
TEST(ZipBank_Locks, AProgramChangeIntoABankGoesOnWhileASlotOfItIsRead) {
  vx::setAlertHandler(&countAlert);
  tagTwoBanks banks = makeTwoBanks();
  ASSERT_EQ(CSoundLibrary::getZipNum(), 1);
  CVexanotron& engine = *banks.engine;
  CVexanotron audio;
  enum class Reader { SavedState, Browser, SaveDialog };
  const struct {
    const char* what;
    int bank;
    const char* innerPath;
    Reader reader;
  } cases[] = {
      {"saved state, zip bank", CSoundLibrary::kBankZip, "Pads.zip", Reader::SavedState},
      {"saved state, numbered bank", 3, "", Reader::SavedState},
      {"browser, zip bank", CSoundLibrary::kBankZip, "Pads.zip", Reader::Browser},
      {"browser, numbered bank", 3, "", Reader::Browser},
      {"save dialog", 3, "", Reader::SaveDialog},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The saved state of slot 0, and the audio engine away from slot 1.
    std::vector<uint8_t> chunk(CVexanotron::kChunkSize);
    ASSERT_EQ(changeProgram(engine, c.bank, c.innerPath, 0), kSlotNames[0]);
    ASSERT_EQ(engine.makeVSTChunkData(chunk.data(), int(chunk.size())), CVexanotron::kChunkSize);
    changeProgram(audio, c.bank, c.innerPath, 5);

    char path[VX_PATH_SIZE];
    ASSERT_EQ(CSoundLibrary::getProgPath(c.bank, c.innerPath, 0, path), 1);
    g_duringRead.path = path;
    g_duringRead.engine = &audio;
    g_duringRead.bank = c.bank;
    g_duringRead.innerPath = c.innerPath;
    g_duringRead.locksFree = false;
    g_duringRead.loaded.clear();
    g_duringRead.armed = true;
    vx::setFileReadObserver(&programChangeDuringRead);
    std::string name;
    switch (c.reader) {
      case Reader::SavedState: {
        auto lookup = std::make_unique<CVexanotron::tagProgNameLookup>();
        CVexanotron::prepareChunkProgName(chunk.data(), int(chunk.size()), lookup.get());
        name = lookup->name;
        break;
      }
      case Reader::Browser:
        CSoundLibrary::lockZipBank();  // as the browser holds the zip banks while it is open
        name = CSoundLibrary::getBank(c.bank, c.innerPath)->m_patches[0].getName();
        CSoundLibrary::unlockZipBank();
        break;
      case Reader::SaveDialog: {
        char text[128] = "";
        Vexanotron_getProgramName(&engine, c.bank, const_cast<char*>(c.innerPath), 0, text);
        name = text;
        break;
      }
    }
    vx::setFileReadObserver(nullptr);
    EXPECT_FALSE(g_duringRead.armed) << "the reader read the slot's file";
    EXPECT_TRUE(g_duringRead.locksFree) << "the audio thread's locks were free during the read";
    EXPECT_EQ(g_duringRead.loaded, kSlotNames[1]) << "the program change loaded during the read";
    EXPECT_EQ(name, kSlotNames[0]);
  }
  banks.engine.reset();
  vx::setAlertHandler(nullptr);
}

namespace {

// Armed, the pause point after a bank's lookup lets a zip rebuild run there once, when nothing keeps
// it out.
struct tagRebuildAtLookup {
  std::string archive;
  time_t mtime = 0;
  std::atomic<bool> armed{false};
  bool rebuilt = false;
} g_rebuildAtLookup;

void rebuildAtLookup(vx::PausePoint where, void*) {
  if (where != vx::PausePoint::BankFound || !g_rebuildAtLookup.armed.exchange(false)) return;
  std::thread main([] {
    // Tried, not waited for: with the tree held by the looker-up, the rebuild would wait on it.
    if (!vxg->zipTreeMutex.try_lock()) return;
    vxg->zipTreeMutex.unlock();
    setModificationTime(g_rebuildAtLookup.archive, ++g_rebuildAtLookup.mtime);
    CSoundLibrary::checkZipFile();
    g_rebuildAtLookup.rebuilt = true;
  });
  main.join();
}

}  // namespace

// A zip rebuild on the main thread frees the banks of the old tree. Between a zip bank's lookup and its
// use (a program change copying its slot's path, a saved state's slot name), it cannot run: the pause
// point there lets one try, every time.
TEST(ZipBank_Rebuild, ARebuildCannotFreeAZipBankBetweenItsLookupAndItsUse) {
  vx::setAlertHandler(&countAlert);
  tagTwoBanks banks = makeTwoBanks();
  ASSERT_EQ(CSoundLibrary::getZipNum(), 1);
  struct stat st;
  ASSERT_EQ(stat(banks.archive.c_str(), &st), 0);
  g_rebuildAtLookup.archive = banks.archive;
  g_rebuildAtLookup.mtime = st.st_mtime;
  CVexanotron& engine = *banks.engine;
  std::vector<uint8_t> chunk(CVexanotron::kChunkSize);
  ASSERT_EQ(changeProgram(engine, CSoundLibrary::kBankZip, "Pads.zip", 1), kSlotNames[1]);
  ASSERT_EQ(engine.makeVSTChunkData(chunk.data(), int(chunk.size())), CVexanotron::kChunkSize);
  vx::setPausePointHook(&rebuildAtLookup);
  for (const char* what : {"program change", "saved state's slot name"}) {
    SCOPED_TRACE(what);
    changeProgram(engine, CSoundLibrary::kBankZip, "Pads.zip", 0);
    g_rebuildAtLookup.rebuilt = false;
    g_rebuildAtLookup.armed = true;
    std::string name;
    if (what[0] == 'p') {
      name = changeProgram(engine, CSoundLibrary::kBankZip, "Pads.zip", 1);
    } else {
      auto lookup = std::make_unique<CVexanotron::tagProgNameLookup>();
      CVexanotron::prepareChunkProgName(chunk.data(), int(chunk.size()), lookup.get());
      name = lookup->name;
    }
    EXPECT_FALSE(g_rebuildAtLookup.armed) << "the lookup passed its pause point";
    EXPECT_FALSE(g_rebuildAtLookup.rebuilt) << "a rebuild ran between the lookup and the use";
    EXPECT_EQ(name, kSlotNames[1]);
  }
  vx::setPausePointHook(nullptr);
  banks.engine.reset();
  vx::setAlertHandler(nullptr);
}
