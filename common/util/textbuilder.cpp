#include "common/util/textbuilder.h"

#include "common/util/hexdigits.h"

#include <cstring>

namespace quillon {

namespace {

// Writes n backwards into the end of digits, in base 10 or 16; returns the first digit.
char* unsignedDigits(std::uint32_t n, bool hex, char* end)
{
    const std::uint32_t base = hex ? 16U : 10U;
    char* p = end;
    do {
        *--p = lowerHexDigitOf(n % base);
        n /= base;
    } while (n != 0);
    return p;
}

} // namespace

TextBuilder& TextBuilder::init(char* buffer, std::uint32_t capacity, int mode)
{
    buffer_ = buffer;
    capacity_ = buffer != nullptr ? capacity : 0;
    length_ = 0;
    flags_ = kInitialFlags;
    width_ = 0;
    state_ = 0;
    if (mode != kEmptyText && buffer_ != nullptr) {
        const void* zero = std::memchr(buffer_, '\0', capacity_);
        length_ = zero != nullptr ? static_cast<std::uint32_t>(static_cast<const char*>(zero) - buffer_)
                                  : capacity_;
    }
    return *this;
}

TextBuilder& TextBuilder::put(const char* piece, std::uint32_t count)
{
    const std::int64_t requested = width_;
    width_ = 0;
    const bool left = requested < 0 || (flags_ & kLeftJustify) != 0;
    const std::uint64_t fieldWidth = static_cast<std::uint64_t>(requested < 0 ? -requested : requested);
    const std::uint64_t padding = fieldWidth > count ? fieldWidth - count : 0;
    const std::uint64_t total = padding + count;

    if (state_ != 0) {
        return *this;
    }
    if (total > capacity_ - length_) {
        state_ = kFailed;
        if (length_ < capacity_) {
            buffer_[length_] = '\0';
        }
        return *this;
    }
    char* out = buffer_ + length_;
    if (!left) {
        std::memset(out, ' ', padding);
        out += padding;
    }
    std::memcpy(out, piece, count);
    out += count;
    if (left) {
        std::memset(out, ' ', padding);
    }
    length_ += static_cast<std::uint32_t>(total);
    if (length_ >= capacity_) {
        state_ = kFailed;
    }
    return *this;
}

TextBuilder& TextBuilder::putChar(char c)
{
    const std::int32_t pendingWidth = width_;
    width_ = 0;
    put(&c, 1);
    width_ = pendingWidth;
    return *this;
}

TextBuilder& TextBuilder::appendText(const char* s)
{
    if (s == nullptr) {
        s = "";
    }
    const std::size_t count = std::strlen(s);
    // A text longer than any buffer can never fit; clamp so that the fit test refuses it.
    return put(s, count > 0xFFFFFFFFU ? 0xFFFFFFFFU : static_cast<std::uint32_t>(count));
}

TextBuilder& TextBuilder::appendChar(char c)
{
    return put(&c, 1);
}

TextBuilder& TextBuilder::appendSigned(std::int32_t n, std::uint32_t hexMask)
{
    if ((flags_ & kHex) != 0) {
        return appendUnsigned(static_cast<std::uint32_t>(n) & hexMask);
    }
    char digits[12];
    char* end = digits + sizeof digits;
    const std::uint32_t magnitude = n < 0 ? 0U - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    char* first = unsignedDigits(magnitude, false, end);
    if (n < 0) {
        *--first = '-';
    } else if ((flags_ & kShowPlus) != 0) {
        *--first = '+';
    }
    return put(first, static_cast<std::uint32_t>(end - first));
}

TextBuilder& TextBuilder::appendUnsigned(std::uint32_t n)
{
    char digits[12];
    char* end = digits + sizeof digits;
    char* first = unsignedDigits(n, (flags_ & kHex) != 0, end);
    return put(first, static_cast<std::uint32_t>(end - first));
}

TextBuilder& TextBuilder::appendShort(std::int16_t n)
{
    return appendSigned(n, 0xFFFFU);
}

TextBuilder& TextBuilder::appendUShort(std::uint16_t n)
{
    return appendUnsigned(n);
}

TextBuilder& TextBuilder::appendInt(std::int32_t n)
{
    return appendSigned(n, 0xFFFFFFFFU);
}

TextBuilder& TextBuilder::appendUInt(std::uint32_t n)
{
    return appendUnsigned(n);
}

TextBuilder& TextBuilder::appendLong(std::int32_t n)
{
    return appendSigned(n, 0xFFFFFFFFU);
}

TextBuilder& TextBuilder::appendULong(std::uint32_t n)
{
    return appendUnsigned(n);
}

std::uint32_t TextBuilder::setFlags(std::uint32_t bits, std::uint32_t mask)
{
    const std::uint32_t old = flags_;
    flags_ = (bits & mask) | (flags_ & ~mask);
    return old;
}

std::uint32_t TextBuilder::setFlags(std::uint32_t bits)
{
    const std::uint32_t old = flags_;
    flags_ |= bits;
    return old;
}

std::uint32_t TextBuilder::clearFlags(std::uint32_t bits)
{
    const std::uint32_t old = flags_;
    flags_ &= ~bits;
    return old;
}

} // namespace quillon
