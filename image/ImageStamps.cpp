// DrawImageStamps: a run of DrawImage calls composed a target row at a time.
//
// Every pixel of the target receives the stamps that cover it in the order
// they were given, exactly as the calls one by one would compose them; only
// the order between different pixels changes. A stamp that DrawImage would
// resize (its rectangle differs from its source, or a clipped part of the
// source does not map one to one) is drawn by DrawImage itself, after the
// stamps before it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "BandRunner.h"
#include "ClippedPart.h"
#include "ImageARGB.h"
#include "Numbers.h"
#include "PixelOps.h"

namespace ZORImageUtility {

namespace {

// The columns [begin, end) of a source row outside which every pixel has an
// effective alpha of 0.
struct Span {
    int begin, end;
};

// The spans of every row of one source for one alpha threshold.
struct SpanTable {
    const CImageARGB* source;
    u32 threshold;
    std::vector<Span> rows;
};

// A stamp that composes its source unresized: the source pixel (sx, sy) lands
// on the target pixel (x, y) of a w x h rectangle inside the target.
struct Placed {
    const CImageARGB* source;
    int sx, sy;
    int x, y, w, h;
    u32 o1;
    size_t table;
};

enum class Fate { Nothing, Placed, OneByOne };

bool Finite(float v) { return std::isfinite(v); }

bool Overlaps(const CImageBase& a, const CImageBase& b) {
    const u8* a0 = a.GetBuffer();
    const u8* a1 = a0 + static_cast<ptrdiff_t>(a.GetHeight()) * a.GetPitch();
    const u8* b0 = b.GetBuffer();
    const u8* b1 = b0 + static_cast<ptrdiff_t>(b.GetHeight()) * b.GetPitch();
    return a0 < b1 && b0 < a1;
}

// What DrawImage would do with the stamp, and where it draws when it
// composes the source unresized. The steps and their float arithmetic are
// DrawImage's own.
Fate Resolve(CImageARGB& target, int mode, const ImageStamp& s, Placed& placed) {
    if (!target.GetBuffer() || !s.source || !s.source->GetBuffer()) return Fate::Nothing;
    if (!Finite(s.x) || !Finite(s.y) || !Finite(s.w) || !Finite(s.h)) return Fate::Nothing;
    const int xi = FloatToInt(s.x), yi = FloatToInt(s.y), wi = FloatToInt(s.w), hi = FloatToInt(s.h);
    if (wi < 1 || hi < 1) return Fate::Nothing;
    CImageARGB view;
    if (!target.GetSubImage(view, xi, yi, wi, hi)) return Fate::Nothing;
    if (mode != 0 && mode != 1 && mode != 7 && mode != 8) return Fate::OneByOne;
    CImageARGB& source = *s.source;
    if (Overlaps(target, source)) return Fate::OneByOne;
    const int sw = source.GetWidth(), sh = source.GetHeight();
    placed.source = &source;
    placed.x = std::max(xi, 0);
    placed.y = std::max(yi, 0);
    placed.w = view.GetWidth();
    placed.h = view.GetHeight();
    placed.o1 = u32(s.opacity) + 1;
    if (view.GetWidth() == wi && view.GetHeight() == hi) {
        if (sw != wi || sh != hi) return Fate::OneByOne;
        placed.sx = placed.sy = 0;
        return Fate::Placed;
    }
    ClippedPart clip;
    if (!ClipSourcePart(sw, sh, xi, yi, wi, hi, view.GetWidth(), view.GetHeight(), clip)) return Fate::Nothing;
    CImageARGB part;
    // A part of another size than the view would be resized to it.
    if (!source.GetSubImage(part, clip.left, clip.top, clip.width, clip.height) || !part.IsSameSize(view))
        return Fate::OneByOne;
    placed.sx = clip.left;
    placed.sy = clip.top;
    return Fate::Placed;
}

// The smallest source alpha whose effective alpha at o1 is not 0; above 255
// no pixel shows.
u32 VisibleFrom(u32 o1) { return (256 + o1 - 1) / o1; }

// Each of the blends is the identity on a pixel whose effective alpha is 0,
// so a row is composed only between its first and last pixel that shows.
std::vector<Span> MakeSpans(const CImageARGB& source, u32 threshold) {
    std::vector<Span> rows(size_t(source.GetHeight()));
    const int w = source.GetWidth();
    for (int y = 0; y < source.GetHeight(); ++y) {
        const u8* p = source.GetRow(y);
        int b = 0, e = w;
        while (b < w && p[4 * b + 3] < threshold) ++b;
        while (e > b && p[4 * (e - 1) + 3] < threshold) --e;
        rows[size_t(y)] = {b, e};
    }
    return rows;
}

size_t FindSpans(std::vector<SpanTable>& tables, const CImageARGB& source, u32 threshold) {
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i].source == &source && tables[i].threshold == threshold) return i;
    tables.push_back({&source, threshold, MakeSpans(source, threshold)});
    return tables.size() - 1;
}

