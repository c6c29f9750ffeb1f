// vexano-host: loads the instrument component from its bundle and drives it through the plug-in
// interface as a music application would: plays standard MIDI files into WAV files, lists parameters,
// and saves and restores the instrument's state. Errors are one line on standard error and a non-zero
// exit: 2 for a mistake on the command line, 1 for everything else.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "host/CHostedUnit.h"
#include "host/CMidiSong.h"
#include "host/COutputFile.h"
#include "host/CWaveFile.h"
#include "host/edit.h"
#include "host/options.h"
#include "platform/foundation/preferences.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// Rendered before the song and thrown away, so the bank select and program change reach the engine
// before the parameters are set; every command renders it, so a state saved after it and one restored
// before it play alike.
constexpr unsigned kPrimeFrames = 1;

// MIDI bytes the host sends itself.
constexpr unsigned kControlChange = 0xB0;
constexpr unsigned kProgramChange = 0xC0;
constexpr unsigned kBankSelectMsb = 0;
constexpr unsigned kBankSelectLsb = 32;

// The instrument's settings: its domain and the section of its bank folders.
constexpr const char* kSettingsDomain = "com.vexano.synth";
constexpr const char* kSettingsSection = "global";
constexpr const char* kComponentName = "VexanoAudioUnit.component";
// Where an installed host finds the component, from its own folder (bin/).
constexpr const char* kInstalledComponentFolder = "../lib";

volatile sig_atomic_t g_bInterrupted = 0;

void onInterrupt(int) {
  g_bInterrupted = 1;
}

int fail(const std::string& message, int code = kExitFailure) {
  fprintf(stderr, "vexano-host: %s\n", message.c_str());
  return code;
}

// The bundle beside the program (the build folder), else where the install rules put it.
std::string defaultComponent() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return kComponentName;
  self[n] = '\0';
  const std::filesystem::path folder = std::filesystem::path(self).parent_path();
  const std::filesystem::path beside = folder / kComponentName;
  std::error_code ec;
  if (std::filesystem::is_directory(beside, ec)) return beside.string();
  return (folder / kInstalledComponentFolder / kComponentName).lexically_normal().string();
}

// Each --bank folder, as an absolute path, over the settings' bank folder for this process only: the
// settings file is neither read for that key nor written.
bool applyBankFolders(const tagHostOptions& o, std::string* error) {
  for (const auto& [bank, folder] : o.m_banks) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
      const bool exists = std::filesystem::exists(std::filesystem::symlink_status(folder, ec));
      *error = "--bank " + std::to_string(bank) + ": " +
               (exists ? folder + " is not a folder" : "no folder " + folder);
      return false;
    }
    const std::string path = std::filesystem::absolute(folder, ec).lexically_normal().string();
    vx::overrideAppPreference(kSettingsSection, "bankfolder" + std::to_string(bank), path, kSettingsDomain);
  }
  return true;
}

// The files a command reads, which none of its outputs may be.
std::vector<std::string> inputsOf(const tagHostOptions& o) {
  std::vector<std::string> inputs;
  if (!o.m_szSong.empty()) inputs.push_back(o.m_szSong);
  if (!o.m_szState.empty()) inputs.push_back(o.m_szState);
  return inputs;
}

// Every output is checked before any work, so nothing is lost to a destination that cannot be written.
bool checkOutputs(const tagHostOptions& o, std::string* error) {
  const std::vector<std::string> inputs = inputsOf(o);
  for (const std::string* out : {&o.m_szOut, &o.m_szSnapshot})
    if (!out->empty() && !COutputFile::check(*out, inputs, error)) return false;
  return true;
}

// A host sets only what the unit flags writable: each --set id must be listed with that flag.
bool checkSets(CHostedUnit& unit, const tagHostOptions& o, std::string* error) {
  if (o.m_sets.empty()) return true;
  std::vector<tagParamRow> rows;
  if (!unit.parameters(&rows, error)) return false;
  for (const auto& [id, value] : o.m_sets) {
    auto row =
        std::find_if(rows.begin(), rows.end(), [id = id](const tagParamRow& r) { return r.m_nId == id; });
    if (row == rows.end()) {
      *error = "--set " + std::to_string(id) + ": the component lists no parameter " + std::to_string(id);
      return false;
    }
    if (!row->m_bWritable) {
      *error = "--set " + std::to_string(id) + ": parameter " + std::to_string(id) + " is read-only (flags " +
               (row->m_bReadable ? "r" : "-") + "-), which a host does not set";
      return false;
    }
  }
  return true;
}

// The state, then bank and program, then the parameters: each later step overrides the earlier ones.
bool prepare(CHostedUnit& unit, const tagHostOptions& o, std::string* error) {
  if (!o.m_szState.empty() && !unit.restoreState(o.m_szState.c_str(), error)) return false;
  if (o.m_bProgram) {
    if (!unit.midi(kControlChange, kBankSelectMsb, 0, 0, error) ||
        !unit.midi(kControlChange, kBankSelectLsb, unsigned(o.m_nBank), 0, error) ||
        !unit.midi(kProgramChange, unsigned(o.m_nProgram), 0, 0, error))
      return false;
  }
  float left[kPrimeFrames], right[kPrimeFrames];
  if (!unit.render(kPrimeFrames, left, right, error)) return false;
  for (const auto& [id, value] : o.m_sets)
    if (!unit.setParameter(id, value, error)) return false;
  return true;
}

void showProgress(long long done, long long total, int* shownPercent) {
  const int percent = total > 0 ? int(done * 100 / total) : 100;
  if (percent == *shownPercent) return;
  *shownPercent = percent;
  fprintf(stderr, "\rvexano-host: rendering %3d%%", percent);
  if (percent == 100) fputc('\n', stderr);
  fflush(stderr);
}

