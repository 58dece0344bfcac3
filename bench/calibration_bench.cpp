// Homography, coplanar calibration and refinement of one frame's 12 pairs.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>

#include "engine/calibration.h"
#include "engine/camera.h"
#include "engine/homography.h"

namespace {

constexpr int kPairs = 12;
constexpr int kGrid = 100;

struct Frame {
    std::array<ModelPoint, kPairs> world;
    std::array<ImagePoint, kPairs> image;
};

// Twelve line crossings of the pattern seen by a tilted, rolled camera, with
// half a pixel of noise.
Frame make_frame()
{
    // R is the product of a roll of b = 0.3 about z and a tilt of a = 0.6 about x (rows
    // Rz(b)·Rx(a)), both in radians.
    const double a = 0.6, b = 0.3;
    const double R[9] = {std::cos(b), -std::sin(b) * std::cos(a), std::sin(b) * std::sin(a),
                         std::sin(b), std::cos(b) * std::cos(a), -std::cos(b) * std::sin(a),
                         0, std::sin(a), std::cos(a)};
    const double d = 700;
    // The camera centre sits d = 700 from (145, 105, 0) along R's third row, so with T = -R C that
    // point lands at camera coordinates (0, 0, -700), on the axis and in front of a camera that
    // looks along negative z.
    const double C[3] = {145 + d * R[6], 105 + d * R[7], d * R[8]};
    double T[3];
    for (int r = 0; r < 3; ++r)
        T[r] = -(R[r * 3] * C[0] + R[r * 3 + 1] * C[1] + R[r * 3 + 2] * C[2]);
    // A fixed seed gives every run the same noisy frame, so timings compare across runs.
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 0.5);
    Frame fr;
    int i = 0;
    // Four X by three Y crossings give exactly kPairs = 12 pairs, filling world and image in order
    // with i from 0 to 11.
    for (double X : {55.0, 115.0, 175.0, 235.0})
        for (double Y : {55.0, 105.0, 155.0}) {
            double xy[2];
            project_point(-800, T, R, ModelPoint{X, Y, 0}, xy);
            fr.world[i] = {X, Y, 0};
            // Noise goes on the image side only; the world points stay exact on the z = 0 plane.
            fr.image[i] = {xy[0] + noise(rng), xy[1] + noise(rng), 1};
            ++i;
        }
    return fr;
}

struct Synthetic {
    std::array<ModelPoint, kGrid> world;
    std::array<ImagePoint, kGrid> image;
};

// Fits a homography to the twelve noisy pairs and samples it on a 10 by 10 grid; the two counts
// must multiply to kGrid, since s holds exactly 100 pairs.
Synthetic grid_of(const Frame& fr)
{
    Synthetic s;
    fit_homography(homography, kPairs, fr.world.data(), fr.image.data());
    homography_grid(0.0, 0.0, 180.0, 100.0, homography, 10, 10, s.world.data(), s.image.data());
    return s;
}

void BM_FitHomography(benchmark::State& state)
{
    // The frame is built before the loop, so only the fit is timed.
    const Frame fr = make_frame();
    double H[9];
    for (auto _ : state) {
        benchmark::DoNotOptimize(fit_homography(H, kPairs, fr.world.data(), fr.image.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FitHomography);

// calibrate_coplanar runs the linear stages and then calib_refine, so this measures both.
void BM_CalibrateCoplanar(benchmark::State& state)
{
    const Synthetic s = grid_of(make_frame());
    double f, T[3], R[9];
    for (auto _ : state) {
        benchmark::DoNotOptimize(calibrate_coplanar(kGrid, s.world.data(), s.image.data(), &f, T, R));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CalibrateCoplanar);

void BM_Refine(benchmark::State& state)
{
    const Synthetic s = grid_of(make_frame());
    double f0, T0[3], R[9];
    // One full calibration supplies R and the starting f and T.
    calibrate_coplanar(kGrid, s.world.data(), s.image.data(), &f0, T0, R);
    for (auto _ : state) {
        // Start a few per cent off, as the linear stage leaves it on real frames.
        double f = f0 * 1.03;
        double T[3] = {T0[0], T0[1], T0[2] * 0.98};
        benchmark::DoNotOptimize(calib_refine(kGrid, s.world.data(), s.image.data(), &f, T, R));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Refine);

// The whole chain per frame: the fit and the grid sampling run inside the loop as well, reusing
// the buffers in s.
void BM_HomographyGridCalibration(benchmark::State& state)
{
    const Frame fr = make_frame();
    Synthetic s;
    double f, T[3], R[9];
    for (auto _ : state) {
        fit_homography(homography, kPairs, fr.world.data(), fr.image.data());
        homography_grid(0.0, 0.0, 180.0, 100.0, homography, 10, 10, s.world.data(), s.image.data());
        benchmark::DoNotOptimize(calibrate_coplanar(kGrid, s.world.data(), s.image.data(), &f, T, R));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HomographyGridCalibration);

}  // namespace
