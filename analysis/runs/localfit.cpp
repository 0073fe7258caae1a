#include "analysis/runs/localfit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace quillon::analysis {

namespace {

// Solves the symmetric system m·x = b for each of R right-hand sides by elimination with
// partial pivoting; false when it is singular relative to its own scale.
template <std::size_t N, std::size_t R>
bool solveEach(std::array<std::array<double, N>, N> m, std::array<std::array<double, N>, R> b,
               std::array<std::array<double, N>, R>& x)
{
    double scale = 0;
    for (const auto& row : m)
        for (double entry : row)
            scale = std::max(scale, std::abs(entry));
    if (scale == 0)
        return false;
    for (std::size_t col = 0; col < N; ++col) {
        std::size_t pivot = col;
        for (std::size_t row = col + 1; row < N; ++row)
            if (std::abs(m[row][col]) > std::abs(m[pivot][col]))
                pivot = row;
        if (std::abs(m[pivot][col]) < 1e-9 * scale)
            return false;
        std::swap(m[pivot], m[col]);
        for (auto& rhs : b)
            std::swap(rhs[pivot], rhs[col]);
        for (std::size_t row = col + 1; row < N; ++row) {
            const double factor = m[row][col] / m[col][col];
            for (std::size_t k = col; k < N; ++k)
                m[row][k] -= factor * m[col][k];
            for (auto& rhs : b)
                rhs[row] -= factor * rhs[col];
        }
    }
    for (std::size_t r = 0; r < R; ++r) {
        for (std::size_t col = N; col-- > 0;) {
            double sum = b[r][col];
            for (std::size_t k = col + 1; k < N; ++k)
                sum -= m[col][k] * x[r][k];
            x[r][col] = sum / m[col][col];
        }
    }
    return true;
}

// The same for one right-hand side.
template <std::size_t N>
bool solve(const std::array<std::array<double, N>, N>& m, const std::array<double, N>& b,
           std::array<double, N>& x)
{
    std::array<std::array<double, N>, 1> solved{};
    if (!solveEach<N, 1>(m, {b}, solved))
        return false;
    x = solved[0];
    return true;
}

} // namespace

SlopeStep slopeStepAt(const Samples& samples, std::size_t lo, std::size_t hi, double bend, double noise)
{
    constexpr std::size_t kTerms = 5; // a cubic and the hinge
    SlopeStep out;
    if (hi < lo + kTerms + 2 || noise <= 0)
        return out;
    const double width = samples[hi - 1].seconds - samples[lo].seconds;
    if (width <= 0)
        return out;
    const auto basis = [&](std::size_t j) {
        const double u = (samples[j].seconds - bend) / width;
        return std::array<double, kTerms>{1, u, u * u, u * u * u, std::max(0.0, u)};
    };
    std::array<std::array<double, kTerms>, kTerms> m{};
    for (std::size_t j = lo; j < hi; ++j) {
        const std::array<double, kTerms> x = basis(j);
        for (std::size_t r = 0; r < kTerms; ++r)
            for (std::size_t c = 0; c < kTerms; ++c)
                m[r][c] += x[r] * x[c];
    }
    // The hinge's coefficient is Σ g·x_j·y_j with g = m⁻¹·e₄; its weights sum to nothing, so the
    // values are taken about the first sample's.
    std::array<std::array<double, kTerms>, 1> g{};
    if (!solveEach<kTerms, 1>(m, {std::array<double, kTerms>{0, 0, 0, 0, 1}}, g))
        return out;
    double step = 0;
    double squares = 0;
    for (std::size_t j = lo; j < hi; ++j) {
        const std::array<double, kTerms> x = basis(j);
        double weight = 0;
        for (std::size_t k = 0; k < kTerms; ++k)
            weight += g[0][k] * x[k];
        step += weight * (samples[j].value - samples[lo].value);
        squares += weight * weight;
    }
    out.step = step / width;
    out.z = squares > 0 ? std::abs(step) / (noise * std::sqrt(squares)) : 0;
    return out;
}

