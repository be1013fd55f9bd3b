// The two paths behind Sine and Cosine (common/trig.h), open for the tests.
//
// The fast path gives the result as an unevaluated sum hi + lo with a proven
// relative error bound; a rounding test accepts hi when no value within that
// bound of hi + lo rounds differently. The accurate path, taken otherwise,
// computes in 352-bit fixed point and rounds once. Both take a finite
// argument with 2^-27 <= |x| (smaller ones are answered before either path).
#pragma once

namespace tv::trig_detail {

// Relative error bound of the fast path's hi + lo, as the rounding test uses it.
inline constexpr double kFastRelativeError = 0x1p-80;

struct Approximation {
    double hi;  // the double nearest to hi + lo
    double lo;
};

// Sine (cosine when `cosine`) of x by the fast path; false when x lies too
// close to a multiple of pi/2 for the fast path's argument reduction.
bool FastSineCosine(double x, bool cosine, Approximation& out);

// Sine (cosine when `cosine`) of x by the accurate path, correctly rounded.
double AccurateSineCosine(double x, bool cosine);

}  // namespace tv::trig_detail
