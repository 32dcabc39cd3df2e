/*
 * Builds 4x4 matrices from scales, turns and translations and applies them to facets and normals.
 * Points are row vectors, so in a product the leftmost factor acts first, and the order of the
 * factors is what tells the setters apart. Each product is worked out in local Mat4 values and
 * copied into the rows only when complete. Normals do not go through the matrix itself but through
 * the inverse transpose of its 3x3 part, which is worked out anew on each call.
 */
#include "geometry/TransformationMatrix.h"

#include "common/Tolerance.h"

#include <cmath>
#include <new>

namespace kx {

namespace {

// Builders compose in these local values rather than in shared scratch
// matrices, so that the worker thread and the user-interface thread can build
// at the same time.
struct Mat4 {
    // Indexed by row, then column; m[3][0] to m[3][2] hold the translation.
    double m[4][4];
};

Mat4 Identity()
{
    Mat4 r{};
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1.0;
    return r;
}

// a x b: a applied first.
Mat4 operator*(const Mat4& a, const Mat4& b)
{
    Mat4 r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    }
    return r;
}

// A turn by theta in the plane of axes i and j, from i toward j, in the
// row-vector convention.
Mat4 Turn(int i, int j, double theta)
{
    // Row i is the image of axis i, so a quarter turn (c = 0, s = 1) takes axis i onto axis j, and
    // axis j onto the negative of axis i.
    Mat4 r = Identity();
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    r.m[i][i] = c;
    r.m[i][j] = s;
    r.m[j][i] = -s;
    r.m[j][j] = c;
    return r;
}

Mat4 RotX(double theta) { return Turn(1, 2, theta); }
// Runs from z toward x, not x toward z, so that all three turns have the same handedness.
Mat4 RotY(double theta) { return Turn(2, 0, theta); }
Mat4 RotZ(double theta) { return Turn(0, 1, theta); }

Mat4 Scale(double a, double b, double c)
{
    Mat4 r = Identity();
    r.m[0][0] = a;
    r.m[1][1] = b;
    r.m[2][2] = c;
    return r;
}

Mat4 Translation(double a, double b, double c)
{
    Mat4 r = Identity();
    r.m[3][0] = a;
    r.m[3][1] = b;
    r.m[3][2] = c;
    return r;
}

// Rx(ax) Ry(ay) Rz(az), angles in radians.
Mat4 RotXYZ(double ax, double ay, double az) { return RotX(ax) * RotY(ay) * RotZ(az); }

// The exact inverse of RotXYZ with the same angles.
Mat4 InverseRotXYZ(double ax, double ay, double az) { return RotZ(-az) * RotY(-ay) * RotX(-ax); }

double Length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

} // namespace

// The inverse transpose of the 3x3 part, in the row-vector convention:
// n' = n N.
struct TransformationMatrix::NormalMatrix {
    double n[3][3];
};

TransformationMatrix::TransformationMatrix()
{
    // The rows must exist before SetIdentity writes through them.
    if (!Create(4, 4))
        throw std::bad_alloc();
    SetIdentity();
}

// Delegating to the default constructor makes the rows first, so the assignment works on a
// complete object.
TransformationMatrix::TransformationMatrix(const TransformationMatrix& other) : TransformationMatrix()
{
    *this = other;
}

TransformationMatrix& TransformationMatrix::operator=(const TransformationMatrix& other)
{
    if (this != &other) {
        CopyFrom(other);
        identity = other.identity;
    }
    return *this;
}

void TransformationMatrix::SetIdentity()
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            rows[i][j] = i == j ? 1.0 : 0.0;
    }
}

namespace {

Mat4 CellsOf(double* const* rows)
{
    Mat4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = rows[i][j];
    }
    return r;
}

void Store(double** rows, const Mat4& value)
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            rows[i][j] = value.m[i][j];
    }
}

} // namespace

void TransformationMatrix::Multiply(const TransformationMatrix& a, const TransformationMatrix& b)
{
    // Both operands are copied out before the result is stored, so a or b may be this very matrix.
    Store(rows, CellsOf(a.rows) * CellsOf(b.rows));
}

