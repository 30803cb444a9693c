/*
 * Ages particles, draws them as small solid blocks and gives the plain answers that particle kinds
 * can override. The host is reached through the factory link, so a particle without a factory
 * neither ages nor draws. Render wraps the host's frame buffer in a FrameRecord and hands it to
 * RenderToFrame, which ends in DrawMarker; the other route fills a DrawRecord from the same
 * position and depth.
 */
#include "Particle.h"

#include <cstdint>
#include <cstring>

#include "ColorSpace.h"
#include "ImageARGB.h"
#include "Numbers.h"
#include "ParticleFactory.h"

namespace {

// Marker block coordinates stay far inside the 32-bit range whatever the
// particle's position, so the offsets below cannot overflow.
int ClampCoord(int64_t v) {
    const int64_t limit = int64_t(1) << 30;
    if (v > limit) return static_cast<int>(limit);
    if (v < -limit) return static_cast<int>(-limit);
    return static_cast<int>(v);
}

void FillBlock(ZORImageUtility::CImageARGB& frame, int x, int y, int w, int h, u8 r, u8 g, u8 b) {
    ZORImageUtility::CImageARGB view;
    // Callers do no clipping of their own; a block that GetSubImage refuses is simply not drawn.
    if (!frame.GetSubImage(view, x, y, w, h)) return;
    view.FillColor(r, g, b);
    view.SetAlpha(255);
}

}  // namespace

CParticle::CParticle(CParticleFactory* factory, int subKind) : m_pFactory(factory), m_SubKind(subKind) {}

CParticle::~CParticle() {}

int CParticle::GetZOrder() { return m_ZOrder; }
int CParticle::IsDead() { return m_Dead; }
float CParticle::GetZ() { return m_Z; }
int CParticle::GetSubKind() { return m_SubKind; }
void CParticle::SetOpacity(float opacity) { m_Opacity = opacity; }
void CParticle::ApplyLifeTracks() {}
void CParticle::Init(int, int) {}
int CParticle::SpawnChildParticles() { return 0; }
void CParticle::InteractWithEmitter() {}
void CParticle::DrawEffect(void*) {}
int CParticle::GetSpriteCount() { return 1; }
int CParticle::GetBlendKind() { return 0; }
int CParticle::Reserved23() { return 0; }

// The particle must have come from new, and the pointer is dead after this call.
void CParticle::Release() { delete this; }

IEffectHost* CParticle::GetHost() const { return m_pFactory ? m_pFactory->GetHost() : nullptr; }

void CParticle::GetFactory(IParticleFactory2** out) {
    if (out) *out = m_pFactory;
}

int CParticle::IsEmitterVisible() {
    IEmitter2* emitter = m_pFactory ? m_pFactory->GetEmitterPtr() : nullptr;
    return emitter ? emitter->IsVisible() : 1;
}

void CParticle::Update() {
    IEffectHost* host = GetHost();
    // A host implies a factory, since GetHost reads it from there, so m_pFactory needs no check of
    // its own below.
    if (!host) return;
    // Summed in 64 bits and then clamped, so a very long life stops at INT32_MAX instead of
    // wrapping to a negative age.
    int64_t age = int64_t(m_Age) + host->GetFrameDurationMs();
    m_Age = age > INT32_MAX ? INT32_MAX : age < INT32_MIN ? INT32_MIN : static_cast<i32>(age);
    // Strictly greater: with a life of 5000 the particle is still alive at age 5000 and dead at
    // 5001.
    if (m_Life > 0 && m_Age > m_Life) m_Dead = 1;
    m_Opacity = m_pFactory->GetFadeFactor();
}

void CParticle::Render(int renderMode) {
    IEffectHost* host = GetHost();
    if (!host) return;
    FrameRecord record;
    // Fields not set below stay 0. The record lives on the stack, so RenderToFrame must not keep
    // the pointer.
    std::memset(&record, 0, sizeof record);
    host->GetFrameBuffer(&record.pixels, &record.width, &record.height, &record.pitch);
    if (!record.pixels || record.width == 0 || record.height == 0) return;
    record.one = 1;
    record.renderMode = static_cast<u32>(renderMode);
    record.time = static_cast<u32>(host->GetCurrentTime());
    RenderToFrame(&record);
}