template <std::size_t D>
PolynomialSums<D> PolynomialSums<D>::about(double shift) const
{
    // Binomial expansion of (u − shift)^k.
    constexpr std::size_t N = 2 * D + 1;
    static constexpr std::array<std::array<double, N>, N> binomial = [] {
        std::array<std::array<double, N>, N> table{};
        for (std::size_t k = 0; k < N; ++k) {
            table[k][0] = 1;
            for (std::size_t m = 1; m <= k; ++m)
                table[k][m] = table[k - 1][m - 1] + (m < k ? table[k - 1][m] : 0);
        }
        return table;
    }();
    std::array<double, N> power{};
    power[0] = 1;
    for (std::size_t k = 1; k < N; ++k)
        power[k] = power[k - 1] * -shift;
    PolynomialSums moved;
    moved.yy = yy;
    for (std::size_t k = 0; k < N; ++k) {
        for (std::size_t m = 0; m <= k; ++m) {
            moved.s[k] += binomial[k][m] * power[k - m] * s[m];
            if (k <= D)
                moved.t[k] += binomial[k][m] * power[k - m] * t[m];
        }
    }
    return moved;
}

namespace {

// The matrix of the normal equations of the polynomial with M coefficients: S[r][c] = s[r + c].
template <std::size_t M, std::size_t D>
std::array<std::array<double, M>, M> normalMatrix(const PolynomialSums<D>& sums)
{
    std::array<std::array<double, M>, M> m{};
    for (std::size_t r = 0; r < M; ++r)
        for (std::size_t c = 0; c < M; ++c)
            m[r][c] = sums.s[r + c];
    return m;
}

// The normal equations of the polynomial with M coefficients, solved for the right-hand side rhs.
template <std::size_t D, std::size_t M>
bool solveDegree(const PolynomialSums<D>& sums, const std::array<double, M>& rhs, std::array<double, M>& x)
{
    return solve<M>(normalMatrix<M>(sums), rhs, x);
}

// The coefficients of the polynomial with M coefficients that fits the sums' values.
template <std::size_t D, std::size_t M>
bool fittedCoefficients(const PolynomialSums<D>& sums, std::array<double, M>& x)
{
    std::array<double, M> rhs{};
    for (std::size_t k = 0; k < M; ++k)
        rhs[k] = sums.t[k];
    return solveDegree<D, M>(sums, rhs, x);
}

template <std::size_t D, std::size_t M>
bool fitDegree(const PolynomialSums<D>& sums, double base, double width, LocalFit& out)
{
    std::array<double, M> x{};
    if (!fittedCoefficients<D, M>(sums, x))
        return false;
    out = {base + x[0], M > 1 ? x[1] / width : 0.0};
    return true;
}

} // namespace

template <std::size_t D>
LocalFit PolynomialSums<D>::fit(double base, double width, std::size_t degree) const
{
    LocalFit out;
    if constexpr (D >= 3) {
        if (degree >= 3 && fitDegree<D, 4>(*this, base, width, out))
            return out;
    }
    if (degree >= 2 && fitDegree<D, 3>(*this, base, width, out))
        return out;
    if (degree >= 1 && fitDegree<D, 2>(*this, base, width, out))
        return out;
    return {base + t[0] / s[0], 0};
}

template <std::size_t D>
bool PolynomialSums<D>::coefficients(std::array<double, D + 1>& c) const
{
    return solveDegree<D, D + 1>(*this, t, c);
}

namespace {

// What the polynomial with `count` coefficients (at most M) explains of Σ w·y²: Σ c[k]·t[k] for
// its coefficients c; false where the samples cannot carry it.
template <std::size_t D, std::size_t M = D + 1>
bool explainedWith(const PolynomialSums<D>& sums, std::size_t count, double& explained)
{
    if (count < M) {
        if constexpr (M > 1)
            return explainedWith<D, M - 1>(sums, count, explained);
        return false;
    }
    std::array<double, M> c{};
    if (!fittedCoefficients<D, M>(sums, c))
        return false;
    explained = 0;
    for (std::size_t k = 0; k < M; ++k)
        explained += c[k] * sums.t[k];
    return true;
}

} // namespace

template <std::size_t D>
double PolynomialSums<D>::residualSquares(std::size_t degree) const
{
    double explained = s[0] > 0 ? t[0] * t[0] / s[0] : 0.0;
    explainedWith(*this, std::min(degree, D) + 1, explained);
    return std::max(0.0, yy - explained);
}

template struct PolynomialSums<2>;
template struct PolynomialSums<3>;

