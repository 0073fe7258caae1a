// quillon-fuzz-seeds SAMPLES_DIR OUT_DIR: writes the seed inputs of every target, derived from
// the sample recordings, to OUT_DIR/<target>/<name>.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/seeds.h"
#include "fuzz/targets.h"

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SAMPLES_DIR OUT_DIR\n", argv[0]);
        return 2;
    }
    std::size_t written = 0;
    for (const quillon::fuzz::Target& target : quillon::fuzz::kTargets) {
        const fs::path folder = fs::path(argv[2]) / std::string(target.name);
        fs::create_directories(folder);
        for (const quillon::fuzz::Seed& seed : quillon::fuzz::seedsFor(target.name, argv[1])) {
            std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "%s: cannot write %s\n", argv[0], (folder / seed.name).c_str());
                return 1;
            }
            ++written;
        }
    }
    if (written == 0) {
        std::fprintf(stderr, "%s: no sample recordings in %s\n", argv[0], argv[1]);
        return 1;
    }
    std::printf("%zu seeds in %s\n", written, argv[2]);
    return 0;
}
