/*
 * Picks emission points for a rectangle centred on PosX, PosY, either at random inside it or from
 * a stored list that walks its outline. Storing a value runs one of the two hooks, which rebuild
 * the list when that value shapes it, so GetEmitPosition only has to read. Directions come from
 * the shared random pattern and do not depend on the point chosen.
 */
#include "EmitterRectangle.h"

#include <new>

#include "DlgEmitterRectangle.h"

CEmitterRectangle::CEmitterRectangle(const WCHAR* name, IEffectHost* host)
    : TEmitterKind(name, GetClassTypeName(), host) {
    // IsEdgeOnly is not a direct default, so it goes through SetValue and OnValueSet, which builds
    // the first point list.
    PutDefaults();
}

const SettingsTable<CEmitterRectangle>& CEmitterRectangle::Settings() {
    using K = CEmitterRectangle;
    static const Setting<K> rows[] = {
        FloatSetting<K>("RectangleWidth", &K::m_RectangleWidth, 0.5f).Flags(kSettingDefaultDirect).Effect(kRebuild),
        FloatSetting<K>("RectangleHeight", &K::m_RectangleHeight, 0.5f)
            .Flags(kSettingDefaultDirect)
            .Effect(kRebuild),
        SwitchSetting<K>("IsEdgeOnly", &K::m_IsEdgeOnly, 1).Flags(kSettingNoGet).Effect(kRebuildWhenOn),
        SwitchSetting<K>("IsSequential", &K::m_IsSequential, 0).Flags(kSettingNoGet | kSettingDefaultDirect),
        CountSetting<K>("XSegment", &K::m_XSegment, 1.0f).Flags(kSettingNoGet | kSettingDefaultDirect).Effect(kRebuild),
        CountSetting<K>("YSegment", &K::m_YSegment, 1.0f).Flags(kSettingNoGet | kSettingDefaultDirect).Effect(kRebuild),
    };
    static const SettingsTable<K> table(rows);
    return table;
}

void CEmitterRectangle::OnValueSet(u16 effect) {
    if (effect == kRebuild || (effect == kRebuildWhenOn && m_IsEdgeOnly != 0)) BuildEdgePoints();
}

void CEmitterRectangle::OnBaseValueSet(const char* name) {
    // Edge points hold absolute x and y, so a moved emitter needs a new list; PosZ is read at each
    // emission instead.
    if (std::strcmp(name, "PosX") == 0 || std::strcmp(name, "PosY") == 0) BuildEdgePoints();
}

void CEmitterRectangle::BuildEdgePoints() {
    // Returning before the clear keeps the previous list when a count is below 1.
    if (m_XSegment < 1 || m_YSegment < 1) return;
    m_EdgePoints.clear();
    const float w = m_RectangleWidth, h = m_RectangleHeight;
    const float xs = static_cast<float>(m_XSegment), ys = static_cast<float>(m_YSegment);
    const float left = m_PosX - w * 0.5f;
    const float top = m_PosY - h * 0.5f;
    const float right = left + w;
    const float bottom = top + h;
    // Each side leaves out its end corner, which the next side adds first, giving 2 * (XSegment +
    // YSegment) points. With both counts 1, both sizes 0.5 and the position at 0.5, 0.5, they are
    // (0.25, 0.25), (0.25, 0.75), (0.75, 0.75) and (0.75, 0.25).
    for (int k = 0; k < m_YSegment; ++k) m_EdgePoints.push_back({left, static_cast<float>(k) * h / ys + top});
    for (int k = 0; k < m_XSegment; ++k) m_EdgePoints.push_back({static_cast<float>(k) * w / xs + left, bottom});
    for (int k = m_YSegment; k >= 1; --k) m_EdgePoints.push_back({right, static_cast<float>(k) * h / ys + top});
    for (int k = m_XSegment; k >= 1; --k) m_EdgePoints.push_back({static_cast<float>(k) * w / xs + left, top});
}

void CEmitterRectangle::GetEmitPosition(int index, float* x, float* y, float* z) {
    *z = m_PosZ;
    if (m_IsEdgeOnly && !m_EdgePoints.empty()) {
        const EdgePoint& p = m_EdgePoints[WrapIndex(index, static_cast<int>(m_EdgePoints.size()))];
        *x = p.x;
        *y = p.y;
        return;
    }
    if (m_IsEdgeOnly) {
        *x = m_PosX;
        *y = m_PosY;
        return;
    }
    // Separate draws for x and y; 0.5 in both gives the centre.
    float r1 = m_host->GetRandomFloat();
    float r2 = m_host->GetRandomFloat();
    *x = m_PosX - m_RectangleWidth * 0.5f + r1 * m_RectangleWidth;
    *y = m_PosY - m_RectangleHeight * 0.5f + r2 * m_RectangleHeight;
}

void CEmitterRectangle::GetEmitDirection(int index, float* dx, float* dy, float* dz, float* w) {
    (void)index;
    EmitPlainRandomDirection(*this, dx, dy, dz, w);
}

CDialog* CEmitterRectangle::CreatePropertyDialog(CWnd* hostWindow) {
    return new (std::nothrow) CDlgEmitterRectangle(hostWindow, this, nullptr);
}
