// Replacing a file so that a failure at any step leaves the old one whole:
// the new contents go to a temporary file in the same folder, which is
// flushed to the disk and then renamed over the old file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// The write(2) the data goes through; tests put a failing one in its place.
typedef ssize_t (*FileWriteFn)(int fd, const void* data, size_t size);

// False with *error saying what failed (and that path was left as it was);
// the temporary file is removed then. A new file takes the permissions of
// the one it replaces (0666 less the umask when there was none).
bool ReplaceFileContents(const std::string& path, const std::string& data, std::string* error,
                         FileWriteFn write = nullptr);