namespace {

// The rows of the inverse of the sums' matrix that give the value and the slope (in u) of the
// highest degree up to `degree` that the sums carry, as the fit solves them.
template <std::size_t M, std::size_t D>
bool rowsOfDegree(const PolynomialSums<D>& sums, WindowFit& out)
{
    std::array<std::array<double, M>, 2> unit{};
    unit[0][0] = 1;
    if constexpr (M > 1)
        unit[1][1] = 1;
    std::array<std::array<double, M>, 2> rows{};
    if (!solveEach<M, 2>(normalMatrix<M>(sums), unit, rows))
        return false;
    out.valueRow = {};
    out.slopeRow = {};
    for (std::size_t k = 0; k < M; ++k) {
        out.valueRow[k] = rows[0][k];
        out.slopeRow[k] = M > 1 ? rows[1][k] : 0.0;
    }
    return true;
}

// The noise rows of the sums, and the fit they give (value plus base).
template <std::size_t D>
void noiseRows(const PolynomialSums<D>& sums, std::size_t degree, double base, WindowFit& out)
{
    bool solved = false;
    if constexpr (D >= 3)
        solved = degree >= 3 && rowsOfDegree<4>(sums, out);
    solved = solved || (degree >= 2 && rowsOfDegree<3>(sums, out)) || rowsOfDegree<2>(sums, out);
    if (!solved) {
        out.valueRow = {1 / sums.s[0], 0, 0, 0};
        out.slopeRow = {};
    }
    // With every weight 1, the variance of row · r is row · S · row, which for a row of the
    // inverse is that row's own diagonal entry.
    out.valueVariance = std::max(0.0, out.valueRow[0]);
    out.slopeVariance = std::max(0.0, out.slopeRow[1]) / (out.width * out.width);
    for (double& entry : out.slopeRow)
        entry /= out.width;
    // The fit is the rows applied to the sums of the values.
    out.fit = {base, 0};
    for (std::size_t k = 0; k <= D; ++k) {
        out.fit.value += out.valueRow[k] * sums.t[k];
        out.fit.slope += out.slopeRow[k] * sums.t[k];
    }
}

// The residual squares of a window of `count` samples about its polynomial of degree `degree`
// per degree of freedom that polynomial leaves; 0 where it leaves none.
template <std::size_t D>
double misfitOf(const PolynomialSums<D>& sums, std::size_t count, std::size_t degree)
{
    const std::size_t fitted = std::min(degree, D);
    return count > fitted + 1 ? sums.residualSquares(fitted) / static_cast<double>(count - fitted - 1) : 0.0;
}

} // namespace

template <std::size_t D>
SlidingFitOf<D>::SlidingFitOf(const Samples& samples, std::size_t begin, std::size_t end, double width,
                              std::size_t degree, double lead)
    : samples_(samples), begin_(begin), end_(end), width_(width), degree_(degree), lead_(lead), lo_(begin),
      hi_(begin),
      sumsLo_(begin), sumsHi_(begin), origin_(samples[begin].seconds), base_(samples[begin].value)
{
}

template <std::size_t D>
WindowFit SlidingFitOf<D>::at(std::size_t i, bool withRows)
{
    const double first = samples_[begin_].seconds;
    const double last = samples_[end_ - 1].seconds;
    const double ti = samples_[i].seconds;
    const double from = std::max(first, std::min(ti - lead_ * width_, last - width_));
    const double to = from + width_;
    while (lo_ < end_ && samples_[lo_].seconds < from)
        ++lo_;
    hi_ = std::max(hi_, lo_);
    while (hi_ < end_ && samples_[hi_].seconds <= to)
        ++hi_;
    WindowFit out;
    out.centre = ti;
    out.width = width_;
    const auto u = [&](std::size_t j, double origin) { return (samples_[j].seconds - origin) / width_; };
    if (hi_ - lo_ < kMinFitPoints) {
        // Sparse samples: the nearest ones, summed directly.
        std::size_t a = std::min(lo_, i);
        std::size_t b = std::max(hi_, i + 1);
        while (b - a < kMinFitPoints && (a > begin_ || b < end_)) {
            const bool before =
                a > begin_ && (b >= end_ || ti - samples_[a - 1].seconds <= samples_[b].seconds - ti);
            if (before)
                --a;
            else
                ++b;
        }
        PolynomialSums<D> direct;
        for (std::size_t j = a; j < b; ++j)
            direct.add(u(j, ti), samples_[j].value - samples_[i].value, 1);
        out.lo = a;
        out.hi = b;
        if (withRows) {
            out.misfit = misfitOf(direct, b - a, degree_);
            noiseRows(direct, degree_, samples_[i].value, out);
        } else {
            out.fit = direct.fit(samples_[i].value, width_, degree_);
        }
        return out;
    }
    if (std::abs(ti - origin_) > width_) {
        origin_ = ti;
        base_ = samples_[i].value;
        sums_ = PolynomialSums<D>{};
        sumsLo_ = sumsHi_ = lo_;
    }
    for (; sumsHi_ < hi_; ++sumsHi_)
        sums_.add(u(sumsHi_, origin_), samples_[sumsHi_].value - base_, 1);
    for (; sumsLo_ < lo_; ++sumsLo_)
        sums_.add(u(sumsLo_, origin_), samples_[sumsLo_].value - base_, -1);
    const PolynomialSums<D> centred = sums_.about((ti - origin_) / width_);
    out.lo = lo_;
    out.hi = hi_;
    if (withRows) {
        out.misfit = misfitOf(centred, hi_ - lo_, degree_);
        noiseRows(centred, degree_, base_, out);
    } else {
        out.fit = centred.fit(base_, width_, degree_);
    }
    return out;
}

