#pragma once

#include <cctype>
#include <string>

#include <gtest/gtest.h>

namespace quillon::test {

// Names a parameterised case after the `name` field of its parameter, so that a failure says
// which case it is: every character that a test name may not hold becomes '_'.
struct ParamName {
    template <typename Param>
    std::string operator()(const testing::TestParamInfo<Param>& info) const
    {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (std::isalnum(static_cast<unsigned char>(ch)) == 0) {
                ch = '_';
            }
        }
        return name;
    }
};

} // namespace quillon::test
