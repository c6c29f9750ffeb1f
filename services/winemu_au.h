// Win32-style services used by the engine, the component and the editor: profile strings on the
// preferences store, files and folders, process services and window-message posting. Names, argument
// orders and results follow Win32; paths are POSIX paths in UTF-8.
#pragma once

#include <cstdint>

#include "services/winobj_au.h"

typedef uint32_t DWORD;
typedef int BOOL;
typedef void* HANDLE;
typedef uint64_t WPARAM;
typedef uint64_t LPARAM;

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_ATTRIBUTE_HIDDEN 0x02
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define MAX_PATH 1024

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// Folder entry of FindFirstFile/FindNextFile, in the Win32 field order; cleared before each fill.
struct _WIN32_FIND_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char cFileName[MAX_PATH + 1];
};
typedef _WIN32_FIND_DATA WIN32_FIND_DATA;

// Settings store. The last argument names a preferences domain (null: the host application's own).
unsigned GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                                 unsigned size, const char* domain);
int GetPrivateProfileInt(const char* section, const char* key, int def, const char* domain);
int WritePrivateProfileString(const char* section, const char* key, const char* value, const char* domain);

// Files and folders.
DWORD GetFileAttributes(const char* path);
HANDLE FindFirstFile(const char* path, _WIN32_FIND_DATA* data);
BOOL FindNextFile(HANDLE find, _WIN32_FIND_DATA* data);
BOOL FindClose(HANDLE find);
// Creates one folder level. C++ linkage: an overload beside POSIX mkdir(path, mode), not a clash.
int mkdir(const char* path);
int DeleteFile(const char* path);
DWORD GetTempPath(int size, char* buf);

// Process services.
uint64_t GetTickCount();
void* _aligned_malloc(unsigned long size, unsigned long alignment);
void _aligned_free(void* block);
char* CharNext(const char* p);
char* CharPrev(const char* start, const char* p);
char* CharLower(char* s);
int GetKeyState(int vk);
int SetCursorPos(int x, int y);
int MessageBox(HWND hwnd, const char* text, const char* caption, int type);
int isSandBox();

// Window messages: Post* queue and return at once, Send* wait until handled (main thread only here).
BOOL PostMessage(HWND hwnd, int message, WPARAM wparam, LPARAM lparam);
BOOL PostMessageControl(HWND hwnd, int message, WPARAM wparam, LPARAM lparam);
BOOL SendMessage(HWND hwnd, int message, WPARAM wparam, LPARAM lparam);
BOOL SendMessageControl(HWND hwnd, int message, WPARAM wparam, LPARAM lparam);
void PostEventMac(HWND hwnd, unsigned message, WPARAM wparam, LPARAM lparam);
void SendEvent(HWND hwnd, unsigned message, WPARAM wparam, LPARAM lparam);
// A value-less notice (WM_USER_REDRAW_STATUS, WM_APP_PARAMS_DIRTY) posted without allocating or taking a
// lock, for the audio thread. Posts of one notice to one window coalesce until the main thread takes them,
// and one is delivered at least once after the last post, with wParam and lParam 0; it keeps no order with
// other messages. A window whose owners all let it go before delivery gets nothing. Another message, or
// a full table of pending notices, goes the boxed way of PostMessage. Returns 1.
BOOL PostMessageCoalesced(HWND hwnd, int message);
