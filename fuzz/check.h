#pragma once

// How a fuzz target says that a property did not hold. The fuzzing build aborts, so that
// libFuzzer keeps the input as an artifact; the regression test raises PropertyFailure and
// reports the input's file as a failed case.

#include <stdexcept>
#include <string>
#include <string_view>

namespace quillon::fuzz {

class PropertyFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Implemented once per build: abortcheck.cpp for libFuzzer, the regression test's own for CTest.
[[noreturn]] void propertyFailed(const std::string& what);

inline void require(bool holds, std::string_view what)
{
    if (!holds)
        propertyFailed(std::string(what));
}

template <typename Detail>
void require(bool holds, std::string_view what, Detail&& detail)
{
    if (!holds)
        propertyFailed(std::string(what) + ": " + std::string(detail()));
}

} // namespace quillon::fuzz
