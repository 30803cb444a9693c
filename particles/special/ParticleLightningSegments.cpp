// The bolt of a lightning particle: its end point and its segments, built by
// repeated midpoint displacement with branches.
#include <cmath>

#include "ParticleLightning.h"
#include "Vector.h"

namespace {

// The length of (x, y): the double root of the float sum of squares.
float Length(float x, float y) {
    float sum = x * x + y * y;
    return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

float DegreesToRadiansF(float degrees) { return static_cast<float>(degrees * 3.141592653589793 / 180.0); }

}  // namespace

// Three cases in order of precedence: a fixed destination is returned as it is, a fixed direction
// gives a varied length and angle from (m_X, m_Y), and otherwise both coordinates are random
// draws.
LightningVec2 CParticleLightning::ComputeBoltEnd() {
    CParticleLightningFactory* f = Factory();
    IEffectHost* host = GetHost();
    LightningVec2 end;
    if (f->m_FixedDest) {
        end.x = m_Dest[0];
        end.y = m_Dest[1];
        return end;
    }
    if (f->m_FixedDirection) {
        float dx = m_Dest[0] - m_X, dy = m_Dest[1] - m_Y;
        float sum = dx * dx + dy * dy;
        float lengthF = std::sqrt(sum);
        // With no distance to m_Dest there is no direction to normalize, so this returns before
        // the division.
        if (std::fabs(static_cast<double>(lengthF)) < 1e-7) {
            end.x = m_X;
            end.y = m_Y;
            return end;
        }
        float inverse = 1.0f / lengthF;
        float ux = dx * inverse, uy = dy * inverse;
        float r1 = host->GetRandomFloat();
        // A draw of 0.5 with m_DirectionVar 40 makes the length 1.2 times the distance to m_Dest.
        float length = Length(dx, dy) * (1.0f + r1 * f->m_DirectionVar / 100.0f);
        float vx = ux * length, vy = uy * length;
        float r2 = host->GetRandomFloat();
        // The turn is centred on the straight direction: a draw of 0.75 with a range of 60 turns
        // by 15 degrees.
        Rotate2D(&vx, &vy, DegreesToRadiansF((r2 - 0.5f) * f->m_DirectionRange));
        end.x = m_X + vx;
        end.y = m_Y + vy;
        return end;
    }
    end.x = host->GetRandomFloat();
    end.y = host->GetRandomFloat();
    return end;
}

// Starts from one straight segment and replaces the whole list on each pass with its subdivided
// pieces. With no detail levels that single segment stays as the bolt.
void CParticleLightning::GenerateBolt(LightningVec2 start, LightningVec2 end) {
    CParticleLightningFactory* f = Factory();
    IEffectHost* host = GetHost();
    m_Segments.clear();
    float length = Length(end.x - start.x, end.y - start.y);
    // A bolt of no length leaves m_Segments empty, so the drawing passes stamp nothing.
    if (std::fabs(static_cast<double>(length)) < 1e-7) return;
    LightningSegment first;
    first.x1 = start.x;
    first.y1 = start.y;
    first.x2 = end.x;
    first.y2 = end.y;
    m_Segments.push_back(first);
    float r1 = host->GetRandomFloat();
    // Scales with the bolt's length: a draw of 0.75, a variation of 40 and a scale of 0.5 give 110
    // * 0.5 / 100, or 0.55 of the length.
    float amplitude = ((r1 - 0.5f) * f->m_LengthScaleVar + 100.0f) * f->m_LengthScale / 100.0f * length;
    float r2 = host->GetRandomFloat();
    // The second division by 100 turns a percentage into a fraction: a ratio of 30 with a draw of
    // 0.5 gives 0.3.
    float probability = ((r2 - 0.5f) * f->m_BranchRatioVar + 100.0f) * f->m_BranchRatio / 100.0f / 100.0f;
    std::vector<LightningSegment> previous;
    for (int pass = 0; pass < f->m_DetailLevels; ++pass) {
        // Only the first five passes may branch; later ones just double the count.
        bool branching = pass < 5 && probability > 0;
        // Each segment becomes two, plus a branch where branching is allowed.
        if (m_Segments.size() * (branching ? 3 : 2) > kMaxLightningSegments) break;
        // The pieces are read from the old list while the new one grows, since appending to the
        // vector being iterated would invalidate the loop.
        previous.swap(m_Segments);
        m_Segments.clear();
        m_Segments.reserve(previous.size() * (branching ? 3 : 2));
        for (const LightningSegment& s : previous)
            SubdivideSegment(s.x1, s.y1, s.x2, s.y2, amplitude, branching, probability, s.decay, m_Segments);
        // Halved along with the pieces, so that finer passes add smaller kinks.
        amplitude *= 0.5f;
    }
}

// Appends two halves that meet at a displaced midpoint and, by chance, a branch starting there.
void CParticleLightning::SubdivideSegment(float x1, float y1, float x2, float y2, float amplitude, bool branching,
                                          float probability, float decay, std::vector<LightningSegment>& out) {
    IEffectHost* host = GetHost();
    float dx = x2 - x1, dy = y2 - y1;
    float length = std::sqrt(dx * dx + dy * dy);
    float r = host->GetRandomFloat();
    float offset = (r - 0.5f) * amplitude;
    float mx = (x1 + x2) * 0.5f, my = (y1 + y2) * 0.5f;
    // A segment of no length has no normal: its middle stays where it is.
    if (length != 0) {
        // Moves the middle along the normal (-dy, dx) / length: for (0, 0) to (1, 0) and an offset
        // of 0.1 it becomes (0.5, 0.1).
        mx -= dy / length * offset;
        my += dx / length * offset;
    }
    // A piece measured from the bolt's origin at its start: the two halves,
    // and the branch from the middle.
    const auto piece = [&](float xa, float ya, float xb, float yb, float pieceDecay) {
        LightningSegment h;
        h.x1 = xa;
        h.y1 = ya;
        h.x2 = xb;
        h.y2 = yb;
        h.distance = Length(xa - m_Origin[0], ya - m_Origin[1]);
        h.decay = h.decay2 = pieceDecay;
        out.push_back(h);
    };
    piece(x1, y1, mx, my, decay);
    piece(mx, my, x2, y2, decay);
    if (!branching) return;
    r = host->GetRandomFloat();
    if (r > probability) return;
    // The branch takes its heading from the displaced first half, then turns by a random angle.
    float vx = mx - x1, vy = my - y1;
    r = host->GetRandomFloat();
    Rotate2D(&vx, &vy, DegreesToRadiansF((r - 0.5f) * m_BranchAngleRange));
    float vl = std::sqrt(vx * vx + vy * vy);
    if (vl != 0) {
        vx /= vl;
        vy /= vl;
    }
    r = host->GetRandomFloat();
    // Draws from 0 to 1 give 0.5 to 1 times the second half's length.
    float branchLength = ((r - 0.5f) * 0.5f + 0.75f) * Length(x2 - mx, y2 - my);
    float newDecay = decay + m_DecayStep;
    // Keeps the intensity factor 1 - decay2 from going below 0. With a step of 0.4, nested
    // branches get 0.4, 0.8 and then 1, where nothing is drawn.
    if (newDecay > 1.0f) newDecay = 1.0f;
    piece(mx, my, mx + vx * branchLength, my + vy * branchLength, newDecay);
}

void CParticleLightning::RebuildBolt() {
    LightningVec2 end = ComputeBoltEnd();
    LightningVec2 origin;
    origin.x = m_Origin[0];
    origin.y = m_Origin[1];
    GenerateBolt(origin, end);
}
