// Path splitting and the file-existence test.
//
// A stored path "has a drive" when it starts with '/' or with a letter and
// ':'. Both '/' and '\' separate folders. An extension keeps its dot.
#pragma once

#include "Types.h"

struct SplitPathResult {
    WString drive;  // "C:" for a letter drive, otherwise empty
    WString dir;    // folders up to and including the last separator
    WString fname;  // file name without extension
    WString ext;    // extension with its dot, or empty
};

bool PathHasDrive(const WCHAR* path);
bool IsPathSeparator(WCHAR c);
SplitPathResult SplitPath(const WCHAR* path);

// File name with extension (everything after the last separator).
WString PathFileName(const WCHAR* path);

// True when the path names an existing file or folder (stat).
bool FileExists(const WCHAR* path);
bool FileExistsUtf8(const char* path);
