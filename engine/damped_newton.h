// Constants of the step protocol that the two damped-Newton refinements share.
#pragma once

namespace damped_newton {

// Finite-difference step, and the factors 1/(2h) and 1/(2h)^2.
inline constexpr double kStep = 1e-6;
inline constexpr double kDiff = 5e5;
inline constexpr double kDiff2 = kDiff * kDiff;

// Damping at the start of a refinement, and the loop's stop thresholds.
inline constexpr double kLambdaStart = 1e-4;
inline constexpr double kMinChange = 1e-15;
inline constexpr double kMinLambda = 1e-20;
inline constexpr double kMaxLambda = 1e20;

}  // namespace damped_newton
