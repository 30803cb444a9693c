// The 260-character path records through which the host collects and
// relinks the image files of an effect, and helpers that every kind with
// image files uses to fill them.
#pragma once

#include <set>
#include <vector>

#include "IParticleFactory.h"
#include "ZorRecords.h"
#include "Types.h"

// Copies src into a 260-character field, truncating at 259 characters and
// always terminating; the rest of the field is zeroed.
void CopyPath260(WCHAR (&dst)[ZOR_MAX_PATH], const WCHAR* src);
inline void CopyPath260(WCHAR (&dst)[ZOR_MAX_PATH], const WString& src) { CopyPath260(dst, src.c_str()); }

// Distinct paths in ascending code-unit order, as the file lists report them.
typedef std::set<WString> FilePathSet;

// Writes count = paths.size() and, when the array is given, one record per
// path in set order. A null count does nothing. resolve (optional) turns a
// stored path into the path written.
typedef WString (*FilePathResolver)(const WString& stored, void* context);
void WriteFileList(const FilePathSet& paths, FilePath260* out, u32* count,
                   FilePathResolver resolve = nullptr, void* context = nullptr);
void WriteFileListEx(const FilePathSet& paths, IParticleFactory2* factory, FileListEntryEx* out, u32* count,
                     FilePathResolver resolve = nullptr, void* context = nullptr);

// How one stored path walks a replacement list: Chain compares every entry
// with the path as it then stands (p -> q, q -> r turns p into r); First
// stops at the first entry that matches (p becomes q).
enum class FileRelink { Chain, First };

// Relinks one stored path: for each replacement in list order, when the path
// (or, with a resolver, its resolved form) equals the old path exactly, the
// path becomes the new path. A null list changes nothing.
WString ApplyFileReplacements(const WString& path, const FileReplaceEntry* list, u32 count,
                              FilePathResolver resolve = nullptr, void* context = nullptr,
                              FileRelink how = FileRelink::Chain);
