#pragma once

// The 4x4 placement matrix. Points are row vectors: (x, y, z, 1) x M, the
// translation in row 3; A x B applies A first. Rotations follow the right-hand
// rule about +X, +Y, +Z; builders take degrees (the VRML builder radians).
//
// Builders compose in local storage, so any number of threads may build
// matrices at once. Application only reads the matrix and allocates nothing.
// Normals are transformed by the inverse transpose of the 3x3 part, taken
// from the cells themselves, so they stay right for every matrix: inverses,
// products, scale orientations and cells written directly.

#include "geometry/Arrays.h"
#include "geometry/Point3D.h"

namespace kx {

class TransformationMatrix : public DoubleArray2D {
public:
    // 4x4 cells with an identity flag set; the cells receive their values
    // from SetIdentity or a builder.
    TransformationMatrix();
    TransformationMatrix(const TransformationMatrix& other);
    TransformationMatrix& operator=(const TransformationMatrix& other);
    ~TransformationMatrix() override = default;

    bool IsIdentity() const { return identity; }
    // Marks the matrix as identity without touching its cells.
    void SetIdentityFlag() { identity = true; }
    // Identity cells; the identity flag is left as it was.
    void SetIdentity();
    // this = a x b; this may also be a or b.
    void Multiply(const TransformationMatrix& a, const TransformationMatrix& b);
    // Cell by cell within 1e-6; false for null. The flag is ignored.
    bool IsEqual(const TransformationMatrix* other) const;

    // Builders, in order of application.
    // Rx(ax)
    void SetRotationX(double ax);
    // Rx(ax) Ry(ay) Rz(az)
    void SetRotation(double ax, double ay, double az);
    // S Rx Ry Rz T
    void SetScaleRotateTranslate(double sx, double sy, double sz, double ax, double ay, double az, double tx, double ty,
                                 double tz);
    // T S Rx Ry Rz
    void SetTranslateScaleRotate(double sx, double sy, double sz, double ax, double ay, double az, double tx, double ty,
                                 double tz);
    // T(c) Rz(-az) Ry(-ay) Rx(-ax) T(-c) S(1/s) T(-t): with centre 0 the exact
    // inverse of SetTranslateScaleRotate with the same values.
    void SetInverseTranslateScaleRotate(double sx, double sy, double sz, double ax, double ay, double az, double cx,
                                        double cy, double cz, double tx, double ty, double tz);
    // T(-c) O S O^-1 Rx(ax) Ry(ay) Rz(az) T(c) T(t), where O = Rx(ox) Ry(oy)
    // Rz(oz) is the scale orientation. Angles in radians.
    void SetFromVRMLTransform(double cx, double cy, double cz, double ox, double oy, double oz, double sx, double sy,
                              double sz, double ax, double ay, double az, double tx, double ty, double tz);

    // Application; the argument is changed in place.
    void Transform(double& x, double& y, double& z) const
    {
        const double* r0 = rows[0];
        const double* r1 = rows[1];
        const double* r2 = rows[2];
        const double* r3 = rows[3];
        const double nx = x * r0[0] + y * r1[0] + z * r2[0] + r3[0];
        const double ny = x * r0[1] + y * r1[1] + z * r2[1] + r3[1];
        const double nz = x * r0[2] + y * r1[2] + z * r2[2] + r3[2];
        x = nx;
        y = ny;
        z = nz;
    }
    void Transform(Point3D& p) const { Transform(p.x, p.y, p.z); }
    // The point taken at z = 0.
    void Transform2D(double& x, double& y) const
    {
        const double nx = x * rows[0][0] + y * rows[1][0] + rows[3][0];
        const double ny = x * rows[0][1] + y * rows[1][1] + rows[3][1];
        x = nx;
        y = ny;
    }
    // x is not read.
    void TransformYZ(double& y, double& z) const
    {
        const double ny = y * rows[1][1] + z * rows[2][1] + rows[3][1];
        const double nz = y * rows[1][2] + z * rows[2][2] + rows[3][2];
        y = ny;
        z = nz;
    }
    // y is not read nor changed.
    void TransformXZ(double& x, double& z) const
    {
        const double nx = x * rows[0][0] + z * rows[2][0] + rows[3][0];
        const double nz = x * rows[0][2] + z * rows[2][2] + rows[3][2];
        x = nx;
        z = nz;
    }
    void TransformXZ(Point3D& p) const { TransformXZ(p.x, p.z); }
    // Transforms a normal by the inverse transpose of the matrix's 3x3 part;
    // leaves a unit normal and returns the length before normalising (for a
    // scale S followed by rotations, the length of n S^-1 R).
    double TransformNormal(double& nx, double& ny, double& nz) const;
    void TransformFacet(Facet& f, bool withNormal) const;
    void TransformFacetXY(Facet& f, bool withNormal) const;
    void TransformFacetYZ(Facet& f, bool withNormal) const;
    void TransformFacetXZ(Facet& f, bool withNormal) const;

private:
    struct NormalMatrix;
    NormalMatrix GetNormalMatrix() const;

    bool identity = true;
};

// A placement record carried by 2D shapes and operations: per axis scale,
// mirror, rotation in degrees and translation in millimetres.
struct TransformSettings {
    double scaleX = 1.0;
    bool mirrorX = false;
    double rotationX = 0.0;
    double translationX = 0.0;
    double scaleY = 1.0;
    bool mirrorY = false;
    double rotationY = 0.0;
    double translationY = 0.0;
    double scaleZ = 1.0;
    bool mirrorZ = false;
    double rotationZ = 0.0;
    double translationZ = 0.0;

    void SetScale(double x, double y, double z)
    {
        scaleX = x;
        scaleY = y;
        scaleZ = z;
    }
    void SetMirror(bool x, bool y, bool z)
    {
        mirrorX = x;
        mirrorY = y;
        mirrorZ = z;
    }
    void SetRotation(double x, double y, double z)
    {
        rotationX = x;
        rotationY = y;
        rotationZ = z;
    }
    void SetTranslation(double x, double y, double z)
    {
        translationX = x;
        translationY = y;
        translationZ = z;
    }
};

} // namespace kx
