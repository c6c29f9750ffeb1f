// Reading files that may not be files: a bank slot, a settings file or a song can be a FIFO, a link to
// a device or a folder, and a reader that opened it the ordinary way would wait on it forever or read
// without end (on the audio thread, holding the engine lock). Every reader of the program opens what
// it reads through here.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace vx {

enum class FileRead { Ok, Missing, NotRegular, TooLarge, Failed };

// Reads the whole of a regular file of at most maxBytes bytes into *bytes. The open never waits
// (O_NONBLOCK: a FIFO without a writer opens at once) and anything that is not a regular file after it
// (fstat: a FIFO, a device, a socket, a folder) is refused before a byte is read; links are followed.
// Missing: the path names nothing (ENOENT). Failed: it could not be opened or read (errno says why).
// TooLarge: more than maxBytes bytes, the first maxBytes of them in *bytes. Otherwise *bytes is empty.
// info, when given, receives what fstat said of a regular file.
FileRead readRegularFile(const char* path, size_t maxBytes, std::string* bytes, struct stat* info = nullptr);

// A read stream over a copy of the file, for readers written on stdio (fgets, fseek); null unless
// readRegularFile would give Ok. Close it with fclose.
FILE* openRegularFileStream(const char* path, size_t maxBytes);

// Told the path of every regular file opened for reading, on the reading thread, before it is read; for
// tests that check what the reader holds at that moment (a lock, say). None by default.
using FileReadObserver = void (*)(const char* path);
void setFileReadObserver(FileReadObserver observer);

}  // namespace vx
