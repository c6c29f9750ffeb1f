// Engine utilities: the settings wrappers on section "global" of the product's preferences domain, colour
// names of patch files, path joining and splitting on plain strings, the recursive folder maker, the
// existence test, the suffix test, the process-wide random table and the silent debug print.
#include "tonekit/util/vxutil.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/foundation/text.h"
#include "services/winemu_au.h"

namespace {

const char* const kSection = "global";

bool isSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

}  // namespace

// The same reverse-DNS name in both bundles and every host, so they share one settings file.
const char* getIniPath() { return "com.vexano.synth"; }

int getIniString(const char* key, char* dst, int len, const char* def) {
  return int(GetPrivateProfileString(kSection, key, def, dst, len > 0 ? unsigned(len) : 0, getIniPath()));
}

int getIniInt(const char* key, int def) { return GetPrivateProfileInt(kSection, key, def, getIniPath()); }

void setIniString(const char* key, const char* value) { WritePrivateProfileString(kSection, key, value, getIniPath()); }

void setIniInt(const char* key, int value) {
  char text[16];
  snprintf(text, sizeof(text), "%d", value);
  setIniString(key, text);
}

int isExistFile(const char* path, int wantDir) {
  DWORD attributes = GetFileAttributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  return ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == (wantDir != 0);
}

const tagDefineColor g_defineColors[6] = {
    {"red", 0x0000FF},    {"green", 0x00FF00},   {"blue", 0xFF0000},
    {"yellow", 0x00FFFF}, {"magenta", 0xFF00FF}, {"cyan", 0xFFFF00},
};

int getColorFromString(const char* s) {
  if (!s) return -1;
  for (const tagDefineColor& c : g_defineColors)
    if (!strcmp(c.name, s)) return int(c.value);
  return -1;
}

void getColorStringFromVal(char* dst, unsigned color) {
  for (const tagDefineColor& c : g_defineColors)
    if (c.value == color) {
      strcpy(dst, c.name);
      return;
    }
  strcpy(dst, "default");
}

// dir joined with name as a folder and a component within it: one "/" between them, no trailing "/".
// Text that is not UTF-8, an empty dir or a result that does not fit leaves out unchanged. out may be dir.
void connectPath(char* out, const char* dir, const char* name) {
  if (!dir || !name || !*dir || !vx::isValidUtf8(dir) || !vx::isValidUtf8(name)) return;
  std::string path = dir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  while (*name == '/') ++name;
  if (*name) {
    if (path != "/") path += '/';
    path += name;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
  }
  if (path.size() >= VX_PATH_SIZE) return;
  memcpy(out, path.c_str(), path.size() + 1);
}

void addPath(char* path, const char* name) { connectPath(path, path, name); }

void getFileName(char* dst, const char* src, int len) {
  if (len <= 0) return;
  size_t end = strlen(src);
  while (end > 0 && isSeparator(src[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !isSeparator(src[start - 1])) --start;
  size_t n = std::min(end - start, size_t(len - 1));
  memmove(dst, src + start, n);
  dst[n] = 0;
}

void cutFileName(char* path) {
  size_t cut = 0;
  for (size_t i = 0; path[i]; ++i)
    if (isSeparator(path[i])) cut = i + 1;
  path[cut] = 0;
}

char* getLastChar(char* s) { return CharPrev(s, s + strlen(s)); }

int endWith(const char* s, const char* suffix) {
  size_t n = strlen(s), m = strlen(suffix);
  if (n < m) return 0;
  std::string tail(s + n - m), want(suffix);
  return strcmp(CharLower(tail.data()), CharLower(want.data())) == 0;
}

// Creates every missing folder of path from the top down, testing each prefix that ends at a separator
// (the prefix keeps it) and the whole path.
int myMkDir(const char* path) {
  size_t len = strlen(path);
  if (len == 0 || len >= VX_PATH_SIZE) return 0;
  if (isExistFile(path, 1)) return 1;
  std::string prefix;
  for (size_t i = 0; i < len; ++i) {
    prefix += path[i];
    if (path[i] != '/' && path[i] != '\\' && i != len - 1) continue;
    DWORD attributes = GetFileAttributes(prefix.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (mkdir(prefix.c_str()) != 0) return 0;
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return 0;
    }
  }
  return 1;
}

float g_rnd[512];

namespace {

// Filled before every other static initialiser of the image, so engine code run at load sees the table.
// s = s * 214013 + 2531011 (mod 2^32) from s = 1; entry = ((s >> 16) & 0x7FFF) / 32767.
struct CRandomTableFiller {
  CRandomTableFiller() {
    uint32_t s = 1;
    for (float& r : g_rnd) {
      s = s * 214013u + 2531011u;
      r = float(double((s >> 16) & 0x7FFF) / 32767.0);
    }
  }
};
__attribute__((init_priority(101))) CRandomTableFiller g_randomTableFiller;

}  // namespace

int edPrintf(const char*, ...) { return 0; }
