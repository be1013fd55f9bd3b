// Sine and cosine in double precision, for the camera's angles.
//
// The frame pass takes four of them per frame and the flight step two per
// step; their last bit decides truncated positions, so they must give the
// same bits on every platform and build.
#pragma once

namespace tv {

double Sine(double x);
double Cosine(double x);

}  // namespace tv