void CParticle::RenderToFrame(FrameRecord* frame) {
    if (!m_pFactory || !IsEmitterVisible()) return;
    DrawMarker(frame);
}

void CParticle::DrawMarker(const FrameRecord* frame) {
    if (!m_pFactory || !frame || !frame->pixels || frame->width == 0 || frame->height == 0) return;
    // The unsigned sizes are bounded before they are narrowed to int; a quarter of the range for
    // the width leaves room for four bytes per pixel.
    if (frame->width > INT32_MAX / 4 || frame->height > INT32_MAX || frame->pitch > INT32_MAX) return;
    const int width = static_cast<int>(frame->width);
    ZORImageUtility::CImageARGB image(frame->pixels, width, static_cast<int>(frame->height),
                                      static_cast<int>(frame->pitch));

    float fx = static_cast<float>(frame->width) * m_X;
    if (frame->renderMode == 3) fx *= 0.5f;
    float fy = static_cast<float>(frame->height) * m_Y;
    // Subtracting 3 centres a block 6 pixels wide on the position. With width 1920, m_X 0.5 and
    // mode 3, fx is 480 and X is 477.
    const int X = ClampCoord(int64_t(FloatToInt(fx)) - 3);
    const int Y = ClampCoord(int64_t(FloatToInt(fy)) - 3);

    // Every particle of one factory shares the colour derived from the factory's address.
    const i32 low = static_cast<i32>(static_cast<u32>(reinterpret_cast<uintptr_t>(m_pFactory)));
    const u8 hue = static_cast<u8>(low % 255);
    u8 r = 0, g = 0, b = 0;
    ZORImageUtility::HSLToRGB(hue, 128, 128, &r, &g, &b);

    IEmitter2* emitter = m_pFactory->GetEmitterPtr();
    const bool stereo = frame->renderMode >= 1 && frame->renderMode <= 3 && emitter && emitter->IsDepthEnabled();
    if (!stereo) {
        FillBlock(image, X, Y, 6, 6, r, g, b);
        return;
    }
    IEffectHost* host = GetHost();
    float nearDepth = 0, farDepth = 0;
    host->GetDepthRange(&nearDepth, &farDepth);
    float d;
    // The depth is a share of one end of the range and is held at that end: with farDepth 20, m_Z
    // 0.5 gives 10 and m_Z 3 gives 20.
    if (m_Z > 0) {
        float v = m_Z * farDepth;
        d = farDepth < v ? farDepth : v;
    } else {
        float v = -m_Z * nearDepth;
        d = nearDepth > v ? nearDepth : v;
    }
    host->DepthToParallax(d, &d);
    // Each block takes half of the parallax, in opposite directions: X 477, width 1920 and a
    // parallax of 10 put them at 472 and 1442.
    const int half = FloatToInt(d) / 2;
    FillBlock(image, ClampCoord(int64_t(X) - half), Y, 6, 12, r, g, b);
    FillBlock(image, ClampCoord(int64_t(X) + width / 2 + half), Y, 6, 12, r, g, b);
}

void CParticle::FillDrawRecord(DrawRecord* record) {
    if (!record) return;
    record->one = 1;
    record->x = m_X;
    record->y = m_Y;
    record->z = m_Z;
    record->crop[0] = 0.0f;
    record->crop[1] = 0.0f;
    for (float& c : record->color) c = 1.0f;
    record->visible = IsEmitterVisible() != 0 ? 1u : 0u;
    record->rect[0] = 0.0f;
    record->rect[1] = 0.0f;
    record->rect[2] = 1.0f;
    record->rect[3] = 1.0f;
}

void CParticle::GetSpriteInfo(int index, void* info) {
    if (index > 1 || !info) return;
    WriteSpriteInfo(info, 0);
}

void CParticle::WriteSpriteInfo(void* info, u32 tag) {
    // The record starts right behind the tag, so info needs room for both. FillDrawRecord is
    // virtual, so a kind's own version fills it.
    std::memcpy(info, &tag, sizeof tag);
    FillDrawRecord(reinterpret_cast<DrawRecord*>(static_cast<u8*>(info) + sizeof tag));
}
