// What the host tests share: running the built vexano-host as a child process, writing standard MIDI
// files byte by byte, reading WAV files back, measuring pitch and level, and a private bank folder named
// by the test process's own settings.
#pragma once

#include <signal.h>

#include <functional>
#include <string>
#include <vector>

namespace hosttest {

struct tagRun {
  int m_nExit = -1;
  std::string m_szOut;
  std::string m_szErr;
};

// Runs vexano-host with these arguments; standard input is empty. With interruptAfterMs above 0 the
// program gets SIGINT that long after it started.
tagRun runHost(const std::vector<std::string>& args, int interruptAfterMs = 0);

// How a run is started and stopped: m_szProgram replaces the built host (an installed copy);
// m_inChild runs in the child just before the program (dropping privileges, limits); m_sendWhen, asked
// every few milliseconds with the child's pid, says when the program gets m_nSignal.
struct tagSpawn {
  std::string m_szProgram;
  std::function<void()> m_inChild;
  std::function<bool(int pid)> m_sendWhen;
  int m_nSignal = SIGINT;
};
tagRun runHost(const std::vector<std::string>& args, const tagSpawn& spawn);

// True when a window on the X server of $DISPLAY is titled title and on the screen (a top-level one, or
// one of its children under a window manager's frame).
bool hasWindowTitled(const std::string& title);

// The editor's windows on the X server of $DISPLAY, and input sent to them as another client sends it
// (XSendEvent). GDK reads pointer and keys through XInput2 and takes no such events unless the program
// runs with GDK_CORE_DEVICE_EVENTS=1 (see withCoreInputEvents).
struct tagXWindow {
  unsigned long m_nId = 0;  // 0: none
  int m_nWidth = 0, m_nHeight = 0;
  unsigned long m_nTransientFor = 0;  // WM_TRANSIENT_FOR, 0 when unset
};
// A top-level window titled title (or one of its children under a window manager's frame), once it is
// on the screen.
tagXWindow windowTitled(const std::string& title);
// Waits up to seconds for it; m_nId 0 when it did not come.
tagXWindow waitForWindow(const std::string& title, double seconds);
// A left click at (x, y) from the window's top-left corner; a key press and release (an X keysym name).
void clickWindow(unsigned long window, int x, int y);
void typeKey(unsigned long window, const char* keysym);
// As `xdotool windowclose` does.
void destroyWindow(unsigned long window);
// What the window shows now, 0x00RRGGBB from the top row down; empty when it cannot be read.
std::vector<uint32_t> grabWindow(unsigned long window, int* width, int* height);
// What the window shows once it is drawn whole: each quarter of it holds a drawing (more than a few
// colours) and two looks 100 ms apart agree. Empty when that is not so within seconds.
std::vector<uint32_t> grabWhenDrawn(unsigned long window, double seconds, int* width, int* height);
// For tagSpawn::m_inChild.
void withCoreInputEvents();

// True when the process has a file open below folder (also one made unnamed there).
bool hasFileOpenIn(int pid, const std::string& folder);

// One channel event at a tick: two or three bytes.
struct tagMidiEvent {
  int m_nTick;
  std::vector<unsigned char> m_bytes;
};

// A format-0 file: the tempo (microseconds per quarter note) at tick 0, then the events in tick order,
// the end of the track at endTick (or at the last event when it is 0).
std::string midiFile(int ppqn, int microsPerQuarter, const std::vector<tagMidiEvent>& events,
                     int endTick = 0);
// One note on channel 1, as a file; 480 pulses per quarter, 120 bpm.
std::string oneNoteFile(int key, double onSeconds, double offSeconds);

struct tagWave {
  int m_nRate = 0;
  int m_nChannels = 0;
  bool m_bFloat = false;
  std::vector<float> m_left, m_right;
};

// False when the file cannot be read as a sound file.
bool readWave(const std::string& path, tagWave* wave);

// The fundamental in Hz of frames [from, from + count) of a signal, by autocorrelation.
double pitchOf(const std::vector<float>& x, size_t from, size_t count, int rate);
double rmsOf(const std::vector<float>& x, size_t from, size_t count);

using tagPatches = std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>>;

// Writes patch files ("001.vxp" for slot 0 ...) into a new folder; each patch is the initial sound with
// these "id,value" pairs over it.
std::string writeBankFolder(const tagPatches& patches);
// The same, with the test process's settings (bank 0) pointing at it.
std::string makeBank(const tagPatches& patches);

// The instrument's settings file of the test process.
std::string settingsPath();

}  // namespace hosttest
