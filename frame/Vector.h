// Directions from emission angles, and the 2-D rotation the emitters and
// particles share. x points right, y down, z into the depth; angle 0 points
// up (negative y). Angles in degrees become radians as deg / 180 x 3.1416.
#pragma once

// Scales v to length 1 in place; a zero vector is not guarded against.
void Vector3Normalize(float v[3]);

// (sin t, -cos t, -cos t), normalised, for t = angleDeg in radians + offsetRad.
void DirectionFromAngles(float angleDeg, float offsetRad, float out[3]);
// (sin t, -cos t, 0), normalised.
void DirectionFromAnglesXY(float angleDeg, float offsetRad, float out[3]);
// (sin t, 0, -cos t), normalised.
void DirectionFromAnglesXZ(float angleDeg, float offsetRad, float out[3]);

// Rotates (x, y) about the origin; positive angles turn clockwise on screen.
void Rotate2D(float* x, float* y, float angleRad);
