/*
 * Emits from a polyline whose points are offsets from the working centre. SetData edits the list
 * by command and LoadOwnElements rebuilds it from XML, both adding points through AddPoint;
 * GetEmitPosition then picks a segment and a fraction along it, either by random draws or from the
 * particle index. The list may shrink to one point or none, and the position code has a branch for
 * each case.
 */
#include "EmitterLine.h"

#include <cmath>
#include <new>

#include "DlgEmitterLine.h"
#include "Numbers.h"
#include "XmlDocument.h"

CEmitterLine::CEmitterLine(const WCHAR* name, IEffectHost* host)
    : TEmitterKind(name, GetClassTypeName(), host) {
    m_Points.push_back({-0.25f, 0.0f, 0.0f});
    m_Points.push_back({0.25f, 0.0f, 0.0f});
    PutDefaults();
}

const SettingsTable<CEmitterLine>& CEmitterLine::Settings() {
    using K = CEmitterLine;
    static const Setting<K> rows[] = {
        SwitchSetting<K>("IsSequential", &K::m_IsSequential, 0).Flags(kSettingDefaultDirect),
        CountSetting<K>("Segment", &K::m_Segment, 10.0f).Flags(kSettingDefaultDirect),
    };
    static const SettingsTable<K> table(rows);
    return table;
}

const TrackTable<CEmitterLine>& CEmitterLine::Tracks() { return PositionTracks<CEmitterLine>(); }

void CEmitterLine::AddPoint(float x, float y, float z) { m_Points.push_back({x, y, z}); }

BOOL CEmitterLine::SetData(const char* name, void* data) {
    if (!name || !data) return 0;
    // The base sees the name first; a command it accepts returns here, without the notification
    // below.
    if (CEmitter::SetData(name, data)) return 1;
    LinePointData record;
    if (std::strcmp(name, "AddPoint") == 0) {
        float xy[2];
        // The caller's data is untyped, so it is copied out rather than read through a cast
        // pointer. Only two floats are read; z is set to 0.
        std::memcpy(xy, data, sizeof(xy));
        AddPoint(xy[0], xy[1], 0.0f);
    } else if (std::strcmp(name, "ModifyPoint") == 0) {
        std::memcpy(&record, data, sizeof(record));
        // An index outside the list changes nothing, yet the command still notifies the host and
        // answers 1.
        if (record.index >= 0 && static_cast<size_t>(record.index) < m_Points.size())
            m_Points[record.index] = {record.x, record.y, 0.0f};
    } else if (std::strcmp(name, "RemovePoint") == 0) {
        i32 index;
        std::memcpy(&index, data, sizeof(index));
        // Later points move down by one, so indices a caller holds beyond this one are stale
        // afterwards.
        if (index >= 0 && static_cast<size_t>(index) < m_Points.size()) m_Points.erase(m_Points.begin() + index);
    } else if (std::strcmp(name, "GetPoint") == 0) {
        std::memcpy(&record, data, sizeof(record));
        // Unlike the editing commands, a bad index answers 0 here, and a good one returns early
        // because reading changes nothing the host must hear about.
        if (record.index < 0 || static_cast<size_t>(record.index) >= m_Points.size()) return 0;
        record.x = m_Points[record.index].x;
        record.y = m_Points[record.index].y;
        std::memcpy(data, &record, sizeof(record));
        return 1;
    } else {
        return 0;
    }
    m_host->NotifyChanged(1);
    return 1;
}

