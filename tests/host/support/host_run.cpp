// The host tests' helpers.
#include "tests/host/support/host_run.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

#include "tests/support/test_env.h"

namespace hosttest {

namespace {

// Cuts n into 7-bit groups, lowest first, then writes them back to front, so that each byte but
// the last written carries the top bit that says more follow. 480 gives the groups 0x60 and 3 and
// is written as 83 60; 0 still gives one byte. Five bytes hold a 32-bit value.
void appendVarLen(std::string* out, unsigned n) {
  unsigned char bytes[5];
  int count = 0;
  bytes[count++] = n & 0x7F;
  while (n >>= 7) bytes[count++] = 0x80 | (n & 0x7F);
  while (count > 0) out->push_back(char(bytes[--count]));
}

// Most significant byte first, as MIDI files store numbers: 500000 in 3 bytes is 07 A1 20. Bits
// above the given width are dropped.
void appendBig(std::string* out, unsigned value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out->push_back(char((value >> (8 * i)) & 0xFF));
}

}  // namespace

tagRun runHost(const std::vector<std::string>& args, int interruptAfterMs) {
  tagSpawn spawn;
  if (interruptAfterMs > 0) {
    // Asked every few milliseconds: true once the time has passed.
    auto start = std::make_shared<timespec>();
    // The clock starts before the fork, so the wait includes the time the child takes to start.
    // The closure shares ownership of the start time, which keeps it alive in the copy that
    // tagSpawn holds.
    clock_gettime(CLOCK_MONOTONIC, start.get());
    spawn.m_sendWhen = [start, interruptAfterMs](int) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      return (now.tv_sec - start->tv_sec) * 1000 + (now.tv_nsec - start->tv_nsec) / 1000000 >=
             interruptAfterMs;
    };
  }
  return runHost(args, spawn);
}

