/*
 * Turns emission angles into unit direction vectors and rotates points in the plane. Each
 * direction function takes its sine and cosine from SinCosOfSum, places them on its axes with the
 * cosine negated, and scales the result through Vector3Normalize.
 */
#include "Vector.h"

#include <cmath>

namespace {

// sin and cos of (angleDeg in radians + offsetRad), formed from the sum rules
// rather than from the summed angle, so that the float results match.
void SinCosOfSum(float angleDeg, float offsetRad, float* sinT, float* cosT) {
    const float a = angleDeg / 180.0f * 3.1416f;
    const float sa = std::sin(a), ca = std::cos(a);
    const float so = std::sin(offsetRad), co = std::cos(offsetRad);
    *sinT = co * sa + so * ca;
    *cosT = co * ca - so * sa;
}

}  // namespace

void Vector3Normalize(float v[3]) {
    const float s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const float l = float(std::sqrt(double(s)));
    // The root and the reciprocal are taken in double and each is rounded to float once;
    // regrouping these steps can change the last bits of every direction.
    const float k = float(1.0 / double(l));
    v[0] *= k;
    v[1] *= k;
    v[2] *= k;
}

void DirectionFromAngles(float angleDeg, float offsetRad, float out[3]) {
    float s, c;
    SinCosOfSum(angleDeg, offsetRad, &s, &c);
    out[0] = s;
    out[1] = -c;
    out[2] = -c;
    Vector3Normalize(out);
}

void DirectionFromAnglesXY(float angleDeg, float offsetRad, float out[3]) {
    float s, c;
    SinCosOfSum(angleDeg, offsetRad, &s, &c);
    out[0] = s;
    out[1] = -c;
    out[2] = 0.0f;
    Vector3Normalize(out);
}

void DirectionFromAnglesXZ(float angleDeg, float offsetRad, float out[3]) {
    float s, c;
    SinCosOfSum(angleDeg, offsetRad, &s, &c);
    out[0] = s;
    out[1] = 0.0f;
    out[2] = -c;
    Vector3Normalize(out);
}

void Rotate2D(float* x, float* y, float angleRad) {
    // Both inputs are copied because *x is overwritten before *y is computed.
    const float x0 = *x, y0 = *y;
    const float c = std::cos(angleRad), s = std::sin(angleRad);
    *x = c * x0 - s * y0;
    *y = c * y0 + s * x0;
}
