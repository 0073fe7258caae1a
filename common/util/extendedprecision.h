#pragma once

namespace quillon {

// a * b + c as an arithmetic with a 64-bit mantissa forms it: the exact product rounded to 64
// significant bits, the exact sum of that and c rounded to 64 bits, and the sum then rounded to
// double, each rounding to nearest with ties to even. Computed in integers, so the result is
// the same on every platform whatever its long double is. Results in the subnormal range of
// double are rounded once more by the conversion; non-finite operands give a * b + c.
double multiplyAddExtended(double a, double b, double c);

} // namespace quillon
