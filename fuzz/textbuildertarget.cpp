// TextBuilder on buffers of every capacity from 0 to 39, each input one builder and a
// sequence of operations, compared after every operation with a model whose conversions are
// made by snprintf with the conversion specification the builder stands for ("%", "-" for
// left justification or a negative width, "+" for the plus flag, the width, the length
// modifier and the letter). The model appends a piece only when it fits whole; a piece that
// does not fit fails the builder, stores a zero at the length when there is room, and makes
// every later append a no-op. The buffer is a heap block of exactly the capacity, so a write
// past it is a sanitizer report; bytes past the length that the model does not write must
// stay as they were.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/util/textbuilder.h"
#include "fuzz/bytereader.h"
#include "fuzz/check.h"
#include "fuzz/targets.h"

namespace quillon::fuzz {

namespace {

constexpr char kUntouched = '\x5A';
constexpr std::uint32_t kMaxCapacity = 40;
// Widths beyond this are made by the model without snprintf: no piece of them fits.
constexpr std::int64_t kLargestModelWidth = 64;

class Model {
public:
    Model(std::uint32_t capacity, std::vector<char> initial) : capacity_(capacity), bytes_(std::move(initial)) {}

    void init(bool appendMode)
    {
        length_ = 0;
        if (appendMode) {
            while (length_ < capacity_ && bytes_[length_] != '\0')
                ++length_;
        }
    }

    void putChar(char c)
    {
        const std::int64_t pending = width_;
        width_ = 0;
        put(std::string(1, c));
        width_ = pending;
    }

    // Appends a conversion: letter is the printf letter, modifier "h" or "", argument given
    // through print(conversion, buffer, size).
    template <typename Print>
    void convert(char letter, const char* modifier, bool isNumber, Print print)
    {
        const std::int64_t requested = width_;
        width_ = 0;
        const bool left = requested < 0 || (flags_ & TextBuilder::kLeftJustify) != 0;
        const std::int64_t field = requested < 0 ? -requested : requested;
        const bool hex = isNumber && (flags_ & TextBuilder::kHex) != 0;
        if (hex)
            letter = 'x';
        std::string conversion = "%";
        if (left)
            conversion += '-';
        if (isNumber && !hex && letter == 'i' && (flags_ & TextBuilder::kShowPlus) != 0)
            conversion += '+';
        if (field > kLargestModelWidth) {
            fail();
            return;
        }
        if (field != 0)
            conversion += std::to_string(field);
        conversion += modifier;
        conversion += letter;
        char piece[2 * kLargestModelWidth];
        const int count = print(conversion.c_str(), piece, sizeof piece);
        put(std::string(piece, static_cast<std::size_t>(count)));
    }

    std::uint32_t setFlags(std::uint32_t bits, std::uint32_t mask)
    {
        const std::uint32_t old = flags_;
        flags_ = (bits & mask) | (flags_ & ~mask);
        return old;
    }
    std::uint32_t orFlags(std::uint32_t bits)
    {
        const std::uint32_t old = flags_;
        flags_ |= bits;
        return old;
    }
    std::uint32_t clearFlags(std::uint32_t bits)
    {
        const std::uint32_t old = flags_;
        flags_ &= ~bits;
        return old;
    }
    void setWidth(std::int32_t width) { width_ = width; }

    std::uint32_t length() const { return length_; }
    bool failed() const { return failed_; }
    std::uint32_t flags() const { return flags_; }
    const std::vector<char>& bytes() const { return bytes_; }

private:
    void fail()
    {
        if (failed_)
            return;
        failed_ = true;
        if (length_ < capacity_)
            bytes_[length_] = '\0';
    }

    void put(const std::string& piece)
    {
        if (failed_)
            return;
        if (piece.size() > capacity_ - length_) {
            fail();
            return;
        }
        std::copy(piece.begin(), piece.end(), bytes_.begin() + length_);
        length_ += static_cast<std::uint32_t>(piece.size());
        if (length_ >= capacity_)
            failed_ = true;
    }