template class SlidingFitOf<2>;
template class SlidingFitOf<3>;

std::vector<LocalFit> localFits(const Samples& samples, std::size_t begin, std::size_t end, double width)
{
    std::vector<LocalFit> fits(end - begin);
    SlidingFitOf<2> sliding(samples, begin, end, width, 2);
    for (std::size_t i = begin; i < end; ++i)
        fits[i - begin] = sliding.at(i, false).fit;
    return fits;
}

std::vector<WindowFit> fixedFits(const Samples& samples, std::size_t begin, std::size_t end, double width,
                                 std::size_t degree)
{
    std::vector<WindowFit> fits(end - begin);
    SlidingFit sliding(samples, begin, end, width, degree);
    for (std::size_t i = begin; i < end; ++i)
        fits[i - begin] = sliding.at(i);
    return fits;
}

namespace {

// The widths of the adaptive fits grow by this ratio from the narrowest to the widest.
constexpr double kWidthRatio = 1.25;
// The widths chosen sample by sample are the median of those chosen within this many samples
// either side: one sample whose narrower slopes happen to disagree would otherwise stand out
// of the curve with the noise of a narrow window.
constexpr std::size_t kNeighbours = 8;
// Where the windows of the adaptive fits lie about their samples (the share before it): centred,
// leaning back and leaning forward. A sample just past a sharp bend of the trace (boost
// arriving) takes a window that reaches away from the bend, as wide as the trace beyond allows,
// where a centred one would have to stay narrow and noisy or take the bend in.
constexpr std::array<double, 3> kLeads{0.5, 0.8, 0.2};
// A leaning window is taken only where its own choice of width is wider than the centred one's
// by at least this many steps, and its slope the surer: where the trace is smooth on both sides
// all of them choose alike, and the centred window, whose bias is the smallest, stays.
constexpr std::size_t kLeaningSteps = 1;
// A window whose residuals stand above the noise by more than this many standard deviations of
// their own scatter does not follow the trace: the bend within it is more than its polynomial
// can take, however well its slope happens to agree with the narrower ones.
constexpr double kMisfitSigmas = 4;
// The noise the residuals are held against is that of the samples within this many either side.
constexpr std::size_t kNoiseReach = 20;

// For every sample in [begin, end), the widest of the widths whose slope still agrees with the
// slopes of all narrower ones within `agreement` standard deviations of each, and whose window
// still follows the trace (see kMisfitSigmas; `local` is the noise about each sample).
std::vector<std::size_t> agreeingWidths(const Samples& samples, std::size_t begin, std::size_t end,
                                        const std::vector<double>& widths, double noise,
                                        const std::vector<double>& local, double agreement,
                                        std::size_t degree, double lead)
{
    std::vector<SlidingFit> levels;
    for (double width : widths)
        levels.emplace_back(samples, begin, end, width, degree, lead);
    std::vector<std::size_t> chosen(end - begin, 0);
    for (std::size_t i = begin; i < end; ++i) {
        double lower = -std::numeric_limits<double>::infinity();
        double upper = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < levels.size(); ++k) {
            const WindowFit fit = levels[k].at(i);
            const double spread = agreement * noise * std::sqrt(fit.slopeVariance);
            lower = std::max(lower, fit.fit.slope - spread);
            upper = std::min(upper, fit.fit.slope + spread);
            if (k > 0 && lower > upper)
                break;
            const double freedom = static_cast<double>(fit.hi - fit.lo) - static_cast<double>(degree + 1);
            const double square = local[i - begin] * local[i - begin];
            if (k > 0 && freedom > 0 && fit.misfit > square * (1 + kMisfitSigmas * std::sqrt(2 / freedom)))
                break;
            chosen[i - begin] = k;
        }
    }
    return chosen;
}

