/*
 * Fills the host's fixed-size path records from a sorted path set, and walks a replacement list
 * over one stored path. Both writers set the count before they look at the array, so a caller can
 * ask with a null array, allocate that many records and ask again with the same set.
 */
#include "FileList.h"

#include <cstring>

#include "WideString.h"

void CopyPath260(WCHAR (&dst)[ZOR_MAX_PATH], const WCHAR* src) {
    std::memset(dst, 0, sizeof dst);
    WideCopy(dst, ZOR_MAX_PATH, src);
}

namespace {

WString Resolved(const WString& path, FilePathResolver resolve, void* context) {
    return resolve ? resolve(path, context) : path;
}

}  // namespace

void WriteFileList(const FilePathSet& paths, FilePath260* out, u32* count, FilePathResolver resolve,
                   void* context) {
    if (!count) return;
    *count = static_cast<u32>(paths.size());
    if (!out) return;
    size_t k = 0;
    for (const WString& path : paths) CopyPath260(out[k++], Resolved(path, resolve, context));
}

void WriteFileListEx(const FilePathSet& paths, IParticleFactory2* factory, FileListEntryEx* out, u32* count,
                     FilePathResolver resolve, void* context) {
    if (!count) return;
    *count = static_cast<u32>(paths.size());
    if (!out) return;
    size_t k = 0;
    for (const WString& path : paths) {
        out[k].factory = factory;
        CopyPath260(out[k].path, Resolved(path, resolve, context));
        ++k;
    }
}

WString ApplyFileReplacements(const WString& path, const FileReplaceEntry* list, u32 count,
                              FilePathResolver resolve, void* context, FileRelink how) {
    WString current = path;
    if (!list) return current;
    for (u32 k = 0; k < count; ++k) {
        // Both fields are 260 characters; a missing terminator ends at the field's end.
        WCHAR oldPath[ZOR_MAX_PATH];
        WCHAR newPath[ZOR_MAX_PATH];
        std::memcpy(oldPath, list[k].oldPath, sizeof oldPath);
        std::memcpy(newPath, list[k].newPath, sizeof newPath);
        oldPath[ZOR_MAX_PATH - 1] = 0;
        newPath[ZOR_MAX_PATH - 1] = 0;
        bool match = WideCompare(current.c_str(), oldPath) == 0;
        // The stored form is compared first; the resolver runs only when that differs, and in a
        // chain it is given the path as already replaced.
        if (!match && resolve) match = WideCompare(resolve(current, context).c_str(), oldPath) == 0;
        if (!match) continue;
        // The new path is taken as given, unresolved. With a -> b, b -> a in the list, First turns
        // a into b, while Chain comes back to a.
        current = newPath;
        if (how == FileRelink::First) break;
    }
    return current;
}
