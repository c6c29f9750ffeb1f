// For tests of readers given files that are not files: a FIFO nobody writes to and a link to
// /dev/zero, made in a test folder, and a way to run a reader that might wait on one forever so that
// a hang fails the test after a generous bound instead of stopping the run.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace vxtest {

// False when the FIFO or the link could not be made.
inline bool makeFifo(const std::string& path) {
  return mkfifo(path.c_str(), 0600) == 0;
}
inline bool linkToDevZero(const std::string& path) {
  return symlink("/dev/zero", path.c_str()) == 0;
}

// Runs body in a child process and gives its result (0..255), or -1 when the child did not finish
// within seconds or died of a signal. The child leads a process group of its own, killed whole at the
// bound, so programs it started go with it. The bound only catches a hang: it is no timing.
inline int resultInChild(const std::function<int()>& body, int seconds = 60) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    setpgid(0, 0);
    _exit(body() & 0xFF);
  }
  setpgid(pid, pid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vxtest
