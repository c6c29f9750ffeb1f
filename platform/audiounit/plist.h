// Property-list values of the plug-in interface: dictionaries, strings, integers and data. They carry
// a unit's saved state, parameter and preset names and resource locations across the C interface, and a
// host can keep them as XML property-list files. Values are reference-counted: a Create call hands the
// caller one reference; a value taken out of a dictionary is borrowed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VXPlistValue* VXPlistRef;

typedef enum VXPlistKind {
  kVXPlistDictionary = 1,
  kVXPlistString = 2,
  kVXPlistInteger = 3,
  kVXPlistData = 4,
} VXPlistKind;

VXPlistRef VXPlistCreateDictionary(void);
// Null when the text is null or not well-formed UTF-8.
VXPlistRef VXPlistCreateString(const char* utf8);
VXPlistRef VXPlistCreateInteger(int64_t value);
VXPlistRef VXPlistCreateData(const void* bytes, size_t length);

// Both accept null.
VXPlistRef VXPlistRetain(VXPlistRef value);
void VXPlistRelease(VXPlistRef value);

// 0 for null.
int VXPlistGetKind(VXPlistRef value);
// Null unless the value is a string.
const char* VXPlistGetString(VXPlistRef value);
// 0 unless the value is an integer.
int64_t VXPlistGetInteger(VXPlistRef value);
// The bytes of a data value (null when it is empty or not data) and their count.
const void* VXPlistGetDataBytes(VXPlistRef value);
size_t VXPlistGetDataLength(VXPlistRef value);

// Sets or replaces a key's value (the dictionary takes its own reference). False when dict is not a
// dictionary, the key is not UTF-8 or the value is null.
int VXPlistDictionarySet(VXPlistRef dict, const char* key, VXPlistRef value);
// The value under key, borrowed; null when absent or dict is not a dictionary.
VXPlistRef VXPlistDictionaryGet(VXPlistRef dict, const char* key);
size_t VXPlistDictionaryCount(VXPlistRef dict);

// The value as the bytes of an XML property list, in a new data value; null when it cannot be made.
// For writers that put the bytes into a file of their own.
VXPlistRef VXPlistCreateXMLData(VXPlistRef value);
// Writes the value as an XML property list, replacing the file atomically. 0 on success, else an errno
// value.
int VXPlistWriteXMLFile(VXPlistRef value, const char* path);
// Reads an XML property list. Null when the file cannot be read, is no regular file of at most 1 MiB
// (a FIFO or a device is never waited on), is not an XML property list, nests deeper than any value
// here would, or its top value is of another kind; values of other kinds inside dictionaries are left
// out.
VXPlistRef VXPlistReadXMLFile(const char* path);

#ifdef __cplusplus
}
#endif