// Forks, redirects the child's three standard streams and collects both outputs until they end.
// m_nExit is the program's own status, 127 when it could not be executed, 128 plus the signal
// number when a signal ended it (130 for SIGINT), and stays -1 when the pipes cannot be made.
tagRun runHost(const std::vector<std::string>& args, const tagSpawn& spawn) {
  constexpr int kAskEveryMs = 5;
  int outPipe[2], errPipe[2];
  tagRun run;
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    // Runs after the streams are redirected, so what it prints lands in the captured output, and
    // before execv, so environment changes such as withCoreInputEvents reach the program.
    if (spawn.m_inChild) spawn.m_inChild();
    std::vector<char*> argv;
    std::string program = spawn.m_szProgram.empty() ? VX_HOST_PROGRAM : spawn.m_szProgram;
    argv.push_back(program.data());
    // execv takes pointers to non-const characters, so the arguments are copied; the copies must
    // stay alive until the call.
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which exit
    // would run and flush a second time.
    _exit(127);
  }
  // The parent has to give up its write ends: a pipe reports its end only when no writer is left,
  // and the loop below runs until both have ended.
  close(outPipe[1]);
  close(errPipe[1]);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.m_szOut, &run.m_szErr};
  int open = 2;
  // Without a condition there is nothing to send, so poll below may block with no timeout; with
  // one, it wakes every 5 ms until the signal is out.
  bool sent = !spawn.m_sendWhen;
  while (open > 0) {
    if (!sent && spawn.m_sendWhen(int(pid))) {
      kill(pid, spawn.m_nSignal);
      sent = true;
    }
    const int ready = poll(fds, 2, sent ? -1 : kAskEveryMs);
    if (ready == 0) continue;
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up has to be read too, as the read of 0 bytes is what closes the descriptor and
      // counts it off. A closed entry is set to -1, which poll ignores.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, size_t(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  // The child is reaped only after both pipes are drained. Waiting first could hang for good, with
  // the child blocked on a full pipe.
  waitpid(pid, &status, 0);
  run.m_nExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// Builds the track first, because its header holds the length in bytes. Events must come in tick
// order: each is stored as the distance from the one before, and a negative distance would wrap to
// a huge one.
std::string midiFile(int ppqn, int microsPerQuarter, const std::vector<tagMidiEvent>& events, int endTick) {
  std::string track;
  appendVarLen(&track, 0);
  track += "\xFF\x51\x03";
  appendBig(&track, unsigned(microsPerQuarter), 3);
  int last = 0;
  for (const tagMidiEvent& e : events) {
    appendVarLen(&track, unsigned(e.m_nTick - last));
    track.append(e.m_bytes.begin(), e.m_bytes.end());
    last = e.m_nTick;
  }
  // An endTick before the last event, as with the default 0, gives a distance of 0, so the track
  // ends at that event.
  appendVarLen(&track, unsigned(std::max(endTick - last, 0)));
  // The length is given because the last byte is zero, which would otherwise end the string early.
  track += std::string("\xFF\x2F\x00", 3);
  std::string file = "MThd";
  appendBig(&file, 6, 4);
  appendBig(&file, 0, 2);
  appendBig(&file, 1, 2);
  appendBig(&file, unsigned(ppqn), 2);
  file += "MTrk";
  appendBig(&file, unsigned(track.size()), 4);
  return file + track;
}

std::string oneNoteFile(int key, double onSeconds, double offSeconds) {
  // 480 pulses per quarter at 120 bpm: 960 ticks a second.
  auto tick = [](double s) { return int(std::lround(s * 960)); };
  return midiFile(480, 500000,
                  {{tick(onSeconds), {0x90, (unsigned char)key, 100}},
                   {tick(offSeconds), {0x80, (unsigned char)key, 0}}});
}

bool readWave(const std::string& path, tagWave* wave) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return false;
  wave->m_nRate = info.samplerate;
  wave->m_nChannels = info.channels;
  wave->m_bFloat = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
                   (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
  std::vector<float> frames(size_t(info.frames) * size_t(std::max(info.channels, 1)));
  sf_count_t got = sf_readf_float(f, frames.data(), info.frames);
  sf_close(f);
  wave->m_left.clear();
  wave->m_right.clear();
  // Only stereo files fill the channels. For another channel count they stay empty, though the
  // result can still be true, so callers check the sizes.
  for (sf_count_t k = 0; k < got && info.channels == 2; ++k) {
    wave->m_left.push_back(frames[2 * k]);
    wave->m_right.push_back(frames[2 * k + 1]);
  }
  return got == info.frames;
}

double pitchOf(const std::vector<float>& x, size_t from, size_t count, int rate) {
  // The search covers 2000 Hz down to 30 Hz: at 44100 Hz, lags 22 to 1470.
  const size_t minLag = size_t(rate / 2000), maxLag = size_t(rate / 30);
  if (from + count + maxLag > x.size()) return 0;
  std::vector<double> r(maxLag + 2, 0.0);
  for (size_t lag = minLag; lag <= maxLag + 1; ++lag) {
    double s = 0;
    for (size_t k = 0; k < count; ++k) s += double(x[from + k]) * x[from + k + lag];
    r[lag] = s;
  }
  double best = 0;
  for (size_t lag = minLag; lag <= maxLag; ++lag) best = std::max(best, r[lag]);
  // The first peak near the best one: later peaks are its multiples.
  for (size_t lag = minLag + 1; lag <= maxLag; ++lag)
    if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      // Fits a parabola through the peak and its neighbours to place it between whole lags. At
      // 44100 Hz a tone of 220 Hz has a period of 200.45 frames; lag 200 alone would read as 220.5
      // Hz.
      const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
      const double denom = a - 2 * b + c;
      const double shift = denom != 0 ? 0.5 * (a - c) / denom : 0;
      return rate / (double(lag) + shift);
    }
  return 0;
}

