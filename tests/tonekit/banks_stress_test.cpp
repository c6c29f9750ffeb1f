// The numbered banks are shared by every instance and the editor. Each thread here plays one of their
// users on one bank: two instances restoring saved states (as the component restores them: the slot's
// name looked up first, then the chunk applied under the engine lock), a MIDI program change, the sound
// browser, the save dialog's lists, a save, and the option dialog's rescan. The threads take turns
// through a relaxed counter, which orders nothing for ThreadSanitizer: only the banks' own guard can,
// so every pair of unguarded accesses to a bank's cache from two threads is reported, whatever the
// timing. Each answer is also checked.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_env.h"
#include "tonekit/vexano.h"
#include "tonekit/vxg.h"

namespace {

constexpr int kBank = 3;
const char* const kSlotNames[] = {"Slot One", "Slot Two", "Slot Three", "Slot Four"};

std::string slotFile(const std::string& folder, int slot) {
  char name[32];
  snprintf(name, sizeof name, "/%03d.vxp", slot + 1);
  return folder + name;
}

// The state a host keeps of an engine playing slot `slot` of the bank.
std::vector<uint8_t> stateOfSlot(CVexanotron& engine, int slot) {
  std::lock_guard<CEngineLock> hold(engine.m_lock);
  engine.m_soundLibrary.setReqBankNo(kBank, nullptr);
  engine.receiveProgramChange(slot);
  std::vector<uint8_t> chunk(CVexanotron::kChunkSize);
  engine.makeVSTChunkData(chunk.data(), int(chunk.size()));
  return chunk;
}

// As the component restores a state.
std::string restore(CVexanotron& engine, const std::vector<uint8_t>& chunk) {
  auto lookup = std::make_unique<CVexanotron::tagProgNameLookup>();
  CVexanotron::prepareChunkProgName(chunk.data(), int(chunk.size()), lookup.get());
  std::lock_guard<CEngineLock> hold(engine.m_lock);
  engine.setVSTChunkData(chunk.data(), int(chunk.size()), CVexanotron::kChunkCurrentVersion, lookup.get());
  return engine.getCurrentSound()->m_szName;
}

}  // namespace

TEST(SharedBanks_Threads, RestoresLoadsAndTheEditorsQueriesOfOneBankDoNotRace) {
  constexpr int kRounds = 150;
  const std::string folder = vxtest::makeTempDir("soundbank03");
  for (int s = 0; s < 4; ++s)
    vxtest::writeFile(slotFile(folder, s), std::string(kSlotNames[s]) + "\ncolor=red\nver=113\n19,40\n");
  auto first = std::make_unique<CVexanotron>();
  auto second = std::make_unique<CVexanotron>();
  ASSERT_EQ(CSoundLibrary::changeBankFolder(kBank, folder.c_str()), 1);
  // Slot 0 makes the restore rescan the folder; slot 2 reads the slot through its cache.
  const std::vector<uint8_t> firstState = stateOfSlot(*first, 0), secondState = stateOfSlot(*second, 2);
  CBank* bank = CSoundLibrary::getBank(kBank, nullptr);
  CSoundData saved;
  fillInitialSound(&saved);

  std::atomic<int> wrong{0};
  auto expectName = [&wrong](const std::string& got, const char* want) {
    if (got != want) wrong.fetch_add(1, std::memory_order_relaxed);
  };
  const struct {
    const char* who;
    std::function<void(int round)> work;
  } users[] = {
      {"first instance restores", [&](int) { expectName(restore(*first, firstState), kSlotNames[0]); }},
      {"second instance restores", [&](int) { expectName(restore(*second, secondState), kSlotNames[2]); }},
      {"MIDI program change",
       [&](int round) {
         std::lock_guard<CEngineLock> hold(second->m_lock);
         second->m_soundLibrary.setReqBankNo(kBank, nullptr);
         second->receiveProgramChange(1 + round % 2);
         expectName(second->getCurrentSound()->m_szName, kSlotNames[1 + round % 2]);
       }},
      {"sound browser",
       [&](int round) {
         bank->checkCache();
         if (bank->getPatchNum() < 4) wrong.fetch_add(1, std::memory_order_relaxed);
         CPatch& patch = bank->m_patches[round % 4];
         expectName(patch.getName(), kSlotNames[round % 4]);
         if (patch.getColor() != 0x0000FF) wrong.fetch_add(1, std::memory_order_relaxed);
       }},
      {"save dialog",
       [&](int) {
         char text[512];
         SoundLibrary_getBankInfo1(kBank, text);
         char noInnerPath[] = "";
         for (int s = 0; s < 4; ++s) {
           char name[128] = "";
           Vexanotron_getProgramName(first.get(), kBank, noInnerPath, s, name);
           expectName(name, kSlotNames[s]);
         }
       }},
      {"save",
       [&](int) {
         tagWriteProgramInfo info{kBank, 9, "Saved", unsigned(-1)};
         if (CSoundLibrary::writeProgramFile(&info, saved) != 1)
           wrong.fetch_add(1, std::memory_order_relaxed);
       }},
      {"option dialog",
       [&](int) {
         char count[32], path[VX_PATH_SIZE];
         SoundLibrary_getBankInfo(kBank, count, path);
         if (atoi(count) < 4) wrong.fetch_add(1, std::memory_order_relaxed);
       }},
  };
  const int kUsers = int(std::size(users));

  std::atomic<int> turn{0};
  std::vector<std::thread> threads;
  for (int u = 0; u < kUsers; ++u)
    threads.emplace_back([&, u] {
      for (int round = 0; round < kRounds; ++round) {
        while (turn.load(std::memory_order_relaxed) != round * kUsers + u) std::this_thread::yield();
        users[u].work(round);
        turn.fetch_add(1, std::memory_order_relaxed);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0) << "answers that named another slot, count or colour";
}
