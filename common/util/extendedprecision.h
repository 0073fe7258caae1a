#pragma once

#include <cmath>
#include <limits>

namespace quillon {

// The same computed in integers on every platform; multiplyAddExtended gives exactly its
// results, through the platform's long double where that is the 64-bit-mantissa format.
double multiplyAddExtendedPortable(double a, double b, double c);

// True where long double is the 64-bit-mantissa format with the exponent range that holds every
// product and sum of doubles, so that its arithmetic is the one multiplyAddExtended defines.
inline constexpr bool kLongDoubleIsExtended =
    std::numeric_limits<long double>::digits == 64 && std::numeric_limits<long double>::max_exponent == 16384;

// a * b + c as an arithmetic with a 64-bit mantissa forms it: the exact product rounded to 64
// significant bits, the exact sum of that and c rounded to 64 bits, and the sum then rounded to
// double, each rounding to nearest with ties to even. The result is the same on every platform
// whatever its long double is. Results in the subnormal range of
// double are rounded once more by the conversion; non-finite operands give a * b + c.
//
// Inline: every scaled value of a live-data log goes through here, and the work of the fast
// way is a few instructions beside the cost of a call.
inline double multiplyAddExtended(double a, double b, double c)
{
    if constexpr (kLongDoubleIsExtended) {
        // Where long double is the 64-bit-mantissa format, its arithmetic rounds exactly as
        // the integer computation does. Its exponent range holds every product and sum of
        // doubles, so only a result in the subnormal range of double (which the integer
        // computation rounds twice) and non-finite operands (computed in double there, as
        // a * b + c) take the other way. An exact zero is +0 there, whatever the signs.
        if (std::isfinite(a) && std::isfinite(b) && std::isfinite(c)) {
            const long double productExtended = static_cast<long double>(a) * static_cast<long double>(b);
            const long double sumExtended = productExtended + static_cast<long double>(c);
            if (sumExtended == 0)
                return 0.0;
            const double result = static_cast<double>(sumExtended);
            if (std::fabs(result) >= std::numeric_limits<double>::min())
                return result;
        }
    }
    return multiplyAddExtendedPortable(a, b, c);
}

// multiplyAddExtended(a, b, c) for operands that need none of its checks: a, b and c finite, not
// both a * b and c negative zero, and a result that is zero or no smaller in magnitude than the
// smallest normal double. Scaling a whole raw value by a finite positive factor and adding a whole
// offset is such. The same result, in a few instructions where long double is the format.
inline double multiplyAddExtendedPlain(double a, double b, double c)
{
    if constexpr (kLongDoubleIsExtended)
        return static_cast<double>(static_cast<long double>(a) * static_cast<long double>(b) +
                                   static_cast<long double>(c));
    else
        return multiplyAddExtended(a, b, c);
}

} // namespace quillon
