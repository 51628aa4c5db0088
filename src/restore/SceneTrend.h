// The slow course of a value through one scene (the camera's path, the light) without the
// frame-to-frame noise on it (gate weave, flicker). A polynomial of low degree over the
// whole scene when it explains the values as closely as their noise allows: its ends are
// then as sure as its middle, so a pan keeps its speed and a cut its step. Otherwise a
// straight line through each value's neighbours within a radius follows what the
// polynomial cannot.
#pragma once

#include <vector>

class SceneTrend {
public:
    static constexpr int kMaxDegree = 2;
    static constexpr int kFewest = 12;  // values below which the local line serves alone

    static std::vector<double> Fit(const std::vector<double>& values, int radius);
    // The spread of the noise on smooth values, from their second differences.
    static double Noise(const std::vector<double>& values);
    // Each value replaced by a straight line fitted through its neighbours within radius.
    static std::vector<double> LocalLine(const std::vector<double>& values, int radius);

private:
    // The least-squares polynomial's values and the mean square of what it leaves.
    static std::vector<double> Polynomial(const std::vector<double>& values, int degree, double& residual);
};
