// The line reader shared by the slot reader and the program reader.
#include "tonekit/library/patchfile.h"

#include <cstdio>
#include <cstring>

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

int readLine(void* file, char* buf, int size) {
  FILE* f = static_cast<FILE*>(file);
  if (!f || !buf || size < 2) return 0;
  if (!fgets(buf, size, f)) return 0;
  size_t len = strlen(buf);
  if (len == static_cast<size_t>(size - 1) && buf[len - 1] != '\n') consumeLineEndAfterCut(f, buf[len - 1]);
  auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
  if (len >= 1 && isLineEnd(buf[len - 1])) {
    buf[len - 1] = '\0';
    if (len >= 2 && isLineEnd(buf[len - 2])) buf[len - 2] = '\0';
  }
  return 1;
}
