#pragma once

// SHA-256 (FIPS 180-4), fed in pieces: what identifies a recording's bytes in the database,
// whatever its name or place.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon {

class Sha256 {
public:
    // How the blocks are compressed: by the processor's SHA-256 instructions where it has them
    // (x86 processors since about 2017), else by the portable code. Both give the same digest.
    enum class Engine { best, portable };

    explicit Sha256(Engine engine = Engine::best) noexcept;

    // Whether this processor has the SHA-256 instructions, so that Engine::best uses them.
    static bool hasProcessorInstructions() noexcept;

    void update(const void* bytes, std::size_t count) noexcept;
    // The digest of everything given; the object is then spent.
    std::array<std::uint8_t, 32> finish() noexcept;
    // The same as 64 lowercase hexadecimal digits.
    std::string finishHex();

private:
    // Compresses count whole blocks of 64 bytes.
    void compress(const std::uint8_t* blocks, std::size_t count) noexcept;

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t blockFill_ = 0;
    std::uint64_t length_ = 0; // bytes given
    bool processor_ = false;    // compressed by the processor's instructions
};

} // namespace quillon
