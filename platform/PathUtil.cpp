/*
 * Splits paths into drive, folder, name and extension purely by their text, accepting both slash
 * kinds, and asks the file system only whether a path exists.
 */
#include "PathUtil.h"

#include <sys/stat.h>

#include "WideString.h"

namespace {
bool IsLetter(WCHAR c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}

bool IsPathSeparator(WCHAR c) { return c == '/' || c == '\\'; }

bool PathHasDrive(const WCHAR* path) {
    if (!path || !path[0]) return false;
    // A rooted path counts as having a drive here, though SplitPath leaves its drive empty.
    if (path[0] == '/') return true;
    return IsLetter(path[0]) && path[1] == ':';
}

SplitPathResult SplitPath(const WCHAR* path) {
    SplitPathResult r;
    if (!path) return r;
    const WCHAR* p = path;
    if (IsLetter(p[0]) && p[1] == ':') {
        r.drive.assign(p, 2);
        p += 2;
    }
    const WCHAR* lastSep = nullptr;
    for (const WCHAR* q = p; *q; ++q)
        if (IsPathSeparator(*q)) lastSep = q;
    const WCHAR* name = p;
    if (lastSep) {
        r.dir.assign(p, size_t(lastSep - p + 1));
        name = lastSep + 1;
    }
    const WCHAR* lastDot = nullptr;
    for (const WCHAR* q = name; *q; ++q)
        if (*q == '.') lastDot = q;
    if (lastDot) {
        r.fname.assign(name, size_t(lastDot - name));
        // The last dot decides and stays with the extension: "C:\a\b.tar.gz" gives "C:", "\a\",
        // "b.tar" and ".gz". PathFileName relies on this when it joins the two.
        r.ext.assign(lastDot);
    } else {
        r.fname.assign(name);
    }
    return r;
}

WString PathFileName(const WCHAR* path) {
    SplitPathResult r = SplitPath(path);
    return r.fname + r.ext;
}

bool FileExistsUtf8(const char* path) {
    if (!path || !path[0]) return false;
    struct stat st;
    // Folders count as existing too.
    return ::stat(path, &st) == 0;
}

bool FileExists(const WCHAR* path) {
    if (!path || !path[0]) return false;
    return FileExistsUtf8(WideToUtf8String(path).c_str());
}
