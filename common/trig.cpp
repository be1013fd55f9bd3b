#include "common/trig.h"

#include <cmath>

namespace tv {

double Sine(double x) {
    return std::sin(x);
}
double Cosine(double x) {
    return std::cos(x);
}

}  // namespace tv
