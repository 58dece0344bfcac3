/*
 * Tests build_correspondences, which turns labelled image segments into pairs of points: for
 * labelled segments whose pattern lines cross, it writes the pattern crossing to the world array
 * and the image crossing to the image array, returning the count. The fixture draws one segment on
 * each of the seven pattern lines so both crossings coincide, and it fills the outputs with -1 so
 * unwritten entries show. After each test it frees the pattern and clears the model. The two- and
 * three-dimensional line intersections and vec3_normalize are checked on small cases, including
 * the inputs they refuse.
 */
#include "engine/matching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "engine/pattern_model.h"

namespace {

// Builds a segment in the Z = 0 plane; valid defaults to 1, and the tests also use 0 and 7.
Segment seg(double x0, double y0, double x1, double y1, int valid = 1)
{
    return Segment{{x0, y0, 0}, {x1, y1, 0}, valid};
}

ModelLine line3(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return ModelLine{{x0, y0, z0}, {x1, y1, z1}};
}

class PointPairs : public ::testing::Test {
protected:
    void SetUp() override
    {
        pattern_init();
        // Segments drawn on the pattern's lines (image coordinates equal to pattern coordinates),
        // in the order of lines 6, 0, 1, 2, 3, 4, 5.
        for (int l : {6, 0, 1, 2, 3, 4, 5}) {
            // model_lines is read only after pattern_init above has run.
            const ModelLine& m = model_lines[l];
            segments_.push_back(seg(m.start.X, m.start.Y, m.end.X, m.end.Y));
        }
        // labels_[i] names the pattern line segments_[i] was drawn on, so every segment starts
        // correctly labelled.
        labels_ = {6, 0, 1, 2, 3, 4, 5};
        // 49 entries leave room for every pair of seven segments; -1 marks what
        // build_correspondences did not write.
        world_.assign(49, ModelPoint{-1, -1, -1});
        image_.assign(49, ImagePoint{-1, -1, -1});
    }
    // Undoes pattern_init so each test starts again from its own SetUp.
    void TearDown() override
    {
        pattern_free();
        model_clear();
    }
    int build()
    {
        // k starts at -1 so a call that never writes the count would show.
        int k = -1;
        build_correspondences(static_cast<int>(segments_.size()), segments_.data(), labels_.data(),
                              &k, world_.data(), image_.data());
        return k;
    }
    std::vector<Segment> segments_;
    std::vector<unsigned char> labels_;
    std::vector<ModelPoint> world_;
    std::vector<ImagePoint> image_;
};

TEST_F(PointPairs, CompleteLabellingGivesTwelveCrossings)
{
    ASSERT_EQ(build(), 12);
    EXPECT_DOUBLE_EQ(world_[0].X, 55);
    EXPECT_DOUBLE_EQ(world_[0].Y, 55);
    EXPECT_DOUBLE_EQ(world_[0].Z, 0);
    std::set<std::pair<double, double>> crossings;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        crossings.insert({world_[i].X, world_[i].Y});
        EXPECT_DOUBLE_EQ(world_[i].Z, 0);
        // Segments lie on the pattern lines themselves, so each image crossing must equal its
        // world crossing.
        EXPECT_NEAR(image_[i].x, world_[i].X, 1e-9);
        EXPECT_NEAR(image_[i].y, world_[i].Y, 1e-9);
        EXPECT_EQ(image_[i].both_valid, 1);
    }
    std::set<std::pair<double, double>> expected;
    for (double x : {55, 145, 205, 235})
        for (double y : {55, 85, 155})
            expected.insert({x, y});
    EXPECT_EQ(crossings, expected);
    // Pairs come in segment order: (6,0), (6,1), (6,2), (6,3), then (0,4), (0,5), ...
    EXPECT_DOUBLE_EQ(world_[2].X, 205); // lines 6 and 2 meet beyond line 2's extent
    EXPECT_DOUBLE_EQ(world_[2].Y, 55);
    EXPECT_DOUBLE_EQ(world_[4].X, 55);
    EXPECT_DOUBLE_EQ(world_[4].Y, 155);
    EXPECT_DOUBLE_EQ(world_[12].X, -1); // nothing written past the pairs
}

TEST_F(PointPairs, NoLabelsNoPairs)
{
    labels_.assign(7, LABEL_NONE);
    // With nothing labelled no pair is written, so the -1 markers stay.
    EXPECT_EQ(build(), 0);
    EXPECT_DOUBLE_EQ(world_[0].X, -1);
    EXPECT_DOUBLE_EQ(image_[0].x, -1);
    // Only parallel pattern lines labelled: no pair either.
    labels_ = {LABEL_NONE, 0, 1, 2, 3, LABEL_NONE, LABEL_NONE};
    EXPECT_EQ(build(), 0);
}