// The plug-in widths. The bias of a centred cubic's slope grows with the fourth power of the
// width and its variance falls with the third: the width that balances the two is the one whose
// squared bias is 3/8 of its variance. The bias is told from the difference of the slopes of a
// pilot width and the next wider one, over the samples within kPilotReach either
// side, less what their noise alone puts into that difference, and weighed by how surely each
// sample tells it.
constexpr double kBiasPower = 4;
constexpr std::size_t kPilotReach = 8;
// A bias below this share of the rise rate is left to the agreement of the widths: the balance
// would trade it for noise where it matters to no figure of the curve.
constexpr double kRelevantShare = 0.01;

// For every sample in [begin, end), the width that balances the bias and the noise of the slope
// about it (see kBiasPower); infinity where no bias shows. The pilot widths are each sample's
// level of the centred widths in `pilot` and the next wider one.
std::vector<double> plugInWidths(const Samples& samples, std::size_t begin, std::size_t end,
                                 const std::vector<double>& widths, const std::vector<std::size_t>& pilot,
                                 const std::vector<double>& local, std::size_t degree)
{
    const std::size_t n = end - begin;
    std::vector<double> infinite(n, std::numeric_limits<double>::infinity());
    if (widths.size() < 2)
        return infinite;
    std::vector<SlidingFit> levels;
    for (double width : widths)
        levels.emplace_back(samples, begin, end, width, degree, kLeads[0]);
    // Running sums over the samples of: the weighted bias constant and its weight, the variance
    // constant (variance · width³) and the rise rate.
    std::vector<double> bias(n + 1, 0.0);
    std::vector<double> weight(n + 1, 0.0);
    std::vector<double> variance(n + 1, 0.0);
    std::vector<double> rate(n + 1, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t wide = std::clamp<std::size_t>(pilot[k] + 1, 1, widths.size() - 1);
        const WindowFit fw = levels[wide].at(begin + k);
        const WindowFit fn = levels[wide - 1].at(begin + k);
        const double sigma2 = local[k] * local[k];
        const double d = fw.fit.slope - fn.fit.slope;
        // Over nested windows of one centre the narrower slope's noise holds the wider one's:
        // what the noise puts into their difference is the difference of their variances.
        const double noise = sigma2 * std::max(0.0, fn.slopeVariance - fw.slopeVariance);
        const double law = std::pow(widths[wide], kBiasPower) - std::pow(widths[wide - 1], kBiasPower);
        const double sureness = noise > 0 ? law * law * law * law / (noise * noise) : 0.0;
        bias[k + 1] = bias[k] + sureness * (d * d - noise) / (law * law);
        weight[k + 1] = weight[k] + sureness;
        variance[k + 1] = variance[k] + sigma2 * fw.slopeVariance * std::pow(widths[wide], 3);
        rate[k + 1] = rate[k] + std::abs(fw.fit.slope);
    }
    std::vector<double> chosen = std::move(infinite);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t from = k > kPilotReach ? k - kPilotReach : 0;
        const std::size_t to = std::min(n, k + kPilotReach + 1);
        const double count = static_cast<double>(to - from);
        const double weights = weight[to] - weight[from];
        const double c2 = weights > 0 ? (bias[to] - bias[from]) / weights : 0.0;
        if (c2 <= 0)
            continue;
        const double v = (variance[to] - variance[from]) / count;
        const double r = (rate[to] - rate[from]) / count;
        const double balanced = std::pow(3 * v / (2 * kBiasPower * c2), 1 / (2 * kBiasPower + 3));
        const double relevant = std::pow(kRelevantShare * kRelevantShare * r * r / c2, 1 / (2 * kBiasPower));
        chosen[k] = std::max(balanced, relevant);
    }
    return chosen;
}

