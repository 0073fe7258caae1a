#include "common/util/extendedprecision.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "tests/paramname.h"

namespace quillon {
namespace {

// Values whose rounding sits on an edge, each worked out with exact fractions: the exact
// product, rounded to 64 bits, plus c, rounded to 64 bits, then to double.
struct EdgeCase {
    const char* name;
    double a;
    double b;
    double c;
    double expected;
};

class MultiplyAddExtendedTest : public testing::TestWithParam<EdgeCase> {};

TEST_P(MultiplyAddExtendedTest, RoundsTwiceAsA64BitMantissaDoes)
{
    const EdgeCase& e = GetParam();
    EXPECT_EQ(multiplyAddExtended(e.a, e.b, e.c), e.expected) << e.name;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, MultiplyAddExtendedTest,
    testing::Values(
        // 84 * 0.1 - 40 is -31.5999999999999995337 after the 64-bit steps, nearer to the double
        // above -31.6; plain double arithmetic gives -31.6 itself. 82 goes the other way.
        EdgeCase{"catalyst 84", 84.0, 0.1, -40.0, -0x1.f999999999999p+4},
        EdgeCase{"catalyst 82", 82.0, 0.1, -40.0, -0x1.fcccccccccccdp+4},
        // 2^52 * 2 + 1 = 2^53 + 1 is kept exactly at 64 bits, then a tie at 53 bits: ties go to
        // the even 2^53; 2^53 + 3 goes up to the even 2^53 + 4.
        EdgeCase{"sum tie to even", 4503599627370496.0, 2.0, 1.0, 9007199254740992.0},
        EdgeCase{"sum tie up", 4503599627370497.0, 2.0, 1.0, 9007199254740996.0},
        // Double rounding of the product: rounded at 64 bits it becomes a tie at 53 bits that
        // goes the other way than one rounding would.
        EdgeCase{"product rounded twice, up", 4514970637534427.0, 4503599627370694.0, 0.0,
                 0x1.00a57850585a2p+104},
        EdgeCase{"product rounded twice, down", 5062219207061554.0, 4503599627373096.0, 0.0,
                 0x1.1fc0fc19cbb9cp+104},
        // Double rounding of the sum (a 65-bit exact sum).
        EdgeCase{"sum rounded twice", 8224535193035246.0 * 4096.0, 1.0, 6143.0, 0x1.d382bd29fa1f0p+64},
        EdgeCase{"sum rounded twice, other way", 6150565010473439.0 * 4096.0, 1.0, 6145.0,
                 0x1.5d9e8029e01e0p+64},
        EdgeCase{"zero product", 0.0, 123.5, -7.25, -7.25},
        EdgeCase{"cancels to zero", 3.0, 0.5, -1.5, 0.0},
        EdgeCase{"tiny addend below the guard bits", 1.0, 1.0, 1e-30, 1.0},
        EdgeCase{"tiny subtrahend below the guard bits", 1.0, 1.0, -1e-30, 1.0},
        EdgeCase{"negative product", -3.0, 0.25, 1.0, 0.25}),
    test::ParamName());

#if LDBL_MANT_DIG == 64
// Where long double is the 64-bit-mantissa format, its arithmetic is the reference.
double reference(double a, double b, double c)
{
    const long double product = static_cast<long double>(a) * static_cast<long double>(b);
    const long double sum = product + static_cast<long double>(c);
    return static_cast<double>(sum);
}
#endif

TEST(MultiplyAddExtended, AgreesWithHardware64BitMantissaOnRandomOperands)
{
#if LDBL_MANT_DIG == 64
    std::mt19937_64 random(20261221);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-80, 80);
    std::uniform_int_distribution<int> sign(0, 1);
    const auto draw = [&] {
        const double m = std::ldexp(mantissa(random), exponent(random));
        return sign(random) != 0 ? -m : m;
    };
    int mismatches = 0;
    for (int i = 0; i < 200000; ++i) {
        const double a = draw();
        const double b = draw();
        // Sums that cancel, sums far apart and sums of equal size, all in turn.
        double c = draw();
        if (i % 3 == 1) {
            c = -reference(a, b, 0.0) * (1.0 + std::ldexp(static_cast<double>(i % 7), -50));
        } else if (i % 3 == 2) {
            c = std::ldexp(c, -100);
        }
        if (multiplyAddExtended(a, b, c) != reference(a, b, c)) {
            if (++mismatches < 5) {
                ADD_FAILURE() << std::hexfloat << a << " * " << b << " + " << c;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
#else
    GTEST_SKIP() << "long double has no 64-bit mantissa here";
#endif
}

TEST(MultiplyAddExtended, AgreesWithHardwareOnEveryRawValueOfTheScaledPids)
{
#if LDBL_MANT_DIG == 64
    const struct {
        double scale;
        double offset;
    } scalings[] = {{100.0 / 255.0, 0}, {1.0, -40}, {0.78125, -100}, {3.0, 0}, {0.25, 0}, {0.5, -64},
                    {0.01, 0},          {0.005, 0}, {1.0, 0},        {0.079, 0}, {10.0, 0}, {0.000122, 0},
                    {0.25, -8192},      {0.00390625, -128}, {0.1, -40}, {0.001, 0}, {0.0000305, 0}};
    for (const auto& s : scalings) {
        for (std::uint32_t raw = 0; raw <= 0xFFFF; ++raw) {
            const double r = raw;
            ASSERT_EQ(multiplyAddExtended(r, s.scale, s.offset), reference(r, s.scale, s.offset))
                << "raw " << raw << " scale " << s.scale << " offset " << s.offset;
        }
    }
#else
    GTEST_SKIP() << "long double has no 64-bit mantissa here";
#endif
}

TEST(MultiplyAddExtended, NonFiniteOperandsFollowPlainArithmetic)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(multiplyAddExtended(inf, 2.0, 1.0), inf);
    EXPECT_EQ(multiplyAddExtended(2.0, 3.0, -inf), -inf);
    EXPECT_TRUE(std::isnan(multiplyAddExtended(std::nan(""), 1.0, 0.0)));
    EXPECT_TRUE(std::isnan(multiplyAddExtended(inf, 0.0, 0.0)));
}

} // namespace
} // namespace quillon
