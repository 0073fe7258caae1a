#pragma once

#include <cstdint>

namespace quillon {

// A small output stream over a caller's fixed buffer: stream-like format flags, a one-shot
// field width and a fail state. It owns nothing, never allocates and never writes past
// `capacity` bytes.
//
// An append that does not fit in whole writes nothing of itself: `length` stays where it was,
// `state` becomes kFailed and, when there is room, a zero is stored at `length` (not counted),
// so the buffer holds the whole pieces written before as a terminated text. Once failed, the
// builder writes nothing more. An append that exactly fills the buffer is written; it leaves
// no room for a terminating zero and sets `state` to kFailed.
class TextBuilder {
public:
    using Manipulator = TextBuilder& (*)(TextBuilder&);

    // Format flags. No other bit changes the output.
    static constexpr std::uint32_t kLeftJustify = 0x2;
    static constexpr std::uint32_t kHex = 0x40;
    static constexpr std::uint32_t kShowPlus = 0x400;
    static constexpr std::uint32_t kInitialFlags = 0x14;

    // Both failure bits.
    static constexpr std::int32_t kFailed = 6;

    // init mode that starts with an empty text; any other mode appends to the text already in
    // the buffer.
    static constexpr int kEmptyText = 2;

    TextBuilder() = default;
    TextBuilder(char* buffer, std::uint32_t capacity, int mode = kEmptyText)
    {
        init(buffer, capacity, mode);
    }

    // Starts over on buffer. A null buffer gives an empty builder that takes nothing.
    TextBuilder& init(char* buffer, std::uint32_t capacity, int mode);

    // Stores one character at `length` (no width, no flags).
    TextBuilder& putChar(char c);

    // Appends through one conversion each. The number kinds honour every flag; the hexadecimal
    // flag turns them into lowercase hexadecimal of their unsigned form and drops the plus sign.
    // Texts and characters honour only the width and left justification.
    TextBuilder& appendText(const char* s);
    TextBuilder& appendChar(char c);
    TextBuilder& appendShort(std::int16_t n);
    TextBuilder& appendUShort(std::uint16_t n);
    TextBuilder& appendInt(std::int32_t n);
    TextBuilder& appendUInt(std::uint32_t n);
    // "long" is a 32-bit number here, as on the handheld, so that hexadecimal texts of negative
    // numbers are the same on every platform.
    TextBuilder& appendLong(std::int32_t n);
    TextBuilder& appendULong(std::uint32_t n);

    TextBuilder& apply(Manipulator manipulator) { return manipulator(*this); }
    // Manipulator that puts the terminating zero character (counted in `length`).
    static TextBuilder& ends(TextBuilder& os) { return os.putChar('\0'); }

    // Each returns the flags as they were before.
    std::uint32_t setFlags(std::uint32_t bits, std::uint32_t mask);
    std::uint32_t setFlags(std::uint32_t bits);
    std::uint32_t clearFlags(std::uint32_t bits);

    // Minimum field width of the next append; 0 = none; a negative width left-justifies.
    void setWidth(std::int32_t width) { width_ = width; }

    char* buffer() const { return buffer_; }
    std::uint32_t length() const { return length_; }
    std::uint32_t flags() const { return flags_; }
    std::int32_t width() const { return width_; }
    std::int32_t state() const { return state_; }
    std::uint32_t capacity() const { return capacity_; }
    bool failed() const { return state_ != 0; }

private:
    // Writes piece (count characters) padded to the pending width, or fails as described above.
    TextBuilder& put(const char* piece, std::uint32_t count);
    TextBuilder& appendSigned(std::int32_t n, std::uint32_t hexMask);
    TextBuilder& appendUnsigned(std::uint32_t n);

    char* buffer_ = nullptr;
    std::uint32_t length_ = 0;
    std::uint32_t flags_ = kInitialFlags;
    std::int32_t width_ = 0;
    std::int32_t state_ = 0;
    std::uint32_t capacity_ = 0;
};

} // namespace quillon