// The least of a series over ranges of it, each found in constant time.
class RangeMin {
public:
    explicit RangeMin(const std::vector<double>& values) : table_(1, values)
    {
        for (std::size_t span = 1; 2 * span <= values.size(); span *= 2) {
            const std::vector<double>& below = table_.back();
            std::vector<double> above(values.size() - 2 * span + 1);
            for (std::size_t k = 0; k < above.size(); ++k)
                above[k] = std::min(below[k], below[k + span]);
            table_.push_back(std::move(above));
        }
    }
    // The least of [from, to), to > from.
    double min(std::size_t from, std::size_t to) const
    {
        std::size_t level = 0;
        while ((std::size_t{2} << level) <= to - from)
            ++level;
        return std::min(table_[level][from], table_[level][to - (std::size_t{1} << level)]);
    }

private:
    std::vector<std::vector<double>> table_;
};

// Each sample's level lowered until its window, as the sliding fits of lead `lead` place it,
// takes in no sample whose plug-in width is narrower than the window: a bend the polynomial
// cannot follow over that width bends the whole window's fit, wherever in it the bend lies.
std::vector<std::size_t> heldLevels(const Samples& samples, std::size_t begin, std::size_t end,
                                    const std::vector<double>& widths, std::vector<std::size_t> levels,
                                    const RangeMin& plugIn, double lead)
{
    const double first = samples[begin].seconds;
    const double last = samples[end - 1].seconds;
    const auto from = samples.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto to = samples.begin() + static_cast<std::ptrdiff_t>(end);
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const double ti = samples[begin + k].seconds;
        while (levels[k] > 0) {
            const double w = widths[levels[k]];
            const double opens = std::max(first, std::min(ti - lead * w, last - w));
            const auto lo = static_cast<std::size_t>(
                std::lower_bound(from, to, opens, [](const Sample& x, double t) { return x.seconds < t; }) -
                from);
            const auto hi = static_cast<std::size_t>(
                std::upper_bound(from, to, opens + w, [](double t, const Sample& x) { return t < x.seconds; }) -
                from);
            if (hi <= lo || w <= plugIn.min(lo, hi))
                break;
            --levels[k];
        }
    }
    return levels;
}

// The fits of each lead's levels, and sample by sample the lead whose fit is the surest (see
// kLeaningSteps); with the fits one width narrower of the same lead.
struct LeadChoice {
    std::vector<WindowFit> fits;
    std::vector<WindowFit> narrower;
};

LeadChoice chooseLeads(const Samples& samples, std::size_t begin, std::size_t end,
                       const std::vector<double>& widths, const std::vector<std::vector<std::size_t>>& levels,
                       std::size_t degree)
{
    const std::size_t n = end - begin;
    LeadChoice choice;
    choice.fits.resize(n);
    std::vector<std::size_t> lead(n, 0);
    for (std::size_t d = 0; d < kLeads.size(); ++d) {
        std::vector<SlidingFit> fits;
        for (double width : widths)
            fits.emplace_back(samples, begin, end, width, degree, kLeads[d]);
        for (std::size_t k = 0; k < n; ++k) {
            const WindowFit fit = fits[levels[d][k]].at(begin + k);
            const bool wider = levels[d][k] >= levels[0][k] + kLeaningSteps;
            if (d == 0 || (wider && fit.slopeVariance < choice.fits[k].slopeVariance)) {
                choice.fits[k] = fit;
                lead[k] = d;
            }
        }
    }
    std::vector<std::vector<SlidingFit>> below(kLeads.size());
    for (std::size_t d = 0; d < kLeads.size(); ++d)
        for (double width : widths)
            below[d].emplace_back(samples, begin, end, width, degree, kLeads[d]);
    choice.narrower.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t level = levels[lead[k]][k];
        choice.narrower[k] = below[lead[k]][level > 0 ? level - 1 : 0].at(begin + k);
    }
    return choice;
}

