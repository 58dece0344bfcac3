// Records shared by the engine's modules and the application.
#pragma once

// A point in centred image coordinates (pixels, x right, y up); z is carried but never used.
struct Point3 {
    double x;
    double y;
    double z;
};

// One detected line segment; start.x <= end.x, and a vertical segment runs upwards.
struct Segment {
    Point3 start;
    Point3 end;
    int valid;
};

// A pattern point in pattern units; the built-in pattern lies in Z = 0.
struct ModelPoint {
    double X;
    double Y;
    double Z;
};

// A pattern line: copies of its two end points.
struct ModelLine {
    ModelPoint start;
    ModelPoint end;
};

// The image side of one point pair, centred pixels.
struct ImagePoint {
    double x;
    double y;
    int both_valid;
};

// Label byte of a segment that carries no pattern line.
constexpr unsigned char LABEL_NONE = 255;
