/*
 * Builds a football-pitch model and draws it with immediate-mode OpenGL. build_pitch_model fills
 * an indexed point table with the origin at one corner, X along the length L, Y across the width W
 * and Z up. It also fills a line list that covers only the left goal line, penalty area, goal area
 * and goal frame. draw_pitch reads that point table by fixed indices, so it needs an array laid
 * out by build_pitch_model; it draws markings, goals and corner flags and leaves the current
 * colour yellow.
 */
#include "engine/pitch_model.h"

#include <GL/gl.h>

#include <cmath>
#include <initializer_list>

namespace {

constexpr double kPi = 3.141592653589793;

// Penalty area and goal area half widths, goal half width and height, penalty spot distance,
// arc and centre circle radius.
constexpr double kPenaltyHalf = 20.16;
constexpr double kPenaltyDepth = 16.5;
constexpr double kGoalAreaHalf = 9.16;
constexpr double kGoalAreaDepth = 5.5;
constexpr double kGoalHalf = 3.66;
constexpr double kGoalHeight = 2.44;
constexpr double kSpot = 11.0;
constexpr double kCircle = 9.15;

// Corner pole height, then the top height and side length of the flag quad drawn above it.
constexpr double kPoleHeight = 1.5;
constexpr double kFlagTop = 1.7;
constexpr double kFlagSize = 0.4;

// The points of the line model, by index.
constexpr int kLineEnds[PITCH_LINE_COUNT][2] = {
    {0, 3},   {12, 13}, {13, 14}, {14, 15}, {16, 17},
    {17, 18}, {18, 19}, {23, 24}, {24, 25}, {25, 26},
};

// Degrees are measured from +X toward +Y; glVertex2d sets Z to 0.
void circle_vertex(double cx, double cy, double r, double degrees)
{
    const double a = degrees * kPi / 180;
    glVertex2d(cx + r * std::cos(a), cy + r * std::sin(a));
}

// Vertices at first, first + step, ... up to and including last (whole degrees).
void arc(GLenum mode, double cx, double cy, double r, int first, int last, int step)
{
    glBegin(mode);
    // For example, 0 to 315 by 45 emits 8 vertices, and 0 to 350 by 10 emits 36, where
    // GL_LINE_LOOP closes the gap back to 0.
    for (int a = first; a <= last; a += step)
        circle_vertex(cx, cy, r, a);
    glEnd();
}

// Ignores Z and draws on the ground plane; strip3d is used where Z matters, for the goal frames.
void strip2d(const ModelPoint* P, std::initializer_list<int> indices)
{
    glBegin(GL_LINE_STRIP);
    for (int i : indices)
        glVertex2d(P[i].X, P[i].Y);
    glEnd();
}

void strip3d(const ModelPoint* P, std::initializer_list<int> indices)
{
    glBegin(GL_LINE_STRIP);
    for (int i : indices)
        glVertex3d(P[i].X, P[i].Y, P[i].Z);
    glEnd();
}

// Penalty arc: the angle is accumulated by addition, as the arc's end test expects.
void penalty_arc(const ModelPoint& centre, double first, double last)
{
    glBegin(GL_LINE_STRIP);
    // Twenty steps of 5.305 span 106.1 degrees. For the right arc, 126.95 + 20 * 5.305 = 233.05,
    // which the 233.2 bound admits, while the next angle, 238.355, is excluded.
    for (double a = first; a <= last; a += 5.305)
        circle_vertex(centre.X, centre.Y, kCircle, a);
    glEnd();
}

}  // namespace

