#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "analysis/runs/sample.h"

namespace quillon::analysis {

// A smoothed value of a trace and its rate of change per second, at one point.
struct LocalFit {
    double value = 0;
    double slope = 0; // per second
};

// The weighted sums of a least-squares polynomial of degree D in a scaled time
// u = (t − origin) / width, for the local fits of the run analyses: s[k] = Σ w·u^k and
// t[k] = Σ w·y·u^k. Samples enter with their weights (a negative weight takes one out again),
// and the sums can be moved to another origin, so that a window sliding over a trace costs the
// same for every sample.
template <std::size_t D>
struct PolynomialSums {
    std::array<double, 2 * D + 1> s{};
    std::array<double, D + 1> t{};
    double yy = 0; // Σ w·y², for what the fit leaves unexplained

    void add(double u, double y, double weight)
    {
        double power = weight;
        yy += weight * y * y;
        s[0] += power;
        t[0] += power * y;
        for (std::size_t k = 1; k <= 2 * D; ++k) {
            power *= u;
            s[k] += power;
            if (k <= D)
                t[k] += power * y;
        }
    }

    // The same sums about an origin `shift` widths later.
    PolynomialSums about(double shift) const;

    // The polynomial of degree `degree` (at most D) through the sums at u = 0: its value plus
    // base, and its slope per second for a time scaled by width. Where the samples cannot
    // carry that degree, the highest degree they can carry, down to the weighted mean.
    LocalFit fit(double base, double width, std::size_t degree = D) const;

    // The polynomial's coefficients c[0] + c[1]·u + …; false where the samples cannot carry it.
    bool coefficients(std::array<double, D + 1>& c) const;

    // The sum of the squared residuals about the polynomial of degree `degree` (at most D)
    // through the sums; the sum of squares about the mean where the samples cannot carry it.
    double residualSquares(std::size_t degree = D) const;
};

using QuadraticSums = PolynomialSums<2>;
using CubicSums = PolynomialSums<3>;

// A local polynomial over one window of samples, and what the noise of the samples does to it:
// the fit's value and slope change by valueRow · r and slopeRow · r for residuals e_j of the
// window's samples, where r[k] = Σ e·u^k with u = (t_j − centre) / width. Per unit noise
// variance, valueVariance and slopeVariance are the variances of the two.
struct WindowFit {
    LocalFit fit;
    std::size_t lo = 0; // the window's samples, [lo, hi)
    std::size_t hi = 0;
    double centre = 0; // s
    double width = 0;  // s
    std::array<double, 4> valueRow{};
    std::array<double, 4> slopeRow{}; // per second
    double valueVariance = 0;
    double slopeVariance = 0; // 1/s²
    // The squared residuals of the window's samples about its polynomial (of the fit's own
    // degree), per degree of freedom left (0 where none is left): where the trace bends within the window more than the
    // polynomial can follow, this stands above the square of the noise.
    double misfit = 0;
};

// Local fits of degree 2 or 3 of a trace (times must not decrease) over windows of a fixed
// width, asked for at samples in rising order within [begin, end). A window is centred on its
// sample where it can be and slid inside [begin, end) near the ends, so that samples outside
// never enter; it takes at least kMinFitPoints samples however sparse they are. The window's
// sums are kept up as it slides and moved to each sample, so the work is linear in the samples.
// D is the highest degree the sums carry.
template <std::size_t D>
class SlidingFitOf {
public:
    static constexpr std::size_t kMinFitPoints = 5;

