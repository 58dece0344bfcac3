// The markings of a football pitch of any length and width as a planar target, in metres
// (X along the length from the left goal line, Y across from one touchline, Z up), and their
// drawing with OpenGL immediate mode.
#pragma once

#include "engine/types.h"

constexpr int PITCH_POINT_COUNT = 47;
constexpr int PITCH_LINE_COUNT = 10;

// Writes all 47 points (corners, areas, spots, arc ends, halfway line, centre circle, goal
// frames) and then the 10 lines of the left half (goal line, areas, goal frame).
void build_pitch_model(double length, double width, ModelPoint* points, ModelLine* lines);

// Draws the whole pitch from the 47 points in the current context with the current matrices;
// everything but the yellow corner flags in the current colour, which is yellow afterwards.
void draw_pitch(const ModelPoint* points);
