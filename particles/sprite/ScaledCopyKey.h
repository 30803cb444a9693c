// The full-frame caches of the star and rectangle kinds name a resized copy
// by its image's path and size. A path does not tell which view of a stereo
// file was loaded, nor whether the image was last switched to AYUV, and a
// copy of one view or format drawn for another shows the wrong pixels or none
// at all. This is what a key adds for them: nothing for the plain view (3) in
// B,G,R,A, so those keys stay the path and size alone; otherwise "|view|format"
// (a bar cannot appear in a stored path).
#pragma once

#include <string>

inline std::string ScaledCopyKeyTail(int view, int format) {
    if (view == 3 && format == 0) return std::string();
    return "|" + std::to_string(view) + "|" + std::to_string(format);
}