// Each sample's width the median of those within kNeighbours samples either side.
std::vector<std::size_t> evenedOut(const std::vector<std::size_t>& chosen)
{
    std::vector<std::size_t> settled(chosen.size());
    std::vector<std::size_t> around;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const std::size_t from = k > kNeighbours ? k - kNeighbours : 0;
        const std::size_t to = std::min(chosen.size(), k + kNeighbours + 1);
        around.assign(chosen.begin() + static_cast<std::ptrdiff_t>(from),
                      chosen.begin() + static_cast<std::ptrdiff_t>(to));
        const auto middle = around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2);
        std::nth_element(around.begin(), middle, around.end());
        settled[k] = *middle;
    }
    return settled;
}

} // namespace

AdaptiveFits adaptiveFits(const Samples& samples, std::size_t begin, std::size_t end, double noise,
                          double narrowest, double widest, double agreement, std::size_t degree)
{
    std::vector<double> widths;
    for (double width = narrowest; widths.empty() || width <= widest * (1 + 1e-9); width *= kWidthRatio)
        widths.push_back(width);
    // The residuals are held against the local noise, and never against less than the pull's own.
    std::vector<double> local = localNoise(samples, begin, end, kNoiseReach);
    for (double& sigma : local)
        sigma = std::max(sigma, noise);
    // Each lead's own choice of widths, and the same held within the plug-in widths.
    std::vector<std::vector<std::size_t>> agreed;
    for (double lead : kLeads)
        agreed.push_back(
            evenedOut(agreeingWidths(samples, begin, end, widths, noise, local, agreement, degree, lead)));
    // The plug-in widths twice over: the second time with pilot widths about the first plug-in
    // widths where they are narrower than the agreeing ones, whose bias at a bend of a few
    // tenths of a second grows more slowly than the law says and tells too little of it.
    std::vector<double> plugInWidth = plugInWidths(samples, begin, end, widths, agreed[0], local, degree);
    std::vector<std::size_t> pilot(plugInWidth.size());
    for (std::size_t k = 0; k < pilot.size(); ++k) {
        std::size_t level = 0;
        while (level + 1 < widths.size() && widths[level + 1] <= plugInWidth[k])
            ++level;
        pilot[k] = std::min(level, agreed[0][k]);
    }
    const std::vector<double> again = plugInWidths(samples, begin, end, widths, pilot, local, degree);
    for (std::size_t k = 0; k < pilot.size(); ++k)
        plugInWidth[k] = std::min(plugInWidth[k], again[k]);
    const RangeMin plugIn(plugInWidth);
    std::vector<std::vector<std::size_t>> held;
    for (std::size_t d = 0; d < kLeads.size(); ++d)
        held.push_back(heldLevels(samples, begin, end, widths, agreed[d], plugIn, kLeads[d]));
    LeadChoice agreeing = chooseLeads(samples, begin, end, widths, agreed, degree);
    LeadChoice following = chooseLeads(samples, begin, end, widths, held, degree);
    return {std::move(following.fits), std::move(following.narrower), std::move(agreeing.fits),
            std::move(agreeing.narrower)};
}

namespace {

// Each sample's squared distance to the line through its neighbours, scaled to the square of the
// noise. The first and last, and a sample that shares its time with a neighbour, have none: NaN,
// which no limit holds, so that they never count (a 0 would pull the noise down).
std::vector<double> chordSquares(const Samples& samples, std::size_t begin, std::size_t end)
{
    std::vector<double> squares(end - begin, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t i = begin + 1; i + 1 < end; ++i) {
        const double before = samples[i].seconds - samples[i - 1].seconds;
        const double after = samples[i + 1].seconds - samples[i].seconds;
        if (before <= 0 || after <= 0)
            continue;
        const double a = after / (before + after);
        const double b = before / (before + after);
        const double d = samples[i].value - (a * samples[i - 1].value + b * samples[i + 1].value);
        squares[i - begin] = d * d / (1 + a * a + b * b);
    }
    return squares;
}

// Where the trace bends hard (boost arriving, a flare) a few distances are the bend's, not the
// noise's: those beyond nine times the mean square are set aside, twice over. The limit that
// leaves, from the squares of [from, to) that count (those of samples with two neighbours).
double bendLimit(const std::vector<double>& squares, std::size_t from, std::size_t to)
{
    double limit = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 2; ++round) {
        double sum = 0;
        std::size_t count = 0;
        for (std::size_t k = from; k < to; ++k) {
            if (squares[k] <= limit) {
                sum += squares[k];
                ++count;
            }
        }
        limit = count > 0 ? 9 * sum / static_cast<double>(count) : 0.0;
    }
    return limit;
}

} // namespace

