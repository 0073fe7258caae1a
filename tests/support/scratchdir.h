#pragma once

// Temporary directories and whole-file reads and writes for tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::testsupport {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at destruction.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const noexcept { return path_; }
    // The path of name inside the directory (nothing is created).
    std::string file(std::string_view name) const;

private:
    std::string path_;
};

// Writes bytes to path, replacing it; throws std::runtime_error on failure.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeText(const std::string& path, std::string_view text);
// The whole content of path; throws std::runtime_error when it cannot be read.
std::vector<std::uint8_t> readBytes(const std::string& path);
std::string readText(const std::string& path);
bool fileExists(const std::string& path);

} // namespace quillon::testsupport
