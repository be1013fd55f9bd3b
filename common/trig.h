// Sine and cosine in double precision, for the camera's angles.
//
// The frame pass takes four of them per frame and the flight step two per
// step; their last bit decides truncated positions, so they must give the
// same bits on every platform and build. Both therefore return the correctly
// rounded result (the double nearest to the exact value) for every double
// argument, computed here with plain double and 32-bit integer arithmetic
// rather than taken from the C library, whose last bits differ between
// platforms. Sine(-0.0) is -0.0; infinities and NaN give NaN. Pure: no state,
// no allocation.
#pragma once

namespace tv {

double Sine(double x);
double Cosine(double x);

}  // namespace tv
