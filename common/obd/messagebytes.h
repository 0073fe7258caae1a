#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon {

// A complete response message as the handlers read it: never beyond the length it came with.
// A byte at or beyond the length reads as zero, just as the unused bytes of a cleared working
// copy do, so a fixed layout longer than a short message yields zeros, not stray memory.
class MessageBytes {
public:
    MessageBytes(const std::uint8_t* bytes, std::uint16_t length) noexcept
        : bytes_(bytes), length_(bytes == nullptr ? 0 : length)
    {
    }

    std::uint16_t length() const noexcept { return length_; }

    std::uint8_t operator[](std::size_t index) const noexcept
    {
        return index < length_ ? bytes_[index] : std::uint8_t{0};
    }

    // True when count bytes from position lie wholly within the message.
    bool holds(std::size_t position, std::size_t count) const noexcept
    {
        return position <= length_ && count <= length_ - position;
    }

    // Copies count bytes from position to target, zeros for those beyond the length.
    void copyTo(std::size_t position, std::size_t count, std::uint8_t* target) const noexcept
    {
        for (std::size_t i = 0; i < count; ++i) {
            target[i] = (*this)[position + i];
        }
    }

private:
    const std::uint8_t* bytes_;
    std::uint16_t length_;
};

// Longest message any handler decodes; longer ones are refused.
inline constexpr std::uint16_t kMaxMessageLength = 256;

} // namespace quillon