// Averages only the frames that exist, so a range running past the end is cut short, and one
// wholly outside gives 0.
double rmsOf(const std::vector<float>& x, size_t from, size_t count) {
  double s = 0;
  size_t n = 0;
  for (size_t k = from; k < from + count && k < x.size(); ++k, ++n) s += double(x[k]) * x[k];
  return n ? std::sqrt(s / double(n)) : 0;
}

bool hasFileOpenIn(int pid, const std::string& folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string& fd : vxtest::folderEntries(fds)) {
    char target[4096];
    const ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
    // A prefix test; the added slash keeps /tmp/a from matching /tmp/ab.
    if (n > 0 && std::string(target, size_t(n)).rfind(folder + "/", 0) == 0) return true;
  }
  return false;
}

namespace {

// Tests each child's own title before going below it. Depth 0 looks at direct children only, depth
// 1 at their children as well. The first match ends the search, and 0 means none.
Window titledBelow(Display* display, Window parent, const std::string& title, int depth) {
  Window root, up, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
    if (!found && depth > 0) found = titledBelow(display, children[i], title, depth - 1);
  }
  if (children) XFree(children);
  return found;
}

// Runs fn on a connection of its own, synchronised before it closes; nothing without a display.
template <class Fn>
void onDisplay(Fn fn) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  // A window that goes while it is looked at is no failure of the test's.
  XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  fn(display);
  // X errors arrive after the request that caused them. The sync brings them in while the ignoring
  // handler is still set; later they would reach the restored one, and Xlib's default ends the
  // process.
  XSync(display, False);
  XSetErrorHandler(before);
  XCloseDisplay(display);
}

}  // namespace

bool hasWindowTitled(const std::string& title) {
  return windowTitled(title).m_nId != 0;
}

tagXWindow windowTitled(const std::string& title) {
  tagXWindow w;
  onDisplay([&](Display* display) {
    w.m_nId = titledBelow(display, DefaultRootWindow(display), title, 1);
    XWindowAttributes a;
    // A window that exists but is not yet viewable is reported as none, so waitForWindow keeps
    // looking until it can be seen.
    if (!w.m_nId || !XGetWindowAttributes(display, w.m_nId, &a) || a.map_state != IsViewable) {
      w = {};
      return;
    }
    w.m_nWidth = a.width;
    w.m_nHeight = a.height;
    Window parent = 0;
    if (XGetTransientForHint(display, w.m_nId, &parent)) w.m_nTransientFor = parent;
  });
  return w;
}

tagXWindow waitForWindow(const std::string& title, double seconds) {
  timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    tagXWindow w = windowTitled(title);
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The time is checked after the look, so there is at least one look even with 0 seconds.
    if (w.m_nId || double(now.tv_sec - start.tv_sec) + 1e-9 * double(now.tv_nsec - start.tv_nsec) > seconds)
      return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void clickWindow(unsigned long window, int x, int y) {
  onDisplay([&](Display* display) {
    for (int type : {ButtonPress, ButtonRelease}) {
      XEvent e{};
      e.xbutton.type = type;
      e.xbutton.window = window;
      e.xbutton.root = DefaultRootWindow(display);
      e.xbutton.x = x;
      e.xbutton.y = y;
      e.xbutton.button = Button1;
      // X reports the buttons as they were just before the event: none held at the press, button 1
      // held at the release.
      e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
      e.xbutton.same_screen = True;
      XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }
  });
}

void typeKey(unsigned long window, const char* keysym) {
  onDisplay([&](Display* display) {
    for (int type : {KeyPress, KeyRelease}) {
      XEvent e{};
      e.xkey.type = type;
      e.xkey.window = window;
      e.xkey.root = DefaultRootWindow(display);
      // Only the keycode is sent and the modifier state stays 0, so a keysym that needs Shift
      // arrives as its unshifted key.
      e.xkey.keycode = XKeysymToKeycode(display, XStringToKeysym(keysym));
      e.xkey.same_screen = True;
      XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    }
  });
}

void destroyWindow(unsigned long window) {
  onDisplay([&](Display* display) { XDestroyWindow(display, window); });
}

std::vector<uint32_t> grabWindow(unsigned long window, int* width, int* height) {
  std::vector<uint32_t> pixels;
  *width = *height = 0;
  onDisplay([&](Display* display) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a)) return;
    // The read can fail, for example when the window is gone or not viewable; then the size stays
    // 0 by 0 and the result empty.
    XImage* image =
        XGetImage(display, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return;
    *width = a.width;
    *height = a.height;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu);
    XDestroyImage(image);
  });
  return pixels;
}

