// Small functions shared by the engine, the sound library and the editor: settings wrappers fixed to
// section "global" of the product's own preferences domain, colour names, paths, folder making,
// existence tests, the process-wide random table and the debug print.
#pragma once

#define VX_PATH_SIZE 1024

extern "C" {
const char* getIniPath();  // the product's preferences domain
int getIniString(const char* key, char* dst, int len, const char* def);
int getIniInt(const char* key, int def);
void setIniString(const char* key, const char* value);
void setIniInt(const char* key, int value);
int isExistFile(const char* path, int wantDir);
}

struct tagDefineColor {
  const char* name;
  unsigned value;  // 0x00BBGGRR
};
extern const tagDefineColor g_defineColors[6];

int getColorFromString(const char* s);
void getColorStringFromVal(char* dst, unsigned color);

void connectPath(char* out, const char* dir, const char* name);
void addPath(char* path, const char* name);
void getFileName(char* dst, const char* src, int len);
void cutFileName(char* path);
char* getLastChar(char* s);
int endWith(const char* s, const char* suffix);
int myMkDir(const char* path);

extern float g_rnd[512];

int edPrintf(const char* fmt, ...);
