// The meteor's tail sparks (placing, filling, fading) and how heads and
// sparks are drawn in both routes.
#include "MeteorTail.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "HostFactors.h"
#include "ImageHolder.h"
#include "InterfaceGuard.h"
#include "Numbers.h"
#include "ParticleMeteor.h"

// Places sparks one offset apart along the path of a head. m_PendingTail is the distance still
// owed: each call adds the length of the last move, and each spark takes one offset off. With
// offset 0.01 and 0.025 owed, sparks land 0.025, 0.015 and 0.005 behind m_Prev and -0.005 is left,
// so the next move must first make up that 0.005. Carrying the negative rest keeps the spacing
// even from call to call.
int CParticleMeteor::SpawnChildParticles() {
    CParticleMeteorFactory* f = Meteor();
    IEffectHost* host = GetHost();
    if (IsSpark() || !f || !host || f->m_NeedGenTail == 0) return 0;
    const float dx = m_X - m_Prev[0], dy = m_Y - m_Prev[1], dz = m_Z - m_Prev[2];
    m_PendingTail = static_cast<float>(m_PendingTail + std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
    const float L = static_cast<float>(host->GetFrameDurationMs());
    const float lifeBase = f->m_TailBaseLifePercent * 0.01f;
    const float lifeVar = f->m_TailBaseLifeVar * 0.01f;
    const float spread = f->m_TailSpeedDifference * 0.01f;
    const float offset = f->m_TailSparksOffset * 0.01f;
    const float speed = std::sqrt(m_Velocity[0] * m_Velocity[0] + m_Velocity[1] * m_Velocity[1] +
                                  m_Velocity[2] * m_Velocity[2]);
    // Without a direction of flight, or a frame length for the spread, no
    // spark has a place yet: the distance stays owed.
    if (!(speed > 0) || !(L > 0) || !(offset > 0)) return 0;
    const float n[3] = {m_Velocity[0] / speed, m_Velocity[1] / speed, m_Velocity[2] / speed};

    int count = 0;
    while (m_PendingTail > 0) {
        if (count == kMaxSparksPerCall || f->GetParticleCount() >= f->ParticleCap()) {
            // The rest of the owed distance is dropped, keeping the spacing:
            // also once the factory holds as many particles as it may.
            const double p = m_PendingTail, o = offset;
            // Gives the same rest the loop would have reached: 0.025 owed at offset 0.01 is 0.025
            // - 0.01 x 3 = -0.005.
            m_PendingTail = static_cast<float>(p - o * std::ceil(p / o));
            break;
        }
        const float p = m_PendingTail;
        SparkSpawnRecord record;
        for (int k = 0; k < 3; ++k) record.position[k] = m_Prev[k] - p * n[k];
        for (int k = 0; k < 3; ++k) {
            float r = host->GetRandomFloat();
            // A random value of 0.5 leaves the velocity of the head as it is; 0 and 1 shift it by
            // spread / L down and up. The draws run velocity, life, colour, and changing that
            // order changes what each gets from the same random sequence.
            record.velocity[k] = m_Velocity[k] + (r - 0.5f) * 2.0f * spread / L;
        }
        record.size = m_Size;
        record.brightness = m_Brightness;
        const float left = static_cast<float>(int64_t(m_Life) - m_Age);
        float r = host->GetRandomFloat();
        // A spark gets a share of the life the head has left: 1000 ms left, base 50 %, variation
        // 20 % and a random value of 0.5 give 1000 x (0.1 + 0.5) = 600 ms.
        record.life = FloatToInt(left * (r * lifeVar + lifeBase));
        for (int k = 0; k < 3; ++k) {
            r = host->GetRandomFloat();
            // The factor counts in 256ths: a sum of 128 turns a channel of 200 into 100, and 256
            // keeps it.
            record.color[k] = static_cast<u8>(
                (int64_t(m_Color[k]) * (int64_t(FloatToInt(r * static_cast<float>(f->m_TailColorVar))) + f->m_TailColorBase)) >> 8);
        }
        record.color[3] = m_Color[3];
        if (CParticleMeteor* spark = NewGuardedParticle<CParticleMeteor>(f, 1)) {
            spark->InitSpark(record);
            host->AddParticle(spark);
        }
        // The distance shrinks even when no spark could be made, so the loop still comes to its
        // end and the later sparks keep their places.
        m_PendingTail = p - offset;
        ++count;
    }
    return count;
}

// Sets up a spark from the record and the factory's tail settings. It uses the factory and the
// host without a test, relying on SpawnChildParticles having checked both.
void CParticleMeteor::InitSpark(const SparkSpawnRecord& record) {
    CParticleMeteorFactory* f = Meteor();
    IEffectHost* host = GetHost();
    m_ZOrder = f->m_ZOrder;
    m_X = record.position[0];
    m_Y = record.position[1];
    m_Z = record.position[2];
    std::memcpy(m_Velocity, record.velocity, sizeof m_Velocity);
    m_Brightness = record.brightness;
    m_Life = record.life;
    std::memcpy(m_Color, record.color, sizeof m_Color);
    m_Size = record.size;
    if (f->m_DragMode == 1) m_Size = 1.4f * record.size;
    // Must follow the change of size for drag mode 1, since UpdateSpark scales from this value.
    m_BaseSize = m_Size;
    m_Angle = 0;
    m_Gravity[0] = 0;
    m_Gravity[1] = f->m_GravityPerFrame * 0.01f;
    m_Gravity[2] = 0;
    m_Drag = f->m_TailDragForce;
    float r = host->GetRandomFloat();
    m_RadianSpeed = (f->m_RadianSpeedVar / 100.0f * r + 1.0f) * f->m_RadianSpeedPerFrame;
    m_RadianSpeedBase = m_RadianSpeed;
    m_ImagePick = DrawImagePick();
    m_ImageHandle = -1;
    // DrawnImages makes the same choice between the two lists, so a change here belongs there too.
    AcquireImageHandle(f->TailImages().Count() > 0 ? f->TailImages() : f->Images());
    for (int k = 0; k < 3; ++k) {
        m_VelocityBase[k] = m_Velocity[k];
        m_GravityBase[k] = m_Gravity[k];
    }
    m_PendingTail = 0;
    m_AdjustColor = f->m_TailAdjustColor;
    m_AdjustBright = f->m_TailAdjustBright;
    m_NeedMoreBrightSpot = f->m_TailNeedMoreBrightSpot;
}

void CParticleMeteor::UpdateSpark() {
    CParticleMeteorFactory* f = Meteor();
    IEffectHost* host = GetHost();
    if (!f || !host) return;
    // A spark of no life is past every threshold at once.
    const float t = m_Life > 0 ? static_cast<float>(m_Age) / static_cast<float>(m_Life) : INFINITY;
    // The factor is applied to the current brightness on every call, so the fading compounds: near
    // t = 0.5 each call leaves about 75 %. Past t = 1 the factor is negative and the next test
    // ends the spark.
    if (t >= f->m_TailBrightWeakTime / 100.0f) m_Brightness = m_Brightness * (1.0f - t * t);
    // Written as a negation so that NaN also ends the spark; a brightness of 0 times the infinite
    // factor of a spark without life gives one.
    if (!(m_Brightness >= 0.003f)) {
        m_Brightness = 0;
        m_Dead = 1;
        return;
    }
    ApplyDrag(static_cast<float>(host->GetFrameDurationMs()));
    m_X += m_Velocity[0];
    m_Y += m_Velocity[1];
    m_Z += m_Velocity[2];
    // Goes in a straight line from the base size to its multiple at t = 1: with a final size of 3,
    // half the life gives ((3 - 1) x 0.5 + 1) = 2 times the base.
    if (f->m_TailFinalSizeAsOriginal != 1.0f) m_Size = ((f->m_TailFinalSizeAsOriginal - 1.0f) * t + 1.0f) * m_BaseSize;
    m_Angle += m_RadianSpeed;
}

// Drawing.

CSpriteImageList& CParticleMeteor::DrawnImages() {
    CParticleMeteorFactory* f = Meteor();
    return IsSpark() && f->TailImages().Count() > 0 ? f->TailImages() : f->Images();
}

// Ramps up from 0 at birth and down to 0 at the end, each over a fifth of the life but 1000 ms at
// most. A life of 3000 ms has ramps of 600 ms, so ages 300 and 2700 both give 0.5.
float CParticleMeteor::FadeFraction() {
    if (m_Life <= 0) return 1.0f;
    const float life = static_cast<float>(m_Life), age = static_cast<float>(m_Age);
    const float span = std::min(1000.0f, life * 0.2f);
    if (age < span) return age / span;
    if (life - age < span) return (life - age) / span;
    return 1.0f;
}

int CParticleMeteor::OpacityValue(int alpha) {
    const float fade = m_pFactory->GetFadeFactor();
    if (m_AdjustBright != 0) return FloatToInt(fade * static_cast<float>(alpha) * m_Brightness);
    return FloatToInt(fade * static_cast<float>(alpha));
}

bool CParticleMeteor::IsWhite() const {
    return m_Color[0] == 255 && m_Color[1] == 255 && m_Color[2] == 255 && m_Color[3] == 255;
}

void CParticleMeteor::TintSprite(CImageHolder& sprite) {
    if (m_AdjustColor != 0 && !IsWhite()) sprite.ModulateColor(m_Color[0], m_Color[1], m_Color[2], m_Color[3]);
}

int CParticleMeteor::BlendMode(int pixelFormat) {
    CParticleMeteorFactory* f = Meteor();
    // A spark is additive when either switch is on, while a head looks at m_AdditiveAlpha alone.
    const bool additive = f->m_AdditiveAlpha != 0 || (IsSpark() && f->m_TailAdditiveAlpha != 0);
    const bool writesAlpha = pixelFormat == 1 || pixelFormat == 3;
    return additive ? (writesAlpha ? 8 : 1) : (writesAlpha ? 7 : 0);
}

float CParticleMeteor::VerticalScale(int width, int height) { return FrameAspectFactor(GetHost(), width, height, 0); }

bool CParticleMeteor::MakeSecondSprite(CImageHolder& source, int width, int height, int /*filter*/,
                                       CImageHolder& spot) {
    // A side of 1 pixel halves to 0, which leaves nothing to stretch to.
    if (width / 2 <= 0 || height / 2 <= 0) return false;
    source.StretchTo(spot, width / 2, height / 2, 0);
    return m_NeedMoreBrightSpot != 0 && spot.GetBuffer() != nullptr;
}

void CParticleMeteor::FillDrawColor(DrawRecord* record) {
    if (m_AdjustColor != 0 && !IsWhite())
        for (int k = 0; k < 4; ++k) record->color[k] = static_cast<float>(m_Color[k]) / 255.0f;
}

void CParticleMeteor::FillDrawOpacity(DrawRecord* record) {
    // Overwrites the alpha that FillDrawColor may have set, so the order of the two calls decides
    // which one stays.
    record->color[3] = static_cast<float>(OpacityValue(FloatToInt(FadeFraction() * 255.0f))) / 255.0f;
    record->opacity = m_Opacity;
}

void CParticleMeteor::GetSpriteInfo(int index, void* info) {
    if (!info) return;
    const u32 kind = 0;
    std::memcpy(info, &kind, sizeof kind);
    // The record starts right after the 4-byte kind, so info must have room for both.
    DrawRecord* record = reinterpret_cast<DrawRecord*>(static_cast<u8*>(info) + sizeof kind);
    FillDrawRecord(record);
    // Index 1 is the same record made white and half as large; its alpha and opacity stay as
    // filled.
    if (index == 1) {
        for (int k = 0; k < 3; ++k) record->color[k] = 1.0f;
        record->size = m_Size * 0.5f;
    }
}