    // lead is the share of the window before its sample: ½ centres it, less leans it forward.
    SlidingFitOf(const Samples& samples, std::size_t begin, std::size_t end, double width, std::size_t degree,
                 double lead = 0.5);
    // The fit at sample i; without its noise rows, variances and misfit unless withRows.
    WindowFit at(std::size_t i, bool withRows = true);

private:
    const Samples& samples_;
    std::size_t begin_;
    std::size_t end_;
    double width_;
    std::size_t degree_;
    double lead_;
    std::size_t lo_;
    std::size_t hi_;
    PolynomialSums<D> sums_;
    std::size_t sumsLo_;
    std::size_t sumsHi_;
    double origin_;
    double base_;
};

using SlidingFit = SlidingFitOf<3>;

// Quadratic fits of every sample in [begin, end) over windows of one width.
std::vector<LocalFit> localFits(const Samples& samples, std::size_t begin, std::size_t end, double width);

// Fits of degree `degree` of every sample in [begin, end) over windows of one width, with their
// noise rows.
std::vector<WindowFit> fixedFits(const Samples& samples, std::size_t begin, std::size_t end, double width,
                                 std::size_t degree);

// Adaptive fits of degree `degree`, for every sample in [begin, end), with the fits one width
// narrower (of the same lean) from which a caller can tell what the width costs in bias.
struct AdaptiveFits {
    // Within the plug-in widths: they follow every bend of the trace the noise lets them.
    std::vector<WindowFit> fits;
    std::vector<WindowFit> narrower;
    // The widest agreeing ones alone: the surest where the trace is smooth.
    std::vector<WindowFit> agreeing;
    std::vector<WindowFit> agreeingNarrower;
};

// Each sample takes the widest of a series of widths from narrowest to widest whose slope
// still agrees with the slopes of all narrower ones within `agreement` standard deviations of
// each (their deviations from the noise). A width is not taken either where its window's
// residuals stand clearly above the noise of the samples about it (a bend the polynomial cannot
// follow). The widths so chosen are evened out over a few neighbouring samples. Windows are
// chosen so centred, leaning back and leaning forward; a sample takes a leaning one where that
// reaches wider and surer, beside a sharp bend. Those are the agreeing fits. The fits proper
// are held besides within a plug-in width found sample by sample: the width that balances the
// bias of the slope, told from the slopes of neighbouring widths, against its noise. A window
// that takes in a sample whose plug-in width is narrower than the window is narrowed, wherever
// in the window that sample lies: where boost arrives within a few tenths of a second the
// windows about it shrink by themselves, and on smooth stretches they stay as wide as the
// agreement allows.
AdaptiveFits adaptiveFits(const Samples& samples, std::size_t begin, std::size_t end, double noise,
                          double narrowest, double widest, double agreement, std::size_t degree);

// The spread of the samples about the smooth trace they follow, as differenceNoise finds it, for
// each sample in [begin, end) over the samples within `reach` of it either side: the noise of a
// recording changes along it, since the rounding of the times to whole ticks is noise in
// proportion to the rise rate.
std::vector<double> localNoise(const Samples& samples, std::size_t begin, std::size_t end, std::size_t reach);

// The spread of the samples in [begin, end) about the smooth trace they follow, from each
// sample's distance to the line through its neighbours (which the trace's own curvature barely
// moves at the rates a trace is sampled); 0 for fewer than three samples.
double differenceNoise(const Samples& samples, std::size_t begin, std::size_t end);

// What residuals of the samples in [begin, end) do to fits over windows within them: the
// residuals' running sums are taken once, after which each fit's change costs one step for
// each block of kBlock samples its window touches, however many samples that holds. The sums
// start again every kBlock samples, each block about its own middle: sums of powers of the time
// about one origin for a whole long recording would lose to rounding what a narrow window far
// from that origin needs.
class Perturbation {
public:
    static constexpr std::size_t kBlock = 256;

    Perturbation(const Samples& samples, std::size_t begin, std::size_t end);
    // One residual per sample of [begin, end).
    void load(const std::vector<double>& residuals);
    LocalFit change(const WindowFit& fit) const;

private:
    struct Block {
        double origin = 0; // s
        double scale = 1;  // s
    };

    const Samples& samples_;
    std::size_t begin_;
    std::vector<Block> blocks_;
    // Σ e·x^k from the start of its block up to and with each sample, x = (t − origin) / scale.
    std::vector<std::array<double, 4>> running_;
};

} // namespace quillon::analysis
