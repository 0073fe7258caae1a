#pragma once

// Takes typed values from the front of a fuzz input. Past the end every value is 0, so a
// target never reads beyond the input and every short input is still a valid one.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillon::fuzz {

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) noexcept : data_(data), size_(size) {}

    std::size_t remaining() const noexcept { return size_ - at_; }
    bool empty() const noexcept { return at_ == size_; }
    const std::uint8_t* position() const noexcept { return data_ + at_; }

    std::uint8_t u8() noexcept { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t u16() noexcept { return static_cast<std::uint16_t>((u8() << 8) | u8()); }
    std::uint32_t u32() noexcept { return (std::uint32_t{u16()} << 16) | u16(); }
    std::int32_t i32() noexcept { return static_cast<std::int32_t>(u32()); }
    double f64() noexcept
    {
        const std::uint64_t bits = (std::uint64_t{u32()} << 32) | u32();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        return x;
    }
    // Copies up to count bytes into target, zeros past the end; returns how many were real.
    std::size_t take(std::uint8_t* target, std::size_t count) noexcept
    {
        const std::size_t real = count < remaining() ? count : remaining();
        if (real > 0)
            std::memcpy(target, data_ + at_, real);
        std::memset(target + real, 0, count - real);
        at_ += real;
        return real;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace quillon::fuzz
