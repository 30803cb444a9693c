/*
 * Checks how images handle their pixel memory: buffers they own, memory they wrap, views into
 * another image, and what remains when the geometry is bad or an allocation fails. Ownership links
 * the tests, since it decides whether a copy shares or duplicates the pixels and whether an image
 * may become a view of itself. The debug sink and the forced allocation failures outlast a single
 * image, so the test that uses them holds a DebugCapture that resets both at its end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "ImageARGB.h"
#include "ImageAYUV.h"
#include "ImageMemory.h"
#include "Sinks.h"

using namespace ZORImageUtility;

namespace {

// Global because the sink is a plain function with no argument for a place to store the text.
std::string g_debugText;
void CaptureDebug(const char* text) { g_debugText += text; }

// Resets in the destructor, so a test that stops early at an ASSERT leaves neither the sink nor a
// pending failure to the tests after it.
struct DebugCapture {
    DebugCapture() {
        g_debugText.clear();
        SetDebugOutputSink(CaptureDebug);
    }
    ~DebugCapture() {
        SetDebugOutputSink(nullptr);
        SetImageAllocationFailures(0);
    }
};

// p must point to at least n bytes; n = 0 gives true.
bool AllBytes(const u8* p, size_t n, u8 value) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != value) return false;
    return true;
}

}  // namespace

TEST(ImageBuffers, ConstructorsSetFieldsAndZeroFill) {
    CImageARGB empty;
    EXPECT_EQ(empty.GetBuffer(), nullptr);
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetSimdLevel(), 1);

    CImageARGB owned(7, 3);
    ASSERT_NE(owned.GetBuffer(), nullptr);
    EXPECT_EQ(owned.GetPitch(), 28);
    EXPECT_EQ(owned.GetBytesPerPixel(), 4);
    EXPECT_TRUE(owned.IsOwner());
    EXPECT_TRUE(AllBytes(owned.GetBuffer(), 28 * 3, 0));

    // Starts as a failure code, so S_OK afterwards proves that the constructor wrote it.
    HRESULT hr = E_FAIL;
    CImageBase base(5, 4, 32, 4, &hr);
    EXPECT_EQ(hr, S_OK);
    // Five pixels need 20 of the 32 bytes in a row; the check takes in the padding too, which must
    // also be zero.
    EXPECT_TRUE(AllBytes(base.GetBuffer(), 32 * 4, 0));

    std::vector<u8> mem(100, 7);
    CImageARGB wrapped(mem.data(), 4, 2, 40);
    EXPECT_EQ(wrapped.GetBuffer(), mem.data());
    EXPECT_FALSE(wrapped.IsOwner());
    // Row 1 starts at byte 40 and pixel 3 is 3 x 4 = 12 bytes further on.
    EXPECT_EQ(wrapped.GetPixelPtr(3, 1), mem.data() + 40 + 12);

    CImageAYUV yuv(2, 2);
    EXPECT_TRUE(AllBytes(yuv.GetBuffer(), 16, 0));

    CImageARGB created;
    created.FillValue(1);  // nothing to fill
    created.Create(3, 2);
    ASSERT_NE(created.GetBuffer(), nullptr);
    EXPECT_TRUE(AllBytes(created.GetBuffer(), 24, 0));
    EXPECT_EQ(created.GetPitch(), 12);
}

TEST(ImageBuffers, InvalidGeometryAllocatesNothing) {
    HRESULT hr = S_OK;
    // Ten pixels of 4 bytes need a pitch of 40, not 8.
    CImageBase shortPitch(10, 2, 8, 4, &hr);  // rows would overlap
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_EQ(shortPitch.GetBuffer(), nullptr);
    CImageBase negative(-1, 2, 8, 4, &hr);
    EXPECT_EQ(hr, E_INVALIDARG);
    // 0x40000000 x 4 is 2 to the power 32. This constructor has no result argument, so the null
    // buffer is the sign of failure.
    CImageARGB huge(0x40000000, 1);  // width x 4 does not fit a pitch
    EXPECT_EQ(huge.GetBuffer(), nullptr);
    CImageARGB created;
    created.Create(-5, 3);
    EXPECT_EQ(created.GetBuffer(), nullptr);
}

TEST(ImageBuffers, AllocationFailureReportsAndLeavesNullBuffer) {
    DebugCapture capture;
    SetImageAllocationFailures(1);
    HRESULT hr = S_OK;
    CImageBase failed(640, 480, 2560, 4, &hr);
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(failed.GetBuffer(), nullptr);
    // Size and ownership are set even though there is no memory, so a caller must test the buffer
    // and not the width.
    EXPECT_TRUE(failed.IsOwner());
    EXPECT_EQ(failed.GetWidth(), 640);
    EXPECT_EQ(g_debugText, "Out of memory! ZORImageUtility::CImageBase create 640*480 image buffer fail.\n");
    failed.Clear(3);  // empty: nothing happens

    // The copy and Create fail silently: the debugger hears nothing more.
    g_debugText.clear();
    CImageARGB source(4, 4);
    // Set after the source is built, because the source's own allocation would otherwise take the
    // failure.
    SetImageAllocationFailures(1);
    CImageBase copy(source, &hr);
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(copy.GetBuffer(), nullptr);

    SetImageAllocationFailures(1);
    CImageARGB created;
    created.Create(8, 8);
    EXPECT_EQ(created.GetBuffer(), nullptr);
    EXPECT_EQ(g_debugText, "");

    SetImageAllocationFailures(0);
    // The same object can be created again after a failed attempt.
    created.Create(8, 8);
    EXPECT_NE(created.GetBuffer(), nullptr);
}

TEST(ImageBuffers, CopySharesWrappedAndDeepCopiesOwned) {
    std::vector<u8> mem(64, 9);
    CImageARGB wrapped(mem.data(), 4, 4, 16);
    wrapped.SetSimdLevel(3);
    CImageARGB sharedCopy(wrapped);
    // The copy of a wrapping image points at the same memory, so that memory has to outlive both.
    EXPECT_EQ(sharedCopy.GetBuffer(), mem.data());
    EXPECT_FALSE(sharedCopy.IsOwner());
    // The SIMD level is not copied: the source had 3 and the copy starts at 1.
    EXPECT_EQ(sharedCopy.GetSimdLevel(), 1);

    CImageARGB owned(3, 2);
    owned.FillValue(0x11223344);
    owned.SetSimdLevel(5);
    HRESULT hr = E_FAIL;
    CImageBase deep(owned, &hr);
    EXPECT_EQ(hr, S_OK);
    ASSERT_NE(deep.GetBuffer(), owned.GetBuffer());
    EXPECT_TRUE(deep.IsOwner());
    EXPECT_EQ(0, std::memcmp(deep.GetBuffer(), owned.GetBuffer(), 24));
    EXPECT_EQ(deep.GetSimdLevel(), 1);

    const CImageARGB empty;
    CImageARGB copyOfEmpty(empty);
    EXPECT_EQ(copyOfEmpty.GetBuffer(), nullptr);

    // Member-wise assignment would share an owned buffer and free it twice.
    static_assert(!std::is_copy_assignable<CImageBase>::value, "images are not assignable");
    static_assert(!std::is_copy_assignable<CImageARGB>::value, "images are not assignable");
    static_assert(!std::is_copy_assignable<CImageAYUV>::value, "images are not assignable");
}

TEST(ImageBuffers, AttachReleasesOwnedBufferAndKeepsLevel) {
    CImageARGB image(4, 4);
    image.SetSimdLevel(3);
    std::vector<u8> mem(200);
    // The answer is the pitch. From here on the image uses memory that the caller must keep alive.
    EXPECT_EQ(image.Attach(mem.data(), 5, 6, 32), 32);
    EXPECT_EQ(image.GetBuffer(), mem.data());
    EXPECT_FALSE(image.IsOwner());
    EXPECT_EQ(image.GetWidth(), 5);
    EXPECT_EQ(image.GetHeight(), 6);
    // Attaching keeps the level, unlike copying, which starts again at 1.
    EXPECT_EQ(image.GetSimdLevel(), 3);
    image.Create(2, 2);  // switching back to owning leaves the caller's memory alone
    EXPECT_TRUE(image.IsOwner());
}

// The first four numbers are the requested rectangle. An answer of 1 means the view shows the part
// inside the image; 0 means nothing of it lay inside and the view shows the whole image. The last
// four numbers are the resulting view in image coordinates.
struct SubImageCase {
    int x, y, w, h;
    int answer;
    int viewX, viewY, viewW, viewH;
};

TEST(ImageBuffers, GetSubImageClipsOrAnswersWholeImage) {
    // Starting at -10 with width 30, the request ends at 20, so columns 0 to 19 remain. In the
    // case with 2000000000 twice, x + w is 4000000000, which does not fit an int, so the edge must
    // not be computed in one. The last case ends at -2000000000 + 2000000010 = 10.
    const SubImageCase cases[] = {
        {-10, 0, 30, 10, 1, 0, 0, 20, 10},   {90, 0, 30, 10, 1, 90, 0, 10, 10},
        {10, 20, 5, 7, 1, 10, 20, 5, 7},     {95, 45, 100, 100, 1, 95, 45, 5, 5},
        {-5, -5, 200, 200, 1, 0, 0, 100, 50}, {100, 0, 5, 5, 0, 0, 0, 100, 50},
        {-30, 0, 30, 5, 0, 0, 0, 100, 50},   {0, 50, 5, 5, 0, 0, 0, 100, 50},
        {5, 5, 0, 10, 0, 0, 0, 100, 50},     {5, 5, 10, -1, 0, 0, 0, 100, 50},
        {2000000000, 0, 2000000000, 5, 0, 0, 0, 100, 50},
        {-2000000000, 0, 2000000010, 5, 1, 0, 0, 10, 5},
    };
    CImageARGB image(100, 50);
    for (const SubImageCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << "," << c.w << "," << c.h);
        CImageARGB view(3, 3);  // owning: released by the call
        view.SetSimdLevel(5);
        EXPECT_EQ(image.GetSubImage(view, c.x, c.y, c.w, c.h), c.answer);
        EXPECT_EQ(view.GetBuffer(), image.GetPixelPtr(c.viewX, c.viewY));
        EXPECT_EQ(view.GetWidth(), c.viewW);
        EXPECT_EQ(view.GetHeight(), c.viewH);
        // A view steps by the parent's rows, 100 x 4 bytes, whatever its own width.
        EXPECT_EQ(view.GetPitch(), 400);
        EXPECT_FALSE(view.IsOwner());
        EXPECT_EQ(view.GetSimdLevel(), 5);
    }
}

TEST(ImageBuffers, GetSubImageOfEmptyOrOfItself) {
    CImageARGB empty;
    CImageARGB view(2, 2);
    u8* before = view.GetBuffer();
    // With no source buffer the target is left untouched, unlike a request outside a real image,
    // which turns it into a view of the whole.
    EXPECT_EQ(empty.GetSubImage(view, 0, 0, 1, 1), 0);
    EXPECT_EQ(view.GetBuffer(), before);

    // An owning image cannot become a view into its own buffer.
    CImageARGB owned(10, 10);
    u8* ownedBuffer = owned.GetBuffer();
    EXPECT_EQ(owned.GetSubImage(owned, 2, 2, 4, 4), 0);
    EXPECT_EQ(owned.GetBuffer(), ownedBuffer);
    EXPECT_EQ(owned.GetWidth(), 10);
    EXPECT_TRUE(owned.IsOwner());

    // A view narrows itself.
    CImageARGB self(ownedBuffer, 10, 10, 40);
    // Starts 3 rows of 40 bytes and 2 pixels of 4 bytes in. The width of 20 is cut to 10 - 2 = 8.
    EXPECT_EQ(self.GetSubImage(self, 2, 3, 20, 4), 1);
    EXPECT_EQ(self.GetBuffer(), ownedBuffer + 3 * 40 + 8);
    EXPECT_EQ(self.GetWidth(), 8);
    EXPECT_EQ(self.GetHeight(), 4);
}

TEST(ImageBuffers, RowOperationsOnAViewLeaveTheParentAlone) {
    CImageARGB parent(8, 6);
    // A known value in each parent pixel, so that a write outside the view can be noticed.
    parent.FillValue(0x5A5A5A5A);
    CImageARGB view;
    ASSERT_EQ(parent.GetSubImage(view, 2, 1, 3, 4), 1);

    auto checkOutside = [&](const char* what) {
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // The view covers columns 2 to 4 and rows 1 to 4, and those pixels may change.
                if (x >= 2 && x < 5 && y >= 1 && y < 5) continue;
                u32 px;
                std::memcpy(&px, parent.GetPixelPtr(x, y), 4);
                // An ASSERT inside a lambda leaves just the lambda, so the first bad pixel ends
                // this check and the test goes on to the next operation.
                ASSERT_EQ(px, 0x5A5A5A5Au) << what << " at " << x << "," << y;
            }
    };
    auto pixel = [&](int x, int y) {
        u32 px;
        std::memcpy(&px, view.GetPixelPtr(x, y), 4);
        return px;
    };
    view.Clear(0x11);
    checkOutside("Clear");
    EXPECT_EQ(pixel(2, 3), 0x11111111u);
    view.FillValue(0xAABBCCDD);
    checkOutside("FillValue");
    EXPECT_EQ(pixel(0, 0), 0xAABBCCDDu);
    view.SetAlpha(0x01);
    checkOutside("SetAlpha");
    // Just the top byte changes: 0xAABBCCDD becomes 0x01BBCCDD.
    EXPECT_EQ(pixel(1, 2), 0x01BBCCDDu);
    view.FillColor(1, 2, 3);
    checkOutside("FillColor");
    // The alpha of 1 set before stays, and the three arguments fill the lower bytes from high to
    // low.
    EXPECT_EQ(pixel(2, 0), 0x01010203u);
    CImageARGB other(3, 4);
    other.FillValue(0xCAFEF00D);
    // The source rows are 12 bytes apart and the view's are 32, so the copy has to step through
    // each image by its own pitch.
    view.CopyFrom(other);
    checkOutside("CopyFrom");
    EXPECT_EQ(pixel(2, 3), 0xCAFEF00Du);
}

TEST(ImageBuffers, CopyFromNeedsEqualSizesAndBuffers) {
    CImageARGB a(4, 4), b(4, 5), empty;
    a.FillValue(1);
    b.FillValue(2);
    // None of the three copies may do anything: the heights differ, then the source is empty, then
    // the target is.
    a.CopyFrom(b);
    a.CopyFrom(empty);
    empty.CopyFrom(a);
    u32 px;
    std::memcpy(&px, a.GetPixelPtr(3, 3), 4);
    EXPECT_EQ(px, 1u);
    EXPECT_TRUE(a.IsSameSize(CImageARGB(4, 4)));
    EXPECT_FALSE(a.IsSameSize(b));
}