namespace {

// More than a few colours in each quarter of the picture: a background alone, or a half-drawn panel,
// has not.
bool drawnInEveryQuarter(const std::vector<uint32_t>& pixels, int width, int height) {
  if (width < 2 || height < 2) return false;
  for (int q = 0; q < 4; ++q) {
    // Bit 0 of q picks the column and bit 1 the row: q = 3 starts at the middle of both. With an
    // odd size the last column or row is not looked at.
    const int x0 = q % 2 * width / 2, y0 = q / 2 * height / 2;
    std::vector<uint32_t> seen;
    // Stopping at 16 colours keeps the linear search in seen short, however large the picture is.
    for (int y = y0; y < y0 + height / 2 && seen.size() < 16; ++y)
      for (int x = x0; x < x0 + width / 2 && seen.size() < 16; ++x) {
        const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
        if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
      }
    if (seen.size() < 16) return false;
  }
  return true;
}

}  // namespace

// Looks ten times per second asked for, so 0.5 gives five looks. The first can never succeed,
// having nothing to be compared with.
std::vector<uint32_t> grabWhenDrawn(unsigned long window, double seconds, int* width, int* height) {
  std::vector<uint32_t> before;
  int w0 = 0, h0 = 0;
  for (int i = 0; i < int(seconds * 10); ++i) {
    std::vector<uint32_t> now = grabWindow(window, width, height);
    // The size is compared too, since the flat pixel list of a 200 by 100 picture can equal that
    // of a 100 by 200 one.
    if (!now.empty() && now == before && *width == w0 && *height == h0 &&
        drawnInEveryQuarter(now, *width, *height))
      return now;
    before = std::move(now);
    w0 = *width;
    h0 = *height;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  *width = *height = 0;
  return {};
}

void withCoreInputEvents() {
  setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
}

// XDG_CONFIG_HOME must be set; it is read anew at each call.
std::string settingsPath() {
  return std::string(getenv("XDG_CONFIG_HOME")) + "/com.vexano.synth.plist";
}

// The patch {"Octave Up", {{9, 12}}} in slot 1 becomes 002.vxp: the name, the colour and version
// lines, then "9,12".
std::string writeBankFolder(const tagPatches& patches) {
  std::string folder = vxtest::makeTempDir("bank");
  for (size_t slot = 0; slot < patches.size(); ++slot) {
    char name[16];
    snprintf(name, sizeof name, "%03d.vxp", int(slot + 1) % 1000);
    std::string text = patches[slot].first + "\ncolor=default\nver=113\n";
    for (const auto& [id, value] : patches[slot].second)
      text += std::to_string(id) + "," + std::to_string(value) + "\n";
    vxtest::writeFile(folder + "/" + name, text);
  }
  return folder;
}

// Replaces the whole settings file, so the latest call decides which folder bank 0 plays.
std::string makeBank(const tagPatches& patches) {
  const std::string folder = writeBankFolder(patches);
  vxtest::writeFile(settingsPath(),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                    "<key>global</key>\n<dict>\n<key>bankfolder0</key>\n<string>" +
                        folder + "</string>\n</dict>\n</dict>\n</plist>\n");
  return folder;
}

}  // namespace hosttest
