/*
 * Checks the helpers that turn angles into unit direction vectors, normalize a vector and rotate a
 * point in the plane. Some tests allow a small tolerance; others demand exact float equality,
 * which ties the helpers to one sequence of roundings.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Vector.h"

namespace {

struct Dir {
    float x, y, z;
};

void ExpectNear(const float v[3], Dir expected, float tol, const char* what) {
    EXPECT_NEAR(v[0], expected.x, tol) << what;
    EXPECT_NEAR(v[1], expected.y, tol) << what;
    EXPECT_NEAR(v[2], expected.z, tol) << what;
}

}  // namespace

TEST(Vector, DirectionEdgeCases) {
    const float r = float(1.0 / std::sqrt(2.0));
    float v[3];
    DirectionFromAnglesXY(0, 0, v);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], -1.0f);
    EXPECT_EQ(v[2], 0.0f);
    DirectionFromAnglesXZ(0, 0, v);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], -1.0f);
    DirectionFromAngles(0, 0, v);
    // Both y and z take the negated cosine, so (0, -1, -1) is scaled to length 1 and each becomes
    // -0.7071.
    ExpectNear(v, {0, -r, -r}, 1e-7f, "Angles(0, 0)");

    // 3.1416 / 2 overshoots a right angle, so the y part is a small positive
    // number rather than 0.
    DirectionFromAnglesXY(90, 0, v);
    EXPECT_NEAR(v[0], 1.0f, 1e-7f);
    // 3.1416 / 2 is 1.5708, about 3.7e-6 past the right angle, which gives these bounds.
    EXPECT_GT(v[1], 3e-6f);
    EXPECT_LT(v[1], 4e-6f);
    DirectionFromAngles(90, 0, v);
    EXPECT_NEAR(v[0], 1.0f, 1e-6f);
    EXPECT_GT(v[1], 3e-6f);
    EXPECT_LT(v[1], 4e-6f);
    EXPECT_EQ(v[1], v[2]);

    // 180 degrees and -3.1416 rad cancel exactly in the sum rules.
    DirectionFromAnglesXY(180, -3.1416f, v);
    ExpectNear(v, {0, -1, 0}, 1e-6f, "XY(180, -3.1416)");
}

TEST(Vector, DirectionsFollowTheFloatFormulaBitForBit) {
    const float angles[][2] = {{0, 0}, {30, 0.1f}, {-45, 0.5f}, {270, -1.0f}, {12.5f, 3.0f}};
    for (const auto& a : angles) {
        const float rad = a[0] / 180.0f * 3.1416f;
        const float s = std::cos(a[1]) * std::sin(rad) + std::sin(a[1]) * std::cos(rad);
        const float c = std::cos(a[1]) * std::cos(rad) - std::sin(a[1]) * std::sin(rad);
        // The root is rounded to float before the division in double. Another order of rounding
        // could change the last bit and fail the exact comparisons.
        const float k = float(1.0 / double(float(std::sqrt(double(s * s + c * c + 0.0f * 0.0f)))));
        float v[3];
        DirectionFromAnglesXY(a[0], a[1], v);
        EXPECT_EQ(v[0], s * k) << a[0];
        EXPECT_EQ(v[1], -c * k) << a[0];
        // The cosine part counts twice because it fills both y and z.
        const float k3 = float(1.0 / double(float(std::sqrt(double(s * s + c * c + c * c)))));
        DirectionFromAngles(a[0], a[1], v);
        EXPECT_EQ(v[0], s * k3) << a[0];
        EXPECT_EQ(v[2], -c * k3) << a[0];
    }
}

TEST(Vector, NormalizeGivesUnitLength) {
    // 9 + 16 + 144 = 169, so the length is exactly 13.
    float v[3] = {3, 4, 12};
    Vector3Normalize(v);
    EXPECT_FLOAT_EQ(v[0], 3.0f / 13.0f);
    EXPECT_FLOAT_EQ(v[1], 4.0f / 13.0f);
    EXPECT_FLOAT_EQ(v[2], 12.0f / 13.0f);
}

TEST(Vector, Rotate2DTurnsClockwiseOnScreen) {
    float x = 1, y = 0;
    Rotate2D(&x, &y, 3.1416f / 2);
    // Looser than the check on y, because the cosine of 1.5708 is about -3.7e-6.
    EXPECT_NEAR(x, 0.0f, 1e-5f);
    EXPECT_NEAR(y, 1.0f, 1e-7f);
    x = 0.25f;
    y = -0.5f;
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    Rotate2D(&x, &y, 0.7f);
    EXPECT_EQ(x, c * 0.25f - s * -0.5f);
    // y must be computed from the old x: that gives about -0.221, while the already rotated x
    // (0.513) would give about -0.052.
    EXPECT_EQ(y, c * -0.5f + s * 0.25f);
}
