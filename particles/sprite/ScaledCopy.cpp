/*
 * Tells apart full-frame copies that agree in path and size, and duplicates the pixels such a copy
 * is tinted in.
 */
#include "ScaledCopy.h"

#include <new>

#include "ImageARGB.h"
#include "ImageAYUV.h"
#include "ImageHolder.h"

std::string ScaledCopyKeyTail(int view, int format) {
    if (view == 3 && format == 0) return std::string();
    return "|" + std::to_string(view) + "|" + std::to_string(format);
}

bool CopyCurrentImage(CImageHolder& from, CImageHolder& to) {
    to.Format = from.Format;
    if (from.Format == 0 && from.ImageARGB)
        to.ImageARGB = new (std::nothrow) ZORImageUtility::CImageARGB(*from.ImageARGB);
    else if (from.Format == 1 && from.ImageAYUV)
        to.ImageAYUV = new (std::nothrow) ZORImageUtility::CImageAYUV(*from.ImageAYUV);
    // A missing image and a failed allocation both end here with no buffer.
    return to.GetBuffer() != nullptr;
}