int render(CHostedUnit& unit, const CMidiSong& song, const tagHostOptions& o) {
  const double rate = o.m_nRate;
  const long long total = std::llround((song.lengthSeconds() + o.m_dTail) * rate);
  std::string error;
  if (total > CWaveFile::maxFrames()) {
    char text[160];
    snprintf(text, sizeof text, "the song and its tail last %.0f s; a WAV file holds at most %.0f s at %u Hz",
             double(total) / rate, double(CWaveFile::maxFrames()) / rate, o.m_nRate);
    return fail(text);
  }
  CWaveFile wave;
  if (!wave.create(o.m_szOut, inputsOf(o), int(o.m_nRate), &error)) return fail(error);

  // From here an interruption stops at the next block and removes the unfinished file.
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);

  const bool progress = isatty(STDERR_FILENO) != 0;
  int shownPercent = -1;
  CSongEvents events(song);
  tagSongEvent e;
  bool more = events.next(&e);
  std::vector<float> left(o.m_nBlock), right(o.m_nBlock);
  unit.startSong(&song);
  for (long long pos = 0; pos < total;) {
    if (g_bInterrupted) {
      wave.discard();
      if (progress) fputc('\n', stderr);
      return fail("interrupted; " + o.m_szOut + " not written", kExitInterrupted);
    }
    const unsigned frames = unsigned(std::min<long long>(o.m_nBlock, total - pos));
    // Every event whose frame falls in this block, at its offset from the block's start.
    for (; more; more = events.next(&e)) {
      const long long frame = std::llround(e.m_dSeconds * rate);
      if (frame >= pos + frames) break;
      const unsigned offset = unsigned(std::max(frame - pos, 0LL));
      if (!unit.midi(e.m_nStatus, e.m_nData1, e.m_nData2, offset, &error)) return fail(error);
    }
    if (!unit.render(frames, left.data(), right.data(), &error) ||
        !wave.write(left.data(), right.data(), frames, &error))
      return fail(error);
    pos += frames;
    if (progress) showProgress(pos, total, &shownPercent);
  }
  if (!wave.commit(&error)) return fail(error);
  const float peak = wave.peak();
  const double dBFS = peak > 0 ? 20.0 * std::log10(double(peak)) : 0.0;
  char level[48] = "silent";
  if (peak > 0) snprintf(level, sizeof level, "peak %+.1f dBFS", dBFS);
  printf("%s: %.3f s, %u Hz, stereo 32-bit float, %s\n", o.m_szOut.c_str(), double(total) / rate, o.m_nRate,
         level);
  // The float file keeps samples past full scale, but most players and converters clip them.
  static const char kLower[] =
      "lower the master volume (the panel's \"vol\", kept in a state by edit -o) or the song's volume "
      "controllers (CC 7)";
  if (peak > 1.0f)
    fprintf(stderr, "vexano-host: %s peaks at %+.1f dBFS, above full scale, which most players clip; %s\n",
            o.m_szOut.c_str(), dBFS, kLower);
  return 0;
}

int listParameters(CHostedUnit& unit) {
  std::vector<tagParamRow> rows;
  std::string error;
  if (!unit.parameters(&rows, &error)) return fail(error);
  for (const tagParamRow& r : rows)
    printf("%2u  %-28s %c%c  %.6f\n", r.m_nId, r.m_szName.c_str(), r.m_bReadable ? 'r' : '-',
           r.m_bWritable ? 'w' : '-', double(r.m_fValue));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tagHostOptions o;
  std::string error;
  if (!parseHostOptions(argc, argv, &o, &error)) return fail(error, kExitUsage);
  if (o.m_command == HostCommand::kHelp) {
    fputs(hostUsage(), stdout);
    return 0;
  }

  if (!checkOutputs(o, &error) || !applyBankFolders(o, &error)) return fail(error);
  // Before the window system starts threads, which take the signal mask they are born with.
  if (o.m_command == HostCommand::kEdit && o.m_szSnapshot.empty()) holdInterruptsForEditor();

  CMidiSong song;
  if (o.m_command == HostCommand::kRender && !song.load(o.m_szSong.c_str(), &error)) return fail(error);

  const std::string component = o.m_szComponent.empty() ? defaultComponent() : o.m_szComponent;
  CHostedUnit unit;
  if (!unit.open(component.c_str(), o.m_nRate, o.m_nBlock, &error)) return fail(error);
  if (!checkSets(unit, o, &error)) return fail(error, kExitUsage);
  if (!prepare(unit, o, &error)) return fail(error);

  switch (o.m_command) {
    case HostCommand::kRender:
      return render(unit, song, o);
    case HostCommand::kParams:
      return listParameters(unit);
    case HostCommand::kState:
      if (!unit.saveState(o.m_szOut, inputsOf(o), &error)) return fail(error);
      return 0;
    case HostCommand::kEdit: {
      int signal = 0;
      if (!runEditor(unit.unit(), o.m_szSnapshot, inputsOf(o), &signal, &error)) return fail(error);
      if (!o.m_szOut.empty() && !unit.saveState(o.m_szOut, inputsOf(o), &error)) return fail(error);
      if (signal) {
        std::string what = std::string("SIG") + sigabbrev_np(signal) + ": closed the editor";
        if (!o.m_szOut.empty()) what += " and wrote the state to " + o.m_szOut;
        fprintf(stderr, "vexano-host: %s\n", what.c_str());
      }
      return 0;
    }
    default:
      return kExitUsage;
  }
}