double differenceNoise(const Samples& samples, std::size_t begin, std::size_t end)
{
    if (end < begin + 3)
        return 0;
    const std::vector<double> squares = chordSquares(samples, begin, end);
    const std::size_t last = squares.size() - 1;
    const double limit = bendLimit(squares, 1, last);
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t k = 1; k < last; ++k) {
        if (squares[k] <= limit) {
            sum += squares[k];
            ++count;
        }
    }
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

std::vector<double> localNoise(const Samples& samples, std::size_t begin, std::size_t end, std::size_t reach)
{
    const std::size_t n = end - begin;
    std::vector<double> noise(n, 0.0);
    if (n < 3)
        return noise;
    const std::vector<double> squares = chordSquares(samples, begin, end);
    // As differenceNoise, with each sample's own limit: nine times the mean square within reach
    // of it, twice over; running sums keep the work linear.
    std::vector<double> limit(n, std::numeric_limits<double>::infinity());
    std::vector<double> sum(n + 1, 0.0);
    std::vector<std::size_t> count(n + 1, 0);
    for (int round = 0; round < 3; ++round) {
        for (std::size_t k = 0; k < n; ++k) {
            const bool counted = k > 0 && k + 1 < n && squares[k] <= limit[k];
            sum[k + 1] = sum[k] + (counted ? squares[k] : 0.0);
            count[k + 1] = count[k] + (counted ? 1 : 0);
        }
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t from = k > reach ? k - reach : 0;
            const std::size_t to = std::min(n, k + reach + 1);
            const std::size_t counted = count[to] - count[from];
            const double mean = counted > 0 ? (sum[to] - sum[from]) / static_cast<double>(counted) : 0.0;
            limit[k] = 9 * mean;
            noise[k] = std::sqrt(mean);
        }
    }
    return noise;
}

Perturbation::Perturbation(const Samples& samples, std::size_t begin, std::size_t end)
    : samples_(samples), begin_(begin), running_(end - begin)
{
    for (std::size_t from = begin; from < end; from += kBlock) {
        const std::size_t to = std::min(end, from + kBlock);
        const double first = samples[from].seconds;
        const double last = samples[to - 1].seconds;
        blocks_.push_back({(first + last) / 2, std::max((last - first) / 2, 1e-9)});
    }
}

void Perturbation::load(const std::vector<double>& residuals)
{
    std::array<double, 4> sum{};
    for (std::size_t k = 0; k < running_.size(); ++k) {
        if (k % kBlock == 0)
            sum = {};
        const Block& block = blocks_[k / kBlock];
        const double x = (samples_[begin_ + k].seconds - block.origin) / block.scale;
        const double e = residuals[k];
        sum[0] += e;
        sum[1] += e * x;
        sum[2] += e * x * x;
        sum[3] += e * x * x * x;
        running_[k] = sum;
    }
}

LocalFit Perturbation::change(const WindowFit& fit) const
{
    // r[k] = Σ e·u^k over the window, u = (t − centre) / width, gathered block by block: within a
    // block u = a·x + b for the block's own x, and the powers of u are expanded in those of x.
    std::array<double, 4> r{};
    std::size_t k = fit.lo - begin_;
    const std::size_t stop = fit.hi - begin_;
    while (k < stop) {
        const std::size_t blockStart = k - k % kBlock;
        const std::size_t last = std::min(stop, blockStart + kBlock) - 1;
        std::array<double, 4> x = running_[last];
        if (k > blockStart) {
            for (std::size_t p = 0; p < 4; ++p)
                x[p] -= running_[k - 1][p];
        }
        const Block& block = blocks_[k / kBlock];
        const double a = block.scale / fit.width;
        const double b = (block.origin - fit.centre) / fit.width;
        r[0] += x[0];
        r[1] += a * x[1] + b * x[0];
        r[2] += a * a * x[2] + 2 * a * b * x[1] + b * b * x[0];
        r[3] += a * a * a * x[3] + 3 * a * a * b * x[2] + 3 * a * b * b * x[1] + b * b * b * x[0];
        k = last + 1;
    }
    LocalFit out;
    for (std::size_t p = 0; p < 4; ++p) {
        out.value += fit.valueRow[p] * r[p];
        out.slope += fit.slopeRow[p] * r[p];
    }
    return out;
}

} // namespace quillon::analysis
