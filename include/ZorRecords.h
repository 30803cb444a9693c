// Records that cross the boundary between the module and its host. Their
// layouts are part of the contract; each size is checked at compile time.
#pragma once

#include "ZorTypes.h"

class IParticleFactory2;

// The frame a particle draws into.
struct FrameRecord {
    void* pixels;        // first pixel of the top row, 32-bit pixels
    u32 width;
    u32 height;
    u32 pitch;           // bytes from one row to the next
    u32 one;             // 1 in every record the module builds
    void* backPixels;    // optional source image, or null
    u32 backWidth;
    u32 backHeight;
    u32 backPitch;
    u32 backHasAlpha;
    u32 renderMode;      // 0 one view; 1, 2, 3 two views (3: half-width views)
    u32 time;            // the host's current time in ms
};
static_assert(sizeof(FrameRecord) == 56, "FrameRecord layout");
static_assert(offsetof(FrameRecord, backPixels) == 24, "FrameRecord layout");
static_assert(offsetof(FrameRecord, renderMode) == 48, "FrameRecord layout");

// One sprite described for the host's own drawing.
struct DrawRecord {
    float color[4];          // R, G, B, A in 0..1
    float x, y, z;
    float quadWidth, quadHeight;
    float size;
    u32 rotation;            // the kind's angle value, as 32 bits
    float source[4];         // left, right, top, bottom
    float crop[2];
    u32 reserved68;
    i32 imageHandle;         // -1: none
    u32 reserved76;
    u32 one;                 // 1
    u32 visible;
    u32 alignedCenter;
    u32 fullFrame;
    u32 stretchMode;
    u32 reserved100[5];
    float opacity;
    u32 reserved124;
    float rect[4];           // left, top, right, bottom
};
static_assert(sizeof(DrawRecord) == 144, "DrawRecord layout");
static_assert(offsetof(DrawRecord, imageHandle) == 72, "DrawRecord layout");
static_assert(offsetof(DrawRecord, one) == 80, "DrawRecord layout");
static_assert(offsetof(DrawRecord, opacity) == 120, "DrawRecord layout");
static_assert(offsetof(DrawRecord, rect) == 128, "DrawRecord layout");

// File-list records.
struct FileListEntry {
    WCHAR path[ZOR_MAX_PATH];
};
static_assert(sizeof(FileListEntry) == 520, "FileListEntry layout");

struct FileListEntryEx {
    IParticleFactory2* factory;
    WCHAR path[ZOR_MAX_PATH];
};
static_assert(sizeof(FileListEntryEx) == 528, "FileListEntryEx layout");
static_assert(offsetof(FileListEntryEx, path) == 8, "FileListEntryEx layout");

struct FileReplaceEntry {
    WCHAR oldPath[ZOR_MAX_PATH];
    WCHAR newPath[ZOR_MAX_PATH];
};
static_assert(sizeof(FileReplaceEntry) == 1040, "FileReplaceEntry layout");

// A path list as the file-list operations take it: an array of 260-character paths.
typedef WCHAR FilePath260[ZOR_MAX_PATH];

// The request with which the module asks the host for an image handle.
struct ImageHandleRequest {
    WCHAR path[ZOR_MAX_PATH];
    i32 kind;
    i32 one;
    i32 frameIndex;
};
static_assert(sizeof(ImageHandleRequest) == 532, "ImageHandleRequest layout");

// The record of the line emitter's "ModifyPoint", "GetPoint" and "RemovePoint"
// commands ("RemovePoint" reads only the index). "AddPoint" takes x and y alone.
struct LinePointData {
    i32 index;  // position in the point list, from 0
    float x;
    float y;
};
static_assert(sizeof(LinePointData) == 12, "LinePointData layout");

// What a particle hands the host's effect object to draw.
struct EffectDrawRequest {
    i32 kind;       // 1 ripple, 2 lightning, 3 mask
    u32 unused;     // not written
    void* record;   // the kind's record
};
static_assert(sizeof(EffectDrawRequest) == 16, "EffectDrawRequest layout");

// The host's effect object for the particles that draw through it.
class IEffectHostEffect {
public:
    virtual int Apply(EffectDrawRequest* request, u64 context) = 0;
protected:
    ~IEffectHostEffect() {}
};

// One point of a lightning bolt as the host's effect object receives it.
struct LightningEffectPoint {
    float r, g, b, a;  // colour and opacity, 0..1
    float x, y;        // frame fractions
    float zero1;
    float size;        // frame fraction, times the frame's aspect when wider than high
    float zero2;
    u8 reserved[28];
};
static_assert(sizeof(LightningEffectPoint) == 64, "LightningEffectPoint layout");

// The lightning particle's record in an EffectDrawRequest of kind 2.
#pragma pack(push, 4)
struct LightningEffectRecord {
    WCHAR glowImagePath[ZOR_MAX_PATH];  // media folder + first glow image, or empty
    float glowSizeFactor;
    i32 glowPointCount;
    LightningEffectPoint* glowPoints;
    WCHAR imagePath[ZOR_MAX_PATH];      // media folder + first image, or empty
    float one;                          // 1.0
    i32 corePointCount;
    LightningEffectPoint* corePoints;
    u32 color;                          // bytes R, G, B, 255 in memory order
    float glowStrength;                 // of the last point listed
    float backgroundBoost;              // likewise, 0..1
};
#pragma pack(pop)
static_assert(sizeof(LightningEffectRecord) == 1084, "LightningEffectRecord layout");
static_assert(offsetof(LightningEffectRecord, glowPoints) == 528, "LightningEffectRecord layout");
static_assert(offsetof(LightningEffectRecord, imagePath) == 536, "LightningEffectRecord layout");
static_assert(offsetof(LightningEffectRecord, corePoints) == 1064, "LightningEffectRecord layout");
static_assert(offsetof(LightningEffectRecord, backgroundBoost) == 1080, "LightningEffectRecord layout");