bool TransformationMatrix::IsEqual(const TransformationMatrix* other) const
{
    if (!other)
        return false;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (!DoubleEqual(rows[i][j], other->rows[i][j]))
                return false;
        }
    }
    return true;
}

// An angle of 0 also clears the flag, so a false identity flag does not prove that the cells
// differ from the identity.
void TransformationMatrix::SetRotationX(double ax)
{
    Store(rows, RotX(ax * kDegToRad));
    identity = false;
}

void TransformationMatrix::SetRotation(double ax, double ay, double az)
{
    Store(rows, RotXYZ(ax * kDegToRad, ay * kDegToRad, az * kDegToRad));
    identity = false;
}

// With scale 2, 90 degrees about z and translation (5, 0, 0), the point (1, 0, 0) goes to (2, 0,
// 0), (0, 2, 0) and then (5, 2, 0); the translation is neither scaled nor turned.
void TransformationMatrix::SetScaleRotateTranslate(double sx, double sy, double sz, double ax, double ay, double az,
                                                   double tx, double ty, double tz)
{
    Store(rows, Scale(sx, sy, sz) * RotXYZ(ax * kDegToRad, ay * kDegToRad, az * kDegToRad) *
                    Translation(tx, ty, tz));
    identity = false;
}

// Here the translation comes first and is scaled and turned as well: the same values take (1, 0,
// 0) to (6, 0, 0), (12, 0, 0) and then (0, 12, 0).
void TransformationMatrix::SetTranslateScaleRotate(double sx, double sy, double sz, double ax, double ay, double az,
                                                   double tx, double ty, double tz)
{
    Store(rows, Translation(tx, ty, tz) * Scale(sx, sy, sz) *
                    RotXYZ(ax * kDegToRad, ay * kDegToRad, az * kDegToRad));
    identity = false;
}

// With the centre at zero this undoes SetTranslateScaleRotate for the same values: the inverse
// steps run in reverse order, first the turn, then the scale, then the translation. No scale may
// be 0, since its reciprocal is taken.
void TransformationMatrix::SetInverseTranslateScaleRotate(double sx, double sy, double sz, double ax, double ay,
                                                          double az, double cx, double cy, double cz, double tx,
                                                          double ty, double tz)
{
    Store(rows, Translation(cx, cy, cz) * InverseRotXYZ(ax * kDegToRad, ay * kDegToRad, az * kDegToRad) *
                    Translation(-cx, -cy, -cz) * Scale(1.0 / sx, 1.0 / sy, 1.0 / sz) * Translation(-tx, -ty, -tz));
    identity = false;
}

// Angles are in radians here, while the other setters take degrees. The centre is moved to the
// origin and back, so scale and turn leave it in place: with centre (1, 0, 0), scale 2 and no
// turns, (3, 0, 0) goes to 2, 4 and then 5 on the x axis before the translation.
void TransformationMatrix::SetFromVRMLTransform(double cx, double cy, double cz, double ox, double oy, double oz,
                                                double sx, double sy, double sz, double ax, double ay, double az,
                                                double tx, double ty, double tz)
{
    // The scale acts along the scale orientation's axes: turn into them,
    // scale, and turn back with the true inverse of that turn.
    Store(rows, Translation(-cx, -cy, -cz) * RotXYZ(ox, oy, oz) * Scale(sx, sy, sz) * InverseRotXYZ(ox, oy, oz) *
                    RotXYZ(ax, ay, az) * Translation(cx, cy, cz) * Translation(tx, ty, tz));
    identity = false;
}

