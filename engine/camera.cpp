/*
 * Holds the current camera (focal length, row-major rotation, translation and centre) as shared
 * globals, and the geometry built on f, R and T. project_point maps a pattern point to centred
 * pixels by dividing by camera z. back_project_point inverts that for a point of known height.
 * camera_position, modelview_matrix and frustum_matrix turn the same parameters into a camera
 * centre and column-major OpenGL matrices.
 */
#include "engine/camera.h"

double focal_length;
double camera_rotation[9];
double camera_translation[3];
double pobs[3];

void project_point(double f, const double T[3], const double R[9], ModelPoint P, double out[2])
{
    const double xc = R[0] * P.X + R[1] * P.Y + R[2] * P.Z + T[0];
    const double yc = R[3] * P.X + R[4] * P.Y + R[5] * P.Z + T[1];
    const double zc = R[6] * P.X + R[7] * P.Y + R[8] * P.Z + T[2];
    out[0] = (f * xc) / zc;
    out[1] = (f * yc) / zc;
}

void back_project_point(double f, const double T[3], const double R[9], ImagePoint p,
                        ModelPoint* out)
{
    const double r1 = R[0], r2 = R[1], r3 = R[2];
    const double r4 = R[3], r5 = R[4], r6 = R[5];
    const double r7 = R[6], r8 = R[7], r9 = R[8];
    const double tx = T[0], ty = T[1], tz = T[2];
    // Z is read from out before X and Y are written, so the caller must set out->Z first; the two
    // equations u zc = f xc and v zc = f yc are linear in X and Y once Z is fixed.
    const double u = p.x, v = p.y, z = out->Z;

    // Cramer's rule on the two projection equations at height z.
    const double D = v * (r1 * r8 - r2 * r7) + u * (r5 * r7 - r4 * r8) + f * (r2 * r4 - r1 * r5);
    const double X = (z * (v * (r2 * r9 - r3 * r8) + u * (r6 * r8 - r5 * r9) + f * (r3 * r5 - r2 * r6))
                      + v * (r2 * tz - r8 * tx) + u * (r8 * ty - r5 * tz) + f * (r5 * tx - r2 * ty))
                     / D;
    const double Y = -(z * (v * (r1 * r9 - r3 * r7) + u * (r6 * r7 - r4 * r9) + f * (r3 * r4 - r1 * r6))
                       + v * (r1 * tz - r7 * tx) + u * (r7 * ty - r4 * tz) + f * (r4 * tx - r1 * ty))
                     / D;
    out->X = X;
    out->Y = Y;
}

void camera_position(const double T[3], const double R[9], double out[3])
{
    // Example: with R the identity and T = (1, 2, 3) the centre is (-1, -2, -3).
    out[0] = -(R[0] * T[0] + R[3] * T[1] + R[6] * T[2]);
    out[1] = -(R[1] * T[0] + R[4] * T[1] + R[7] * T[2]);
    out[2] = -(R[2] * T[0] + R[5] * T[1] + R[8] * T[2]);
}

void modelview_matrix(const double T[3], const double R[9], double out[16])
{
    // R[row * 3 + col] lands at out[col * 4 + row], so R[1] (row 0, column 1) goes to out[4],
    // giving the column-major layout.
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row)
            out[col * 4 + row] = R[row * 3 + col];
        out[col * 4 + 3] = 0.0;
    }
    out[12] = T[0];
    out[13] = T[1];
    out[14] = T[2];
    out[15] = 1.0;
}

void frustum_matrix(double fp, double near, double far, int w, int h, double out[16])
{
    // Near-plane window of the w x h image at focal length fp, on the axis.
    const double r = ((w * near) / 2) / fp;
    const double l = -r;
    const double t = ((h * near) / 2) / fp;
    const double b = -t;
    for (int i = 0; i < 16; ++i)
        out[i] = 0.0;
    // Example: w = 640, near = 1 and fp = 800 give r = 0.4 and out[0] = 2.5, which is 2 fp / w; l
    // = -r, so out[8] and out[9] are zero.
    out[0] = 2 * near / (r - l);
    out[5] = 2 * near / (t - b);
    out[8] = (r + l) / (r - l);
    out[9] = (t + b) / (t - b);
    out[10] = -(far + near) / (far - near);
    out[11] = -1.0;
    out[14] = (-2 * far * near) / (far - near);
}