void build_pitch_model(double L, double W, ModelPoint* points, ModelLine* lines)
{
    if (!points || !lines)
        return;
    // Half chord where the radius-9.15 arc about the spot at 11 meets the penalty-area line at
    // 16.5: 9.15 squared minus 5.5 squared is 83.7225 - 30.25 = 53.4725, so s is about 7.31.
    const double s = std::sqrt(53.4725);
    const double hw = W * 0.5;
    const double hl = L * 0.5;
    // Indices 1, 2, 4, 5, 7, 8, 10 and 11 lie 1 from a corner, where the corner arcs end. Indices
    // 21-22 and 41-42 are where the penalty arcs cross the penalty-area lines, and 24-25 and 44-45
    // are the crossbar ends at goal height.
    const ModelPoint p[PITCH_POINT_COUNT] = {
        {0, 0, 0},
        {1, 0, 0},
        {0, 1, 0},
        {0, W, 0},
        {0, W - 1, 0},
        {1, W, 0},
        {L, 0, 0},
        {L - 1, 0, 0},
        {L, 1, 0},
        {L, W, 0},
        {L, W - 1, 0},
        {L - 1, W, 0},
        {0, hw - kPenaltyHalf, 0},
        {kPenaltyDepth, hw - kPenaltyHalf, 0},
        {kPenaltyDepth, hw + kPenaltyHalf, 0},
        {0, hw + kPenaltyHalf, 0},
        {0, hw - kGoalAreaHalf, 0},
        {kGoalAreaDepth, hw - kGoalAreaHalf, 0},
        {kGoalAreaDepth, hw + kGoalAreaHalf, 0},
        {0, hw + kGoalAreaHalf, 0},
        {kSpot, hw, 0},
        {kPenaltyDepth, hw - s, 0},
        {kPenaltyDepth, s + hw, 0},
        {0, hw - kGoalHalf, 0},
        {0, hw - kGoalHalf, kGoalHeight},
        {0, hw + kGoalHalf, kGoalHeight},
        {0, hw + kGoalHalf, 0},
        {hl, 0, 0},
        {hl, hw - kCircle, 0},
        {hl, hw, 0},
        {hl, hw + kCircle, 0},
        {hl, W, 0},
        {L, hw - kPenaltyHalf, 0},
        {L - kPenaltyDepth, hw - kPenaltyHalf, 0},
        {L - kPenaltyDepth, hw + kPenaltyHalf, 0},
        {L, hw + kPenaltyHalf, 0},
        {L, hw - kGoalAreaHalf, 0},
        {L - kGoalAreaDepth, hw - kGoalAreaHalf, 0},
        {L - kGoalAreaDepth, hw + kGoalAreaHalf, 0},
        {L, hw + kGoalAreaHalf, 0},
        {L - kSpot, hw, 0},
        {L - kPenaltyDepth, hw - s, 0},
        {L - kPenaltyDepth, s + hw, 0},
        {L, hw - kGoalHalf, 0},
        {L, hw - kGoalHalf, kGoalHeight},
        {L, hw + kGoalHalf, kGoalHeight},
        {L, hw + kGoalHalf, 0},
    };
    for (int i = 0; i < PITCH_POINT_COUNT; ++i)
        points[i] = p[i];
    // Line ends copy point values from the local table, so later changes to points do not move the
    // lines.
    for (int i = 0; i < PITCH_LINE_COUNT; ++i)
        lines[i] = {p[kLineEnds[i][0]], p[kLineEnds[i][1]]};
}

void draw_pitch(const ModelPoint* P)
{
    // Later calls index P up to 46, so P must hold the full table that build_pitch_model writes.
    if (!P)
        return;
    strip2d(P, {12, 13, 14, 15});
    strip2d(P, {16, 17, 18, 19});
    strip3d(P, {23, 24, 25, 26});
    // Closed outline running through corners 0, 6, 9, 3 and back to 0.
    strip2d(P, {0, 6, 9, 3, 0});
    strip2d(P, {32, 33, 34, 35});
    strip2d(P, {36, 37, 38, 39});
    strip3d(P, {43, 44, 45, 46});
    glBegin(GL_LINES);
    glVertex2d(P[27].X, P[27].Y);
    glVertex2d(P[31].X, P[31].Y);
    glEnd();

    arc(GL_POLYGON, P[20].X, P[20].Y, 0.2, 0, 315, 45);
    arc(GL_POLYGON, P[40].X, P[40].Y, 0.2, 0, 315, 45);
    arc(GL_LINE_LOOP, P[29].X, P[29].Y, kCircle, 0, 350, 10);
    // At plus or minus 53.05 degrees the cosine is about 5.5 / 9.15, so the arc starts and ends on
    // the penalty-area line and only the part outside the area is drawn. The right arc is turned
    // 180 degrees.
    penalty_arc(P[20], -53.05, 53.05);
    penalty_arc(P[40], 126.95, 233.2);
    // Radius-1 corner arcs, each a quarter turn facing into the pitch; the (L, 0) corner is given
    // as (P[6].X, 0) and the (0, W) corner as (0, P[3].Y).
    arc(GL_LINE_STRIP, 0, 0, 1, 0, 90, 10);
    arc(GL_LINE_STRIP, P[6].X, 0, 1, 90, 180, 10);
    arc(GL_LINE_STRIP, P[9].X, P[9].Y, 1, 180, 270, 10);
    arc(GL_LINE_STRIP, 0, P[3].Y, 1, 270, 360, 10);
    arc(GL_POLYGON, P[29].X, P[29].Y, 0.5, 0, 330, 30);

    constexpr int corners[4] = {0, 3, 6, 9};
    glBegin(GL_LINES);
    for (int i : corners) {
        glVertex3d(P[i].X, P[i].Y, 0);
        glVertex3d(P[i].X, P[i].Y, kPoleHeight);
    }
    glEnd();

    // The colour stays yellow after return; everything drawn before this line uses the caller's
    // colour.
    glColor3ub(255, 255, 0);
    glBegin(GL_QUADS);
    for (int i : corners) {
        const double X = P[i].X, Y = P[i].Y;
        glVertex3d(X, Y, kPoleHeight);
        glVertex3d(X, Y, kFlagTop);
        // Each flag is a vertical quad reaching 0.4 diagonally in +X and +Y from the pole, between
        // heights 1.5 and 1.7.
        glVertex3d(X + kFlagSize, Y + kFlagSize, kFlagTop);
        glVertex3d(X + kFlagSize, Y + kFlagSize, kPoleHeight);
    }
    glEnd();
}