// Keeps normals perpendicular under uneven scales: scale (2, 1, 1) has cofactors 1, 2, 2 and
// determinant 2, giving the diagonal 0.5, 1, 1, so a normal (1, 1, 0) turns to (0.5, 1, 0). The
// translation row plays no part.
TransformationMatrix::NormalMatrix TransformationMatrix::GetNormalMatrix() const
{
    // (A^-1)^T = cofactor(A) / det(A).
    const double* r0 = rows[0];
    const double* r1 = rows[1];
    const double* r2 = rows[2];
    NormalMatrix c;
    c.n[0][0] = r1[1] * r2[2] - r1[2] * r2[1];
    c.n[0][1] = r1[2] * r2[0] - r1[0] * r2[2];
    c.n[0][2] = r1[0] * r2[1] - r1[1] * r2[0];
    c.n[1][0] = r0[2] * r2[1] - r0[1] * r2[2];
    c.n[1][1] = r0[0] * r2[2] - r0[2] * r2[0];
    c.n[1][2] = r0[1] * r2[0] - r0[0] * r2[1];
    c.n[2][0] = r0[1] * r1[2] - r0[2] * r1[1];
    c.n[2][1] = r0[2] * r1[0] - r0[0] * r1[2];
    c.n[2][2] = r0[0] * r1[1] - r0[1] * r1[0];
    // Expands along the first row, reusing its cofactors. The 3x3 part must be invertible, because
    // every cell is divided by this value.
    const double det = r0[0] * c.n[0][0] + r0[1] * c.n[0][1] + r0[2] * c.n[0][2];
    for (auto& row : c.n) {
        for (double& v : row)
            v /= det;
    }
    return c;
}

// Returns the length the normal had before it was brought back to 1. The new components are held
// in locals because each one needs all three old ones. The normal must not be zero, since it is
// divided by that length.
double TransformationMatrix::TransformNormal(double& nx, double& ny, double& nz) const
{
    const NormalMatrix c = GetNormalMatrix();
    const double x = nx * c.n[0][0] + ny * c.n[1][0] + nz * c.n[2][0];
    const double y = nx * c.n[0][1] + ny * c.n[1][1] + nz * c.n[2][1];
    const double z = nx * c.n[0][2] + ny * c.n[1][2] + nz * c.n[2][2];
    const double length = Length(x, y, z);
    nx = x / length;
    ny = y / length;
    nz = z / length;
    return length;
}

void TransformationMatrix::TransformFacet(Facet& f, bool withNormal) const
{
    for (Point3D& v : f.vertex)
        Transform(v);
    if (withNormal)
        TransformNormal(f.normal.x, f.normal.y, f.normal.z);
}

// The reduced variants change two components of the normal with the terms
// of those two axes and keep the third, then renormalise all three.
void TransformationMatrix::TransformFacetXY(Facet& f, bool withNormal) const
{
    for (Point3D& v : f.vertex)
        Transform2D(v.x, v.y);
    if (!withNormal)
        return;
    // Keeping n.z agrees with the full transform when the 3x3 part leaves z alone, with 1 at
    // [2][2] and 0 in the rest of that row and column. The determinant still covers all three
    // axes, so the z part may not be singular either.
    const NormalMatrix c = GetNormalMatrix();
    Point3D& n = f.normal;
    const double x = n.x * c.n[0][0] + n.y * c.n[1][0];
    const double y = n.x * c.n[0][1] + n.y * c.n[1][1];
    const double length = Length(x, y, n.z);
    n.Set(x / length, y / length, n.z / length);
}

void TransformationMatrix::TransformFacetYZ(Facet& f, bool withNormal) const
{
    for (Point3D& v : f.vertex)
        TransformYZ(v.y, v.z);
    if (!withNormal)
        return;
    const NormalMatrix c = GetNormalMatrix();
    Point3D& n = f.normal;
    // The x terms are left out, so this suits matrices that leave the x axis alone. Both values
    // come from the old normal before Set overwrites it.
    const double y = n.y * c.n[1][1] + n.z * c.n[2][1];
    const double z = n.y * c.n[1][2] + n.z * c.n[2][2];
    const double length = Length(n.x, y, z);
    n.Set(n.x / length, y / length, z / length);
}

void TransformationMatrix::TransformFacetXZ(Facet& f, bool withNormal) const
{
    for (Point3D& v : f.vertex)
        TransformXZ(v.x, v.z);
    if (!withNormal)
        return;
    const NormalMatrix c = GetNormalMatrix();
    Point3D& n = f.normal;
    // A quarter turn made by RotY has 1 at [2][0] and 0 at [2][2], so the normal (0, 0, 1) becomes
    // (1, 0, 0) here while n.y stays 0.
    const double x = n.x * c.n[0][0] + n.z * c.n[2][0];
    const double z = n.x * c.n[0][2] + n.z * c.n[2][2];
    const double length = Length(x, n.y, z);
    n.Set(x / length, n.y / length, z / length);
}

} // namespace kx
