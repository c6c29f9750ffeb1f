// Bundles: a folder Name.component or Name.bundle holding Contents/Info.plist, its shared object
// Contents/Linux/<executable>.so and its resources under Contents/Resources. A loaded bundle stays loaded
// for the life of the process and is found again by its folder or its identifier.
#pragma once

#include "platform/audiounit/audiounit.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VXBundleRecord* VXBundleRef;

// Reads the bundle's Info.plist and opens its executable by absolute path (when Info.plist names one).
// Statuses: kAudioComponentErr_BundleNotFound (no such folder), kAudioComponentErr_BadInfoList (Info.plist
// missing, unreadable, without an identifier, or naming an executable that is not a plain file name),
// kAudioComponentErr_ExecutableNotFound (the shared object is missing or does not load).
OSStatus VXBundleLoad(const char* path, VXBundleRef* bundle);
// A loaded bundle by its CFBundleIdentifier; null when none is loaded.
VXBundleRef VXBundleGetWithIdentifier(const char* identifier);
// The bundle's folder, absolute.
const char* VXBundleGetPath(VXBundleRef bundle);
// A symbol of the bundle's executable; null when it has none.
void* VXBundleGetFunction(VXBundleRef bundle, const char* name);
// The path of Contents/Resources/<name>.<type> as a new string; null when no such file or folder exists.
VXPlistRef VXBundleCopyResourceURL(VXBundleRef bundle, const char* name, const char* type);

#ifdef __cplusplus
}
#endif
