// The one image file that the mask and back-mask emitters name themselves:
// its string answers, its place in the effect's file lists, packing and
// relinking. The factories' files come first, from the CEmitter base.
#pragma once

#include "IEffectHost.h"
#include "Types.h"
#include "ZorRecords.h"

class CEmitter;

// Copies path into out as a narrow (UTF-8) string of at most limit bytes,
// terminator included, and never more than outBytes. A buffer that cannot
// hold the terminator gets nothing and answers 0.
BOOL AnswerPathNarrow(const WString& path, void* out, int outBytes, int limit);
// Copies path into out as wide characters, at most outBytes / 2 - 1 of them
// and a terminator. A buffer smaller than one wide character answers 0.
BOOL AnswerPathWide(const WString& path, void* out, int outBytes);

// The path to pack: the stored one when it has a drive and a folder and the
// file exists, else the media folder followed by its file name and extension.
WString ResolveEmitterImagePath(const WString& stored, IEffectHost* host);

// Appends a non-empty path as entry *count (only counting when paths is null).
void AppendEmitterImagePath(const WString& path, FilePath260* paths, u32* count);

// Relinks a non-empty path through the replacement list, entry by entry
// while the path is not empty (stored or resolved form equal to an old path).
void ReplaceEmitterImagePath(WString& path, const FileReplaceEntry* list, u32 count,
                             IEffectHost* host);

// The emitter's own "Image" element: "Filename" = media folder + path,
// "ParticleID" = "none", "EmitterID" = the emitter's wide name.
void SaveEmitterImageInfo(IXMLDOMNode* node, const WString& path, IEffectHost* host,
                          const WCHAR* emitterName);
