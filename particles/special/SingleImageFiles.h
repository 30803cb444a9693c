// File lists of the kinds that hold single images by path (mask, rectangle):
// the "Image" records of SaveImageInfo, the list operations over a set of
// stored paths and the relinking of one stored path.
#pragma once

#include <initializer_list>

#include "FileList.h"
#include "IEffectHost.h"
#include "Types.h"

class CParticleFactory;

// One "Image" element per path, in order, "Filename" = media folder + path.
void SaveSingleImageInfo(CParticleFactory& factory, IXMLDOMNode* node, std::initializer_list<const WString*> paths);
// The paths of the list, resolved through the host's media folder.
void WriteResolvedFileList(IEffectHost* host, const FilePathSet& paths, FilePath260* out, u32* count);
// The stored path relinked by the list (compared also in its resolved form);
// an empty path stays empty.
void RelinkStoredPath(IEffectHost* host, WString& path, const FileReplaceEntry* list, u32 count);
