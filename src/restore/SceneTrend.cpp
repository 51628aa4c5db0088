#include "restore/SceneTrend.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>

namespace {

// How far the mean square a polynomial leaves may exceed the noise's before something
// slower than noise is taken to be left in it: the chance spread of that mean square
// over a scene of count values is about sqrt(2 / count).
double Allowed(int count)
{
    return 1 + 3 * std::sqrt(2.0 / count);
}

}  // namespace

std::vector<double> SceneTrend::Fit(const std::vector<double>& values, int radius)
{
    const int count = static_cast<int>(values.size());
    if (count < kFewest)
        return LocalLine(values, radius);
    const double noise = Noise(values);
    for (int degree = 0; degree <= kMaxDegree; ++degree) {
        double residual = 0;
        std::vector<double> fitted = Polynomial(values, degree, residual);
        if (residual <= noise * noise * Allowed(count - degree - 1))
            return fitted;
    }
    return LocalLine(values, radius);
}

double SceneTrend::Noise(const std::vector<double>& values)
{
    std::vector<double> second;
    for (size_t i = 1; i + 1 < values.size(); ++i)
        second.push_back(std::abs(values[i + 1] - 2 * values[i] + values[i - 1]));
    if (second.empty())
        return 0;
    // The median is not pulled by a few wild measurements; a second difference of
    // independent noise spreads sqrt(6) times as far as the noise.
    const auto middle = second.begin() + static_cast<long>(second.size() / 2);
    std::nth_element(second.begin(), middle, second.end());
    return 1.4826 * *middle / std::sqrt(6.0);
}

std::vector<double> SceneTrend::Polynomial(const std::vector<double>& values, int degree, double& residual)
{
    const int count = static_cast<int>(values.size());
    cv::Mat powers(count, degree + 1, CV_64F), wanted(count, 1, CV_64F, const_cast<double*>(values.data()));
    for (int i = 0; i < count; ++i) {
        // Centred and scaled to -1 .. 1, so the powers stay well apart.
        const double x = count > 1 ? 2.0 * i / (count - 1) - 1 : 0;
        double p = 1;
        for (int d = 0; d <= degree; ++d, p *= x)
            powers.at<double>(i, d) = p;
    }
    cv::Mat coefficients;
    cv::solve(powers, wanted, coefficients, cv::DECOMP_QR);
    const cv::Mat fitted = powers * coefficients;
    residual = cv::norm(fitted, wanted, cv::NORM_L2SQR) / std::max(1, count - degree - 1);
    return std::vector<double>(fitted.begin<double>(), fitted.end<double>());
}

// A steady pan, a slow fade or a zoom passes unchanged, frame-to-frame jitter does not.
std::vector<double> SceneTrend::LocalLine(const std::vector<double>& values, int radius)
{
    const int count = static_cast<int>(values.size());
    std::vector<double> out(values.size());
    for (int i = 0; i < count; ++i) {
        const int from = std::max(0, i - radius), to = std::min(count, i + radius + 1);
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        const double n = to - from;
        for (int k = from; k < to; ++k) {
            const double x = k - i;
            sx += x;
            sy += values[static_cast<size_t>(k)];
            sxx += x * x;
            sxy += x * values[static_cast<size_t>(k)];
        }
        const double spread = n * sxx - sx * sx;
        // The line's value at i (x = 0) is its intercept.
        out[static_cast<size_t>(i)] = spread > 1e-9 ? (sy * sxx - sx * sxy) / spread : sy / n;
    }
    return out;
}
