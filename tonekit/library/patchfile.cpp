// The line reader shared by the slot reader and the program reader.
#include "tonekit/library/patchfile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/foundation/text.h"

namespace {

// After a read that filled the buffer without reaching a line feed: when the stream goes on with the
// line end itself ("\n", "\r\n", or the "\n" after a CR that still fit), take it, so that the next read
// starts on the next line. Anything else is the rest of a longer line and is left for the next read
// (patch files are regular files, so the look-ahead is undone with a seek).
void consumeLineEndAfterCut(FILE* f, char last) {
  long pos = ftell(f);
  int c = fgetc(f);
  if (c == '\n' || c == EOF) return;
  if (c == '\r' && last != '\r' && fgetc(f) == '\n') return;
  fseek(f, pos, SEEK_SET);
}

}  // namespace

// Clears a CR or LF in the last position, then one in the position before it.
void stripLineEnd(char* buf, size_t len) {
  auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
  if (len >= 1 && isLineEnd(buf[len - 1])) {
    buf[len - 1] = '\0';
    if (len >= 2 && isLineEnd(buf[len - 2])) buf[len - 2] = '\0';
  }
}

int readLine(void* file, char* buf, int size) {
  FILE* f = static_cast<FILE*>(file);
  if (!f || !buf || size < 2) return 0;
  if (!fgets(buf, size, f)) return 0;
  size_t len = strlen(buf);
  if (len == static_cast<size_t>(size - 1) && buf[len - 1] != '\n') consumeLineEndAfterCut(f, buf[len - 1]);
  stripLineEnd(buf, len);
  return 1;
}

int readNameLine(void* file, char* name, int size) {
  FILE* f = static_cast<FILE*>(file);
  if (!f || !name || size < 2) return 0;
  if (!fgets(name, size, f)) return 0;
  size_t len = strlen(name);
  if (len == static_cast<size_t>(size - 1) && name[len - 1] != '\n') {
    // The buffer is full: skip to the line feed; anything but line-end characters on the way was cut.
    const int first = fgetc(f);
    bool cut = false;
    for (int c = first; c != EOF && c != '\n'; c = fgetc(f)) cut = cut || c != '\r';
    if (cut) {
      std::string whole(name, len);
      whole += char(first);
      name[vx::utf8PrefixLength(whole.c_str(), len)] = '\0';
      return 1;
    }
  }
  stripLineEnd(name, len);
  return 1;
}
