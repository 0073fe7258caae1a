// Every kept fuzz input (fuzz/regressions/<target>/<file>) and every seed derived from the
// sample recordings, run through its target: the target's properties must hold and, in the
// sanitizer build, no sanitizer may report.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/check.h"
#include "fuzz/seeds.h"
#include "fuzz/targets.h"

namespace quillon::fuzz {
namespace {

namespace fs = std::filesystem;

struct KeptInput {
    std::string target;
    std::string name;
    std::vector<std::uint8_t> bytes;
};

void PrintTo(const KeptInput& input, std::ostream* os)
{
    *os << input.target << "/" << input.name;
}

TargetFunction targetNamed(const std::string& name)
{
    for (const Target& target : kTargets)
        if (target.name == name)
            return target.run;
    return nullptr;
}

std::vector<KeptInput> keptInputs()
{
    std::vector<KeptInput> inputs;
    for (const Target& target : kTargets) {
        const fs::path folder = fs::path(QUILLON_FUZZ_REGRESSIONS_DIR) / std::string(target.name);
        std::vector<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            inputs.push_back({std::string(target.name), file.filename().string(),
                              std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>())});
        }
    }
    return inputs;
}

std::string caseName(const ::testing::TestParamInfo<KeptInput>& info)
{
    std::string name = info.param.target + "_" + info.param.name;
    std::replace_if(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) == 0; }, '_');
    return name;
}

class KeptFuzzInputTest : public ::testing::TestWithParam<KeptInput> {};

TEST_P(KeptFuzzInputTest, PropertiesHold)
{
    const KeptInput& input = GetParam();
    const TargetFunction run = targetNamed(input.target);
    ASSERT_NE(run, nullptr) << "fuzz/regressions/" << input.target << " is not a target";
    try {
        EXPECT_EQ(run(input.bytes.data(), input.bytes.size()), 0);
    } catch (const PropertyFailure& failure) {
        ADD_FAILURE() << input.target << "/" << input.name << ": " << failure.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Regressions, KeptFuzzInputTest, ::testing::ValuesIn(keptInputs()), caseName);
// A folder without inputs yet is no failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KeptFuzzInputTest);

} // namespace

void PrintTo(const Target& target, std::ostream* os)
{
    *os << target.name;
}

namespace {

class FuzzSeedTest : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzSeedTest, SeedsFromTheSamplesHoldEveryProperty)
{
    const Target& target = GetParam();
    const std::vector<Seed> seeds = seedsFor(target.name, QUILLON_SAMPLES_DIR);
    ASSERT_FALSE(seeds.empty()) << "no seeds for " << target.name;
    for (const Seed& seed : seeds) {
        try {
            EXPECT_EQ(target.run(seed.bytes.data(), seed.bytes.size()), 0) << seed.name;
        } catch (const PropertyFailure& failure) {
            ADD_FAILURE() << target.name << " seed " << seed.name << ": " << failure.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzSeedTest, ::testing::ValuesIn(kTargets.begin(), kTargets.end()),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quillon::fuzz
