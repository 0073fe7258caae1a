#pragma once

// The figures of a timeslip as the tests know them, kept apart from the analysis's own table so
// that a figure the analysis names or measures wrongly shows against these.

#include <array>

namespace quillon::testsupport {

inline constexpr double kMphKmh = 1.609344;
inline constexpr double kFootMetres = 0.3048;
inline constexpr double kMileMetres = 1609.344;

struct IntervalTruth {
    const char* name;
    double fromKmh;
    double toKmh;
};
inline constexpr std::array<IntervalTruth, 5> kIntervals{{
    {"0-60 mph", 0, 60 * kMphKmh},
    {"0-100 km/h", 0, 100},
    {"0-200 km/h", 0, 200},
    {"60-130 mph", 60 * kMphKmh, 130 * kMphKmh},
    {"100-200 km/h", 100, 200},
}};

struct DistanceTruth {
    const char* name;
    double metres;
};
inline constexpr std::array<DistanceTruth, 5> kDistances{{
    {"60 ft", 60 * kFootMetres},
    {"330 ft", 330 * kFootMetres},
    {"1/8 mile", kMileMetres / 8},
    {"1000 ft", 1000 * kFootMetres},
    {"1/4 mile", kMileMetres / 4},
}};

} // namespace quillon::testsupport