void CEmitterLine::GetEmitPosition(int index, float* x, float* y, float* z) {
    const int n = static_cast<int>(m_Points.size());
    const Point* p = m_Points.data();
    if (n == 0) {
        *x = m_CurrentPosX;
        *y = m_CurrentPosY;
        *z = m_CurrentPosZ;
        return;
    }
    // A single point has no segment, and the code below would read p[s + 1] past the end.
    if (n == 1) {
        *x = p[0].x + m_CurrentPosX;
        *y = p[0].y + m_CurrentPosY;
        *z = p[0].z + m_CurrentPosZ;
        return;
    }
    int s;
    float f;
    if (!m_IsSequential) {
        float a = m_host->GetRandomFraction();
        // With 3 points there are 2 segments: a = 0.6 gives 1.2, hence segment 1.
        s = DoubleToInt(std::floor(static_cast<double>(a * static_cast<float>(n - 1))));
        if (s < 0) s = 0;
        // A fraction of exactly 1 would give n - 1; the clamp keeps p[s + 1] inside the list.
        if (s > n - 2) s = n - 2;
        // A second draw sets the place within the segment. Segments are chosen without regard to
        // length, so short ones are filled more densely.
        f = m_host->GetRandomFloat();
    } else {
        // The walk visits Segment places on each polyline segment and ends on
        // the last point: m places in all. 64-bit, as Segment x points may
        // exceed the int range.
        int64_t m = static_cast<int64_t>(m_Segment) * (n - 1) + 1;
        // With 3 points and Segment 10, m is 21: index 14 falls on segment 1 at 0.4, index 20 on
        // the last point, and index 21 starts again at the first.
        int64_t k = index % m;
        // The remainder keeps the sign of a negative index: -1 becomes 20 when m is 21.
        if (k < 0) k += m;
        s = static_cast<int>(k / m_Segment);
        // The last point starts no segment, so it is answered directly.
        if (s == n - 1) {
            *x = p[n - 1].x + m_CurrentPosX;
            *y = p[n - 1].y + m_CurrentPosY;
            *z = p[n - 1].z + m_CurrentPosZ;
            return;
        }
        f = static_cast<float>(k % m_Segment) / static_cast<float>(m_Segment);
    }
    *x = p[s].x + (p[s + 1].x - p[s].x) * f + m_CurrentPosX;
    *y = p[s].y + (p[s + 1].y - p[s].y) * f + m_CurrentPosY;
    *z = p[s].z + (p[s + 1].z - p[s].z) * f + m_CurrentPosZ;
}

void CEmitterLine::GetEmitDirection(int index, float* dx, float* dy, float* dz, float* w) {
    static const EmitDirectionRule rule = {EmitDirectionRule::ByIs3D, 3.14159f, false, false};
    EmitPatternDirection(*this, rule, index, false, 1, dx, dy, dz, w);
}

void CEmitterLine::SaveOwnElements(IXMLDOMNode* node) {
    HRESULT hr = E_FAIL;
    CXmlDocument doc(&hr);
    for (const Point& p : m_Points) {
        IXMLDOMNode* element = SettingsAppendElement(doc, node, "Point");
        if (!element) continue;
        doc.WriteAttrFloat("X", p.x);
        doc.WriteAttrFloat("Y", p.y);
        doc.WriteAttrFloat("Z", p.z);
        SettingsReleaseElement(doc, element);
    }
}

void CEmitterLine::LoadOwnElements(IXMLDOMNode* node) {
    // Clearing comes before the lookup, so a node without "Point" elements leaves an empty list,
    // not the constructor's two points.
    m_Points.clear();
    HRESULT hr = E_FAIL;
    CXmlDocument doc(&hr);
    IXMLDOMNodeList* list = doc.SelectChildren(node, "Point");
    if (!list) return;
    IXMLDOMNode* element = nullptr;
    while (list->NextNode(&element) == S_OK && element) {
        // Reset for each element: one that cannot be made current still adds a point, at (0, 0,
        // 0), which keeps the later indices in step with the file.
        float x = 0, y = 0, z = 0;
        if (SUCCEEDED(doc.SetCurrentElement(element))) {
            doc.ReadAttrFloat("X", &x);
            doc.ReadAttrFloat("Y", &y);
            doc.ReadAttrFloat("Z", &z);
            doc.ReleaseCurrentElement();
        }
        AddPoint(x, y, z);
        // Each node from the list carries a reference that must be given back before the pointer
        // is reused.
        element->Release();
        element = nullptr;
    }
    list->Release();
}

CDialog* CEmitterLine::CreatePropertyDialog(CWnd* hostWindow) {
    return new (std::nothrow) CDlgEmitterLine(hostWindow, this, nullptr);
}