TEST_F(PointPairs, BothValidFollowsTheSegmentFlags)
{
    segments_[0].valid = 0; // line 6: the first four pairs
    segments_[5].valid = 7;
    ASSERT_EQ(build(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(image_[i].both_valid, i < 4 ? 0 : 1) << i;
}

TEST_F(PointPairs, ParallelImageSegmentsAreSkipped)
{
    // Segment of line 0 drawn parallel to the one of line 6: that pair is dropped, the rest stay.
    segments_[1] = seg(0, 10, 100, 10);
    labels_ = {6, 0, 1, LABEL_NONE, LABEL_NONE, LABEL_NONE, LABEL_NONE};
    ASSERT_EQ(build(), 1);
    EXPECT_DOUBLE_EQ(world_[0].X, 145); // lines 6 and 1
    EXPECT_DOUBLE_EQ(world_[0].Y, 55);
}

TEST_F(PointPairs, LabelsOutsideTheStoreAreSkipped)
{
    labels_ = {6, 0, 200, LABEL_NONE, 7, LABEL_NONE, LABEL_NONE};
    EXPECT_EQ(build(), 1);
}

TEST(IntersectLines2d, Cases)
{
    struct Case {
        Segment a, b;
        int result;
        double x, y;
    };
    const Case cases[] = {
        {seg(0, 0, 10, 0), seg(5, -5, 5, 5), 1, 5, 0},
        {seg(0, 0, 10, 0), seg(20, 5, 20, 10), 1, 20, 0}, // outside both segments
        {seg(0, 0, 10, 0), seg(0, 1, 10, 1), 0, 0, 0},
        {seg(0, 0, 10, 10), seg(0, 10, 10, 0), 1, 5, 5},
        {seg(0, 0, 0, 0), seg(0, 10, 10, 0), 0, 0, 0}, // no direction
    };
    // A refused case must leave out at its -7 markers.
    for (const Case& c : cases) {
        double out[2] = {-7, -7};
        EXPECT_EQ(intersect_lines_2d(c.a, c.b, out), c.result);
        if (c.result) {
            EXPECT_NEAR(out[0], c.x, 1e-12);
            EXPECT_NEAR(out[1], c.y, 1e-12);
        } else {
            EXPECT_EQ(out[0], -7);
            EXPECT_EQ(out[1], -7);
        }
    }
}

TEST(IntersectLines3d, Cases)
{
    ModelPoint out{-7, -7, -7};
    // Parallel lines, skew lines (one along X at Z = 0, the other along Y at Z = 1) and a
    // zero-length line are refused, and out keeps its -7 markers.
    EXPECT_EQ(intersect_lines_3d(line3(0, 0, 0, 1, 0, 0), line3(0, 1, 0, 5, 1, 0), &out), 0);
    EXPECT_EQ(intersect_lines_3d(line3(0, 0, 0, 1, 0, 0), line3(0, 0, 1, 0, 1, 1), &out), 0);
    EXPECT_EQ(intersect_lines_3d(line3(0, 0, 0, 0, 0, 0), line3(0, 0, 0, 0, 1, 0), &out), 0);
    EXPECT_DOUBLE_EQ(out.X, -7);
    // Two lines in Z = 0 crossing at 60 degrees in (10, 20).
    const double c = std::cos(M_PI / 3);
    const double s = std::sin(M_PI / 3);
    // The second line runs through (10, 20) along (cos 60°, sin 60°), from 7 units before that
    // point to 3 after it.
    ASSERT_EQ(intersect_lines_3d(line3(-5, 20, 0, 40, 20, 0),
                                 line3(10 - 7 * c, 20 - 7 * s, 0, 10 + 3 * c, 20 + 3 * s, 0), &out),
              1);
    EXPECT_NEAR(out.X, 10, 1e-9);
    EXPECT_NEAR(out.Y, 20, 1e-9);
    EXPECT_DOUBLE_EQ(out.Z, 0);
    // Lines that meet in space, off the plane.
    ASSERT_EQ(intersect_lines_3d(line3(0, 0, 0, 2, 2, 2), line3(1, 1, 5, 1, 1, 6), &out), 1);
    // (t, t, t) and the vertical through (1, 1) share the point (1, 1, 1).
    EXPECT_NEAR(out.X, 1, 1e-12);
    EXPECT_NEAR(out.Z, 1, 1e-12);
}

TEST(Vec3Normalize, LengthAndUnitVector)
{
    double v[3] = {3, 4, 0};
    // (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0) in place; a zero vector returns 0 and is
    // left as it was.
    EXPECT_DOUBLE_EQ(vec3_normalize(v), 5);
    EXPECT_DOUBLE_EQ(v[0], 0.6);
    EXPECT_DOUBLE_EQ(v[1], 0.8);
    EXPECT_DOUBLE_EQ(v[2], 0);
    double z[3] = {0, 0, 0};
    EXPECT_EQ(vec3_normalize(z), 0);
    EXPECT_EQ(z[0], 0);
    double tiny[3] = {0, 0, -1e-200};
    EXPECT_EQ(vec3_normalize(tiny), 0); // the square underflows to exactly 0
    EXPECT_EQ(tiny[2], -1e-200);
}

} // namespace