    std::uint32_t capacity_;
    std::vector<char> bytes_;
    std::uint32_t length_ = 0;
    std::uint32_t flags_ = TextBuilder::kInitialFlags;
    std::int64_t width_ = 0;
    bool failed_ = false;
};

std::string readText(ByteReader& input)
{
    std::string text;
    const std::size_t length = input.u8() % 24;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = static_cast<char>(input.u8());
        text += c != '\0' ? c : '0';
    }
    return text;
}

std::int32_t readWidth(ByteReader& input)
{
    const std::uint8_t choice = input.u8();
    if (choice == 0xFF)
        return INT32_MIN;
    if (choice == 0xFE)
        return INT32_MAX;
    if (choice >= 0xF0)
        return static_cast<std::int32_t>(input.u32());
    return static_cast<std::int32_t>(choice % 41) - 20;
}

// One number appended by the builder and, through snprintf, by the model.
template <typename Number>
void appendNumber(TextBuilder& builder, Model& model, Number n, TextBuilder& (TextBuilder::*append)(Number),
                  char letter, const char* modifier)
{
    (builder.*append)(n);
    model.convert(letter, modifier, true, [n](const char* conversion, char* out, std::size_t size) {
        return std::snprintf(out, size, conversion, n);
    });
}

void compare(const TextBuilder& builder, const Model& model, const char* buffer, std::uint32_t capacity)
{
    require(builder.length() == model.length(), "length as the model's", [&] {
        return std::to_string(builder.length()) + " against " + std::to_string(model.length());
    });
    require(builder.failed() == model.failed(), "fail state as the model's");
    require(builder.state() == (model.failed() ? TextBuilder::kFailed : 0), "a failed builder has both bits");
    require(builder.flags() == model.flags(), "flags as the model's");
    require(capacity == 0 || std::memcmp(buffer, model.bytes().data(), capacity) == 0, "buffer as the model's");
}

} // namespace

int buildText(const std::uint8_t* data, std::size_t size)
{
    ByteReader input(data, size);
    const std::uint32_t capacity = input.u8() % kMaxCapacity;
    const bool appendMode = (input.u8() & 1) != 0;

    // The buffer's first bytes come from the input (a text that an append-mode builder
    // continues, possibly without a terminating zero); the rest is untouched filler.
    std::vector<char> initial(capacity, kUntouched);
    const std::size_t prefilled = input.u8() % (capacity + 1);
    for (std::size_t i = 0; i < prefilled; ++i)
        initial[i] = static_cast<char>(input.u8());
    const auto buffer = std::make_unique<char[]>(capacity == 0 ? 1 : capacity);
    if (capacity > 0)
        std::memcpy(buffer.get(), initial.data(), capacity);

    TextBuilder builder;
    builder.init(buffer.get(), capacity, appendMode ? 0 : TextBuilder::kEmptyText);
    Model model(capacity, initial);
    model.init(appendMode);
    compare(builder, model, buffer.get(), capacity);

    while (!input.empty()) {
        const std::uint8_t op = input.u8() % 14;
        switch (op) {
        case 0: {
            const char c = static_cast<char>(input.u8());
            builder.putChar(c);
            model.putChar(c);
            break;
        }
        case 1: {
            const std::string text = readText(input);
            builder.appendText(text.c_str());
            model.convert('s', "", false, [&](const char* conversion, char* out, std::size_t n) {
                return std::snprintf(out, n, conversion, text.c_str());
            });
            break;
        }
        case 2: {
            const char c = static_cast<char>(input.u8());
            builder.appendChar(c);
            model.convert('c', "", false, [&](const char* conversion, char* out, std::size_t n) {
                return std::snprintf(out, n, conversion, c);
            });
            break;
        }
        case 3:
            appendNumber(builder, model, static_cast<std::int16_t>(input.u16()), &TextBuilder::appendShort, 'i', "h");
            break;
        case 4:
            appendNumber(builder, model, input.u16(), &TextBuilder::appendUShort, 'u', "h");
            break;
        case 5:
            appendNumber(builder, model, input.i32(), &TextBuilder::appendInt, 'i', "");
            break;
        case 6:
            appendNumber(builder, model, input.i32(), &TextBuilder::appendLong, 'i', "");
            break;
        case 7:
            appendNumber(builder, model, input.u32(), &TextBuilder::appendUInt, 'u', "");
            break;
        case 8:
            appendNumber(builder, model, input.u32(), &TextBuilder::appendULong, 'u', "");
            break;
        case 9: {
            const std::uint32_t bits = input.u32();
            const std::uint32_t mask = input.u32();
            require(builder.setFlags(bits, mask) == model.setFlags(bits, mask), "setFlags gives the old flags");
            break;
        }
        case 10: {
            const std::uint32_t bits = input.u32();
            require(builder.setFlags(bits) == model.orFlags(bits), "setFlags gives the old flags");
            break;
        }
        case 11: {
            const std::uint32_t bits = input.u32();
            require(builder.clearFlags(bits) == model.clearFlags(bits), "clearFlags gives the old flags");
            break;
        }
        case 12: {
            const std::int32_t width = readWidth(input);
            builder.setWidth(width);
            model.setWidth(width);
            break;
        }
        default:
            builder.apply(TextBuilder::ends);
            model.putChar('\0');
            break;
        }
        compare(builder, model, buffer.get(), capacity);
    }
    return 0;
}

} // namespace quillon::fuzz
