#pragma once

// Seed inputs of every target, derived from the bundled sample recordings: the recordings
// themselves for the export, their stored frames for the decoder, slices of their bytes for
// the formatters.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::fuzz {

struct Seed {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The seeds of target (a name of kTargets) from the .pdb files in samplesDir, in file-name
// order; none when the folder holds none.
std::vector<Seed> seedsFor(std::string_view target, const std::string& samplesDir);

} // namespace quillon::fuzz