// The rows of a run, in bands of kBand; a band composes every stamp that
// meets it, in the run's order.
constexpr int kBand = 16;
// The pixels of a vector register at the widest level.
constexpr int kGroup = 8;

struct Bands {
    CImageARGB* target;
    int mode;
    const std::vector<Placed>* run;
    const std::vector<SpanTable>* tables;
    int top, bottom;
    // Band i of every stride-th from the first is composed by one call.
    int stride;
};

void ComposeBands(const Bands& job, int first) {
    const PixelKernels& k = KernelsForLevel(job.target->GetSimdLevel());
    const int mode = job.mode;
    auto blend = mode == 0 ? k.blendNormal : mode == 7 ? k.blendOver : k.blendAdd;
    std::vector<const Placed*> meeting;
    meeting.reserve(job.run->size());
    for (int band = job.top + first * kBand; band < job.bottom; band += job.stride * kBand) {
        const int end = std::min(band + kBand, job.bottom);
        meeting.clear();
        for (const Placed& p : *job.run)
            if (p.y < end && p.y + p.h > band) meeting.push_back(&p);
        for (int y = band; y < end; ++y) {
            u8* row = job.target->GetRow(y);
            for (const Placed* q : meeting) {
                const Placed& p = *q;
                if (y < p.y || y >= p.y + p.h) continue;
                const int sy = p.sy + (y - p.y);
                const Span& span = (*job.tables)[p.table].rows[size_t(sy)];
                int b = std::max(span.begin, p.sx), e = std::min(span.end, p.sx + p.w);
                if (b < e) {
                    // Whole groups of kGroup pixels where the stamp has them:
                    // the added pixels show nothing, so the blend leaves them
                    // as they are, and the kernels take whole groups fastest.
                    const int n = std::min((e - b + kGroup - 1) / kGroup * kGroup, p.w);
                    e = std::min(p.sx + p.w, b + n);
                    b = e - n;
                }
                u8* d = row + (ptrdiff_t(p.x) - p.sx) * 4;
                if (b < e) blend(d + size_t(b) * 4, p.source->GetRow(sy) + size_t(b) * 4, e - b, int(p.o1));
                if (mode == 8)
                    for (int x = p.sx; x < p.sx + p.w; ++x) d[size_t(x) * 4 + 3] = 255;
            }
        }
    }
}

void Compose(CImageARGB& target, int mode, const std::vector<Placed>& run, const std::vector<SpanTable>& tables,
             CBandRunner* runner) {
    if (run.empty()) return;
    int top = run.front().y, bottom = run.front().y + run.front().h;
    for (const Placed& p : run) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y + p.h);
    }
    const int bands = (bottom - top + kBand - 1) / kBand;
    const int width = runner ? std::min(runner->Width(), bands) : 1;
    Bands job{&target, mode, &run, &tables, top, bottom, std::max(width, 1)};
    if (width <= 1) return ComposeBands(job, 0);
    runner->Run(width, [](void* context, int index) { ComposeBands(*static_cast<Bands*>(context), index); }, &job);
}

}  // namespace

void CImageARGB::DrawImageStamps(int mode, const ImageStamp* stamps, size_t count, CBandRunner* runner) {
    if (!stamps) return;
    std::vector<Placed> run;
    std::vector<SpanTable> tables;
    for (size_t i = 0; i < count; ++i) {
        const ImageStamp& s = stamps[i];
        Placed placed{};
        switch (Resolve(*this, mode, s, placed)) {
        case Fate::Nothing: break;
        case Fate::OneByOne:
            Compose(*this, mode, run, tables, runner);
            run.clear();
            DrawImage(*s.source, mode, s.x, s.y, s.w, s.h, s.opacity);
            break;
        case Fate::Placed: {
            const u32 threshold = VisibleFrom(placed.o1);
            // Not a pixel shows; mode 8 still sets the alpha of the rectangle.
            if (threshold > 255 && mode != 8) break;
            placed.table = FindSpans(tables, *placed.source, threshold);
            run.push_back(placed);
            break;
        }
        }
    }
    Compose(*this, mode, run, tables, runner);
}

}  // namespace ZORImageUtility
