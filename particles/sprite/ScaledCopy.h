// What the full-frame caches of the star and rectangle kinds share. They name
// a resized copy by its image's path and size, and tint a copy of it, never
// the cached one.
#pragma once

#include <string>

class CImageHolder;

// A path does not tell which view of a stereo file was loaded, nor whether
// the image was last switched to AYUV; a copy of one view or format drawn for
// another shows the wrong pixels or none at all. This is what a key adds for
// them: nothing for the plain view (3) in B,G,R,A, so those keys stay the
// path and size alone; otherwise "|view|format" (a bar cannot appear in a
// stored path).
std::string ScaledCopyKeyTail(int view, int format);

// Gives to (a holder without images) a copy of from's current image, byte
// for byte, in from's format; false when there are no pixels to copy.
bool CopyCurrentImage(CImageHolder& from, CImageHolder& to);
