/*
 * Exercises keyframe tracks of one, two and four floats and the two-float curve: evaluation, time
 * wrapping, key editing, copying and the XML round trip. Tests add keys by time, passing a pointer
 * to the floats of one key, then read back with Evaluate or through the common CKeyframeTrack
 * view. Keys stay sorted by time, and indexes, saving and the end of the wrap follow that order.
 * WrapKeyframeTime is compared bit for bit with SubtractWrap, the plain loop. The XML tests use
 * elements under the root of a HostDoc.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "KeyframeTrack.h"
#include "XmlDom.h"

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The wrap exactly as a looping track has always done it.
float SubtractWrap(float t, float last) {
    while (t > last) t = t - last;
    // A time equal to last is kept, so whole multiples end at last and not at 0: 2.0 with last 1.0
    // gives 1.0. Callers must stay in a range where t - last differs from t, or the loop never
    // ends.
    return t;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

CKeyframeTrackFloat ZeroToTen() {
    CKeyframeTrackFloat track(0);
    const float k0 = 0.0f, k1 = 10.0f;
    track.AddKey(0.0f, &k0);
    track.AddKey(1.0f, &k1);
    return track;
}

float At(const CKeyframeTrackFloat& track, float t) {
    // A failed Evaluate leaves this start value, which no test expects, so the caller's comparison
    // fails too.
    float v = -999.0f;
    EXPECT_TRUE(track.Evaluate(t, &v)) << t;
    return v;
}

// A host document whose root holds the track elements.
struct HostDoc {
    XmlDomDocument doc;
    IXMLDOMElement* root = nullptr;
    explicit HostDoc(const char16_t* text = u"<Particle/>") {
        EXPECT_EQ(doc.LoadXml(text), S_OK);
        EXPECT_EQ(doc.GetDocumentElement(&root), S_OK);
    }
    ~HostDoc() {
        // The body runs before doc is destroyed, so the root is released while its document object
        // still exists.
        if (root) root->Release();
    }
    std::string Text() {
        std::string s;
        doc.SaveXmlUtf8(&s);
        return s;
    }
};

}  // namespace

TEST(KeyframeTrack, InterpolatesLinearlyAndWraps) {
    CKeyframeTrackFloat track = ZeroToTen();
    // Past the last key at 1 a looping track wraps: 3.25 becomes 0.25 and gives 2.5, while 2.0
    // becomes 1.0, not 0, and gives 10. Without looping those times hold 10. Times before the
    // first key give 0 either way.
    const struct {
        float t, looped, unlooped;
    } cases[] = {
        {0.5f, 5.0f, 5.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 10.0f, 10.0f},
        {1.5f, 5.0f, 10.0f}, {2.0f, 10.0f, 10.0f}, {3.25f, 2.5f, 10.0f}, {0.25f, 2.5f, 2.5f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(At(track, c.t), c.looped) << c.t;
    track.loop = 0;
    for (const auto& c : cases) EXPECT_FLOAT_EQ(At(track, c.t), c.unlooped) << c.t;
}

TEST(KeyframeTrack, AnswersKeyValuesExactlyAtKeyTimes) {
    CKeyframeTrackFloat track(0);
    const float vs[] = {0.3f, 0.7f, 0.1f};
    const float ts[] = {0.1f, 0.35f, 0.9f};
    for (int i = 0; i < 3; ++i) track.AddKey(ts[i], &vs[i]);
    // Exact equality: at a key time the stored value must come back with no rounding from
    // interpolation, and the last key time, 0.9, must not wrap to the start.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(At(track, ts[i]), vs[i]);
}

TEST(KeyframeTrack, EmptyTracksAnswerFalseAndLeaveOutputs) {
    float a = 1, b = 2, c = 3, d = 4;
    EXPECT_FALSE(CKeyframeTrackFloat(0).Evaluate(0.5f, &a));
    EXPECT_FALSE(CKeyframeTrackFloat2(0).Evaluate(0.5f, &a, &b));
    EXPECT_FALSE(CKeyframeTrackFloat2Curve(1).Evaluate(0.5f, &a, &b));
    EXPECT_FALSE(CKeyframeTrackFloat4(0).Evaluate(0.5f, &a, &b, &c, &d));
    EXPECT_EQ(a + b + c + d, 10.0f);
}

TEST(KeyframeTrack, OneKeyAnswersItsValueAtEveryTime) {
    CKeyframeTrackFloat4 track(0);
    const float v[] = {0.1f, 0.2f, 0.3f, 0.4f};
    track.AddKey(0.5f, v);
    for (float t : {-5.0f, 0.0f, 0.5f, 0.75f, 1e30f, kInf, -kInf, kNaN}) {
        float a = 0, b = 0, c = 0, d = 0;
        ASSERT_TRUE(track.Evaluate(t, &a, &b, &c, &d));
        EXPECT_EQ(a, 0.1f);
        EXPECT_EQ(b, 0.2f);
        EXPECT_EQ(c, 0.3f);
        EXPECT_EQ(d, 0.4f);
    }
}

TEST(KeyframeTrack, VectorTracksInterpolateEachComponent) {
    CKeyframeTrackFloat2 two(1);
    const float p0[] = {0.0f, 1.0f}, p1[] = {1.0f, -1.0f};
    two.AddKey(0.0f, p0);
    two.AddKey(0.5f, p1);
    float x = 0, y = 0;
    // A quarter of the way from 0 to 0.5, so x = 0.25 and y = 1 - 0.25 * 2 = 0.5.
    ASSERT_TRUE(two.Evaluate(0.125f, &x, &y));
    EXPECT_FLOAT_EQ(x, 0.25f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    ASSERT_TRUE(two.Evaluate(0.625f, &x, &y));  // wraps to 0.125
    EXPECT_FLOAT_EQ(x, 0.25f);

    CKeyframeTrackFloat4 four(0);
    const float c0[] = {0, 0, 1, 1}, c1[] = {1, 0.5f, 0, 1};
    four.AddKey(0.0f, c0);
    four.AddKey(1.0f, c1);
    float r, g, b, a;
    ASSERT_TRUE(four.Evaluate(0.75f, &r, &g, &b, &a));
    EXPECT_FLOAT_EQ(r, 0.75f);
    EXPECT_FLOAT_EQ(g, 0.375f);
    EXPECT_FLOAT_EQ(b, 0.25f);
    EXPECT_FLOAT_EQ(a, 1.0f);
}

TEST(KeyframeTrack, CurveEvaluatesCubicBezierThroughHandles) {
    CKeyframeTrackFloat2Curve curve(1);
    // Point, first handle, second handle.
    const float k0[] = {0, 0, -9, -9, 0.5f, 0}, k1[] = {1, 1, 0.5f, 1, 9, 9};
    // The segment from k0 to k1 uses the second handle of k0 and the first handle of k1. The 9s
    // sit in the two handles it does not use, so a mix-up shows. At 0.5 the weights are 1/8, 3/8,
    // 3/8 and 1/8, giving x = 3/8 * 0.5 + 3/8 * 0.5 + 1/8 = 0.5.
    curve.AddKey(0.0f, k0);
    curve.AddKey(1.0f, k1);
    float x = 0, y = 0;
    ASSERT_TRUE(curve.Evaluate(0.5f, &x, &y));
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    // At u = 1/4 the weights are 27/64, 27/64, 9/64 and 1/64.
    const float m0[] = {0, 0, 0, 0, 1, 0}, m1[] = {1, 1, 1, 0, 0, 0};
    CKeyframeTrackFloat2Curve skew(1);
    skew.AddKey(0.0f, m0);
    skew.AddKey(1.0f, m1);
    ASSERT_TRUE(skew.Evaluate(0.25f, &x, &y));
    // With control points (0,0), (1,0), (1,0) and (1,1), x is 27/64 + 9/64 + 1/64 and y is 1/64.
    // Sixty-fourths are exact in a float, hence EXPECT_EQ.
    EXPECT_EQ(x, 37.0f / 64.0f);
    EXPECT_EQ(y, 1.0f / 64.0f);
    // At and outside the keys the points themselves, never the handles.
    ASSERT_TRUE(curve.Evaluate(1.0f, &x, &y));
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 1.0f);
    curve.loop = 0;
    ASSERT_TRUE(curve.Evaluate(-1.0f, &x, &y));
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    // A curve key holds six floats but an evaluation answers two; the 7s show that the rest of the
    // buffer is left alone.
    float out[6] = {7, 7, 7, 7, 7, 7};
    ASSERT_TRUE(curve.EvaluateFloats(2.0f, out));
    EXPECT_EQ(curve.EvalFloats(), 2);
    EXPECT_EQ(out[2], 7.0f);  // two floats answered
}

TEST(KeyframeTrack, WrapEndsForEveryLastKeyTimeAndTime) {
    // Last key time 0 or below, or a time that is not finite: no wrapping.
    for (float last : {0.0f, -0.5f}) {
        CKeyframeTrackFloat track(0);
        const float a = 1.0f, b = 2.0f;
        // Plain subtraction would never end here: taking 0 from 5 changes nothing, and taking -0.5
        // makes it grow. Time 5 therefore holds the last key's value.
        track.AddKey(last - 1.0f, &a);
        track.AddKey(last, &b);
        EXPECT_EQ(At(track, 5.0f), 2.0f);
        EXPECT_EQ(At(track, last - 2.0f), 1.0f);
    }
    CKeyframeTrackFloat track = ZeroToTen();
    EXPECT_EQ(At(track, kInf), 10.0f);
    EXPECT_EQ(At(track, -kInf), 0.0f);
    EXPECT_EQ(At(track, kNaN), 0.0f);  // NaN is below no key: the first key
    // Huge times wrap in bounded time into (0, last].
    for (float t : {1e9f, 3e38f, std::numeric_limits<float>::max()}) {
        for (float last : {1.0f, 0.7f, 1e-30f}) {
            // The plain loop cannot serve as reference here, since 3e38 - 1 rounds back to 3e38
            // and it would never finish; only the range is checked.
            const float w = WrapKeyframeTime(t, last);
            EXPECT_GT(w, 0.0f) << t << " " << last;
            EXPECT_LE(w, last) << t << " " << last;
        }
    }
}

TEST(KeyframeTrack, WrapEqualsRepeatedSubtraction) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> lastDist(0.01f, 2.0f);
    std::uniform_real_distribution<float> countDist(0.0f, 1.0f);
    for (int i = 0; i < 400; ++i) {
        const float last = lastDist(rng);
        // Up to about 2^20 wraps, mostly beyond the plain loop's reach.
        const float wraps = std::exp2(countDist(rng) * 20.0f);
        const float t = last * wraps + countDist(rng) * last;
        ASSERT_TRUE(SameBits(WrapKeyframeTime(t, last), SubtractWrap(t, last)))
            << "t " << t << " last " << last << ": " << WrapKeyframeTime(t, last) << " vs "
            << SubtractWrap(t, last);
    }
    // Where the grid of t rounds the step (ties included) and where it ends.
    const struct {
        // Near 3e7 neighbouring floats are 2 apart, so 3e7 - 3 falls midway between two of them
        // and rounds to the even one, 29999996: the step taken is 4, not 3. A plain fmod would
        // miss that rounding.
        float t, last;
    } edges[] = {{3e7f, 3.0f}, {1.6e7f, 1.0f}, {2.5e7f, 1.5f}, {4e6f, 0.3f}, {16777215.0f, 1.0f},
                 {1000.5f, 0.25f}, {2.0f, 1.0f}, {1.0f, 1.0f}, {0.1f, 1.0f}, {8388609.0f, 0.75f}};
    for (const auto& e : edges)
        EXPECT_TRUE(SameBits(WrapKeyframeTime(e.t, e.last), SubtractWrap(e.t, e.last))) << e.t << " " << e.last;
}

TEST(KeyframeTrack, KeyEditingThroughTheCommonView) {
    CKeyframeTrackFloat2 track(0);
    CKeyframeTrack& view = track;
    const float a[] = {1, 2}, b[] = {3, 4}, c[] = {5, 6};
    EXPECT_TRUE(view.AddKey(0.5f, a));
    EXPECT_FALSE(view.AddKey(0.5f, b));  // the time exists: the key keeps its value
    EXPECT_TRUE(view.AddKey(0.25f, c));
    // NaN has no place in an order by time, so it is refused as a key.
    EXPECT_FALSE(view.AddKey(kNaN, c));
    EXPECT_EQ(view.GetKeyCount(), 2u);
    float time = 0, v[2] = {0, 0};
    // Indexes follow time, not insertion: 0.25 was added second but has index 0.
    ASSERT_TRUE(view.GetKeyByIndex(1, &time, v));
    EXPECT_EQ(time, 0.5f);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_FALSE(view.GetKeyByIndex(2, &time, v));
    EXPECT_FALSE(view.GetKeyByIndex(-1, &time, v));
    EXPECT_TRUE(view.GetKeyAtTime(0.25f, v));
    EXPECT_EQ(v[1], 6.0f);
    EXPECT_FALSE(view.GetKeyAtTime(0.3f, v));
    EXPECT_TRUE(view.RemoveKeyByIndex(0));
    // The removal moved the key at 0.5 down to index 0, so index 1 is now past the end.
    EXPECT_FALSE(view.RemoveKeyByIndex(1));
    EXPECT_EQ(track.keys.begin()->first, 0.5f);
    view.ClearKeys();
    EXPECT_EQ(view.GetKeyCount(), 0u);
    EXPECT_FALSE(view.RemoveKeyByIndex(0));
}

TEST(KeyframeTrack, CopiesKeysFlagsAndTakesNewOwner) {
    // Made-up addresses that serve only for comparison. The first argument, 1 for an emitter and 0
    // for a factory, decides which owner getter answers.
    CKeyframeTrackFloat track(1, reinterpret_cast<IEmitter2*>(0x10));
    const float v = 3.0f;
    track.AddKey(0.5f, &v);
    track.loop = 0;
    CKeyframeTrackFloat copy(track, reinterpret_cast<IEmitter2*>(0x20));
    EXPECT_EQ(copy.keys, track.keys);
    EXPECT_EQ(copy.ownerIsEmitter, 1);
    EXPECT_EQ(copy.loop, 0);
    EXPECT_EQ(copy.GetOwnerEmitter(), reinterpret_cast<IEmitter2*>(0x20));
    EXPECT_EQ(copy.GetOwnerFactory(), nullptr);
    CKeyframeTrackFloat plain(track);
    EXPECT_EQ(plain.owner, track.owner);
    CKeyframeTrackFloat4 factoryTrack(0, reinterpret_cast<IParticleFactory2*>(0x30));
    EXPECT_EQ(factoryTrack.GetOwnerFactory(), reinterpret_cast<IParticleFactory2*>(0x30));
    EXPECT_EQ(factoryTrack.loop, 1);
}

TEST(KeyframeTrack, LoadAddsKeysAndKeepsTheFirstOfARepeatedTime) {
    HostDoc host(
        u"<Particle>"
        u"<LK-Size Pos='0.500000' C1='2.000000'/>"
        u"<Other Pos='0.1' C1='9'/>"
        u"<LK-Size Pos='0.500000' C1='7.000000'/>"
        u"<LK-Size Pos='0.25'/>"
        u"<LK-Size Pos='nan' C1='1'/>"
        u"<LK-Size C1='4'/>"
        u"</Particle>");
    CKeyframeTrackFloat track(0);
    const float kept = 8.0f;
    track.AddKey(0.25f, &kept);  // loading adds to the keys there
    // The result counts matching elements, not keys added: the five LK-Size elements count, though
    // the repeated time, the 0.25 already present and the NaN add nothing. The preset key plus 0.5
    // and 0 make three.
    EXPECT_EQ(track.Load(host.root, "LK-Size"), 5);
    ASSERT_EQ(track.keys.size(), 3u);
    EXPECT_EQ(track.keys.at(0.5f), 2.0f);
    EXPECT_EQ(track.keys.at(0.25f), 8.0f);
    EXPECT_EQ(track.keys.at(0.0f), 4.0f);  // a missing Pos reads as 0
    EXPECT_EQ(track.Load(host.root, "Missing"), 0);
    EXPECT_EQ(track.Load(nullptr, "LK-Size"), 0);
}

TEST(KeyframeTrack, SaveThenLoadGivesTheSameKeys) {
    HostDoc host;
    CKeyframeTrackFloat one(0);
    CKeyframeTrackFloat2 two(1);
    CKeyframeTrackFloat2Curve curve(1);
    CKeyframeTrackFloat4 four(0);
    // These values survive six decimals exactly, so the bitwise comparison below can hold. The
    // tracks read from different offsets, at most up to v[5].
    const float v[6] = {0.5f, -1.25f, 0.125f, 3.0f, 0.75f, -0.5f};
    for (float t : {0.75f, 0.0f, 0.5f}) {
        one.AddKey(t, v);
        two.AddKey(t, v + 1);
        curve.AddKey(t, v);
        four.AddKey(t, v + 2);
    }
    one.Save(host.root, "LK-Size");
    two.Save(host.root, "LK-Position");
    curve.Save(host.root, "LK-Curve");
    four.Save(host.root, "LK-Color");
    const std::string text = host.Text();
    EXPECT_NE(text.find("<LK-Size Pos=\"0.000000\" C1=\"0.500000\" />\n\t<LK-Size Pos=\"0.500000\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<LK-Curve Pos=\"0.000000\" C1=\"0.500000\" C2=\"-1.250000\" X=\"0.125000\" "
                        "Y=\"3.000000\" X2=\"0.750000\" Y2=\"-0.500000\" />"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<LK-Color Pos=\"0.750000\" C1=\"0.125000\" C2=\"3.000000\" C3=\"0.750000\" "
                        "C4=\"-0.500000\" />"),
              std::string::npos)
        << text;

    CKeyframeTrackFloat one2(0);
    CKeyframeTrackFloat2 two2(1);
    CKeyframeTrackFloat2Curve curve2(1);
    CKeyframeTrackFloat4 four2(0);
    EXPECT_EQ(one2.Load(host.root, "LK-Size"), 3);
    EXPECT_EQ(two2.Load(host.root, "LK-Position"), 3);
    EXPECT_EQ(curve2.Load(host.root, "LK-Curve"), 3);
    EXPECT_EQ(four2.Load(host.root, "LK-Color"), 3);
    auto same = [](const CKeyframeTrack& a, const CKeyframeTrack& b) {
        if (a.GetKeyCount() != b.GetKeyCount()) return false;
        for (int i = 0; i < static_cast<int>(a.GetKeyCount()); ++i) {
            // Six floats fit the largest key here. Only the first KeyFloats() are compared, as the
            // rest may be unset.
            float ta, tb, va[6], vb[6];
            a.GetKeyByIndex(i, &ta, va);
            b.GetKeyByIndex(i, &tb, vb);
            if (ta != tb || std::memcmp(va, vb, sizeof(float) * a.KeyFloats()) != 0) return false;
        }
        return true;
    };
    EXPECT_TRUE(same(one, one2));
    EXPECT_TRUE(same(two, two2));
    EXPECT_TRUE(same(curve, curve2));
    EXPECT_TRUE(same(four, four2));
}
