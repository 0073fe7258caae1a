#include "common/util/extendedprecision.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace quillon {

namespace {

// An unsigned 128-bit number.
struct U128 {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
};

bool isZero(U128 v)
{
    return v.hi == 0 && v.lo == 0;
}

int bitLength(U128 v)
{
    return v.hi != 0 ? 128 - std::countl_zero(v.hi) : 64 - std::countl_zero(v.lo);
}

bool bitAt(U128 v, int n)
{
    return ((n >= 64 ? v.hi >> (n - 64) : v.lo >> n) & 1U) != 0;
}

// True when any bit below bit n (0 <= n <= 128) is set.
bool anyBitBelow(U128 v, int n)
{
    if (n >= 128) {
        return !isZero(v);
    }
    if (n >= 64) {
        const int high = n - 64;
        return v.lo != 0 || (high > 0 && (v.hi & ((std::uint64_t{1} << high) - 1)) != 0);
    }
    return n > 0 && (v.lo & ((std::uint64_t{1} << n) - 1)) != 0;
}

// v shifted by 0 <= n < 128 bits.
U128 shiftLeft(U128 v, int n)
{
    if (n == 0) {
        return v;
    }
    if (n >= 64) {
        return {v.lo << (n - 64), 0};
    }
    return {(v.hi << n) | (v.lo >> (64 - n)), v.lo << n};
}

U128 shiftRight(U128 v, int n)
{
    if (n >= 128) {
        return {};
    }
    if (n == 0) {
        return v;
    }
    if (n >= 64) {
        return {0, v.hi >> (n - 64)};
    }
    return {v.hi >> n, (v.lo >> n) | (v.hi << (64 - n))};
}

bool lessThan(U128 a, U128 b)
{
    return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
}

U128 plus(U128 a, U128 b)
{
    const std::uint64_t lo = a.lo + b.lo;
    return {a.hi + b.hi + (lo < a.lo ? 1U : 0U), lo};
}

// a - b for a >= b.
U128 minus(U128 a, U128 b)
{
    return {a.hi - b.hi - (a.lo < b.lo ? 1U : 0U), a.lo - b.lo};
}

U128 product(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t a0 = a & 0xFFFFFFFFU;
    const std::uint64_t a1 = a >> 32;
    const std::uint64_t b0 = b & 0xFFFFFFFFU;
    const std::uint64_t b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0;
    const std::uint64_t p01 = a0 * b1;
    const std::uint64_t p10 = a1 * b0;
    const std::uint64_t p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFU) + (p10 & 0xFFFFFFFFU);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFU)};
}

// A finite binary number: (negative ? -1 : 1) * significand * 2^exponent.
struct Binary {
    bool negative = false;
    std::uint64_t significand = 0;
    int exponent = 0;
};

Binary split(double x)
{
    Binary b;
    b.negative = std::signbit(x);
    if (x == 0.0) {
        return b;
    }
    int e = 0;
    const double fraction = std::frexp(std::fabs(x), &e); // exact, in [0.5, 1)
    b.significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    b.exponent = e - 53;
    return b;
}

// Rounds magnitude * 2^exponent, plus a fraction below its bit 0 when sticky, to `bits`
// significant bits (at most 64), to nearest with ties to even. sticky is only ever set for a
// magnitude far longer than `bits`, so the fraction never decides more than a tie.
Binary roundTo(bool negative, U128 magnitude, int exponent, bool sticky, int bits)
{
    const int length = bitLength(magnitude);
    if (length <= bits) {
        return {negative, magnitude.lo, exponent};
    }
    int drop = length - bits;
    std::uint64_t kept = shiftRight(magnitude, drop).lo;
    const bool half = bitAt(magnitude, drop - 1);
    const bool beyondHalf = sticky || anyBitBelow(magnitude, drop - 1);
    if (half && (beyondHalf || (kept & 1U) != 0)) {
        ++kept;
        const std::uint64_t limit = bits == 64 ? 0 : std::uint64_t{1} << bits;
        if (kept == limit) { // carried into a new top bit
            kept = std::uint64_t{1} << (bits - 1);
            ++drop;
        }
    }
    return {negative, kept, exponent + drop};
}

// The exact sum of two numbers rounded to 64 significant bits.
Binary sumTo64Bits(Binary x, Binary y)
{
    if (y.significand == 0) {
        return x;
    }
    if (x.significand == 0) {
        return y;
    }
    for (Binary* b : {&x, &y}) {
        const int lead = std::countl_zero(b->significand);
        b->significand <<= lead;
        b->exponent -= lead;
    }
    if (x.exponent < y.exponent) {
        std::swap(x, y);
    }
    const int distance = x.exponent - y.exponent;
    U128 big;
    U128 small{0, y.significand};
    int exponent = 0;
    bool sticky = false;
    if (distance <= 63) {
        big = shiftLeft(U128{0, x.significand}, distance);
        exponent = y.exponent;
    } else {
        // y lies wholly below 63 guard bits under x's last bit: keep what reaches them and
        // remember whether anything fell off.
        big = shiftLeft(U128{0, x.significand}, 63);
        exponent = x.exponent - 63;
        const int shift = distance - 63;
        sticky = anyBitBelow(small, shift < 128 ? shift : 128);
        small = shiftRight(small, shift);
    }
    if (x.negative == y.negative) {
        return roundTo(x.negative, plus(big, small), exponent, sticky, 64);
    }
    if (lessThan(big, small)) { // only when nothing fell off
        return roundTo(y.negative, minus(small, big), exponent, false, 64);
    }
    U128 difference = minus(big, small);
    if (sticky) {
        // The true difference lies strictly between difference - 1 and difference.
        difference = minus(difference, U128{0, 1});
    }
    if (isZero(difference)) {
        return {};
    }
    return roundTo(x.negative, difference, exponent, sticky, 64);
}

} // namespace

double multiplyAddExtendedPortable(double a, double b, double c)
{
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) {
        return a * b + c;
    }
    const Binary x = split(a);
    const Binary y = split(b);
    const Binary exactProduct{x.negative != y.negative, 0, x.exponent + y.exponent};
    const U128 productBits = product(x.significand, y.significand);
    const Binary product64 = isZero(productBits)
                                 ? Binary{}
                                 : roundTo(exactProduct.negative, productBits, exactProduct.exponent,
                                           false, 64);
    const Binary sum64 = sumTo64Bits(product64, split(c));
    if (sum64.significand == 0) {
        return 0.0;
    }
    const Binary sum53 = roundTo(sum64.negative, U128{0, sum64.significand}, sum64.exponent, false, 53);
    const double magnitude = std::ldexp(static_cast<double>(sum53.significand), sum53.exponent);
    return sum64.negative ? -magnitude : magnitude;
}

} // namespace quillon
