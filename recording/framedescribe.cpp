#include "recording/framedescribe.h"

#include <algorithm>
#include <cstring>

#include "common/util/commonutil.h"
#include "common/util/hexdigits.h"

namespace quillon {

namespace {

// A short text kept in a fixed field of kShortTextRoom characters, so that it is copied as one
// block of that size, with a few fixed moves, and not by a call that goes over its length.
// What is copied past the text is scratch, which the next piece of the row overwrites.
constexpr std::size_t kShortTextRoom = 24;

struct ShortText {
    std::array<char, kShortTextRoom> chars{};
    std::size_t size = 0;

    constexpr ShortText(const char* text) // NOLINT: the tables are written with literals
    {
        const std::string_view view(text);
        if (view.size() > kShortTextRoom)
            throw "a text of the frame tables is longer than its field";
        std::copy(view.begin(), view.end(), chars.begin());
        size = view.size();
    }
    constexpr std::string_view view() const noexcept { return {chars.data(), size}; }
};

char* putShortText(char* at, const ShortText& text) noexcept
{
    std::memcpy(at, text.chars.data(), kShortTextRoom);
    return at + text.size;
}

// "xx " for every byte value, and a fourth character of scratch, so that each byte of a
// message is written with one 4-byte copy.
constexpr auto kHexTriples = [] {
    std::array<std::array<char, 4>, 256> triples{};
    for (std::size_t byte = 0; byte < triples.size(); ++byte) {
        const auto digits = hex2(static_cast<std::uint8_t>(byte));
        triples[byte] = {digits[0], digits[1], ' ', ' '};
    }
    return triples;
}();

// How a detail field is made from a frame: the lead text; then, when given, the first byte in
// two hexadecimal digits and a blank; then, when given, the middle text, the second byte and a
// blank.
struct DetailForm {
    static constexpr int kNone = -1;

    ShortText lead;
    int firstByte = kNone;
    ShortText middle = "";
    int secondByte = kNone;
};

char* putDetail(char* at, const DetailForm& form, const FrameBytes& frame) noexcept
{
    at = putShortText(at, form.lead);
    if (form.firstByte != DetailForm::kNone)
        at = putHexByte(at, frame[static_cast<std::size_t>(form.firstByte)]);
    if (form.secondByte != DetailForm::kNone) {
        at = putShortText(at, form.middle);
        at = putHexByte(at, frame[static_cast<std::size_t>(form.secondByte)]);
    }
    return at;
}

constexpr std::size_t detailLength(const DetailForm& form) noexcept
{
    return form.lead.size + (form.firstByte != DetailForm::kNone ? 3 : 0) +
           (form.secondByte != DetailForm::kNone ? form.middle.size + 3 : 0);
}

// A code table indexed by byte value: row i + 1 of the table for a listed code, 0 (the
// "UNKNOWN" row) for every other value.
template <typename Row, std::size_t N>
constexpr std::array<std::uint8_t, 256> indexByCode(const std::array<Row, N>& rows)
{
    static_assert(N < 256);
    std::array<std::uint8_t, 256> index{};
    for (std::size_t i = 1; i < N; ++i)
        index[rows[i].code] = static_cast<std::uint8_t>(i);
    return index;
}

// True when every listed code is nonzero and listed once, so that the index finds each row.
template <typename Row, std::size_t N>
constexpr bool listsEachCodeOnce(const std::array<Row, N>& rows)
{
    const auto index = indexByCode(rows);
    for (std::size_t i = 1; i < N; ++i)
        if (rows[i].code == 0 || index[rows[i].code] != i)
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Commands sent to the interface, by byte 1 of the frame.

constexpr std::size_t kCommandCodeByte = 1;

constexpr DetailForm kStandardCommandDetail{"MODE ", 6, "PID ", 7};
constexpr DetailForm kCanCommandDetail{"MODE ", 7, "PID ", 8};

struct CommandRow {
    std::uint8_t code;
    ShortText name;
    bool usesCanLayout;
    bool asksVehicle; // carries an OBD request on to the vehicle
};

// Row 0 stands for every code that is not listed. The columns: code, name, CAN layout, asks the
// vehicle.
constexpr std::array<CommandRow, 33> kCommands{{
    {0x00, "UNKNOWN", false, false},
    {0x01, "ISO INIT", false, false},
    {0x02, "VPW", false, true},
    {0x04, "PWM NO IFR", false, true},
    {0x08, "CAN SI 250KB", true, true},
    {0x10, "ISO", false, true},
    {0x80, "PWM", false, true},
    {0x81, "ISO 1ST", false, true},
    {0x82, "VPW 1ST", false, true},
    {0x84, "PWM 1ST", false, true},
    {0x85, "KWP INIT", false, false},
    {0x87, "KWP FAST", false, true},
    {0x88, "KWP", false, true},
    {0x89, "KWP 1ST", false, true},
    {0x90, "CAN SI 500KB", true, true},
    {0x91, "CAN EI 250KB", true, true},
    {0x92, "CAN EI 500KB", true, true},
    {0x93, "CAN SI 250KB 1ST", true, true},
    {0x94, "CAN SI 500KB 1ST", true, true},
    {0x95, "CAN EI 250KB 1ST", true, true},
    {0x96, "CAN EI 500KB 1ST", true, true},
    {0x97, "CAN SI MASK FILTER", true, false},
    {0x98, "CAN EI MASK FILTER", true, false},
    {0x99, "CAN P2 TIME", true, false},
    {0x9A, "CAN SI 250KB FBGO", true, true},
    {0x9B, "CAN SI 500KB FBGO", true, true},
    {0x9C, "CAN EI 250KB FBGO", true, true},
    {0x9D, "CAN EI 500KB FBGO", true, true},
    {0x9E, "CAN SI 250KB LISTEN", true, false},
    {0x9F, "CAN SI 500KB LISTEN", true, false},
    {0xA0, "CAN EI 250KB LISTEN", true, false},
    {0xA1, "CAN EI 500KB LISTEN", true, false},
    {0xF0, "READ BATTERY", false, false},
}};

static_assert(listsEachCodeOnce(kCommands));
constexpr auto kCommandIndex = indexByCode(kCommands);

constexpr const CommandRow& commandRow(std::uint8_t code) noexcept
{
    return kCommands[kCommandIndex[code]];
}

// ---------------------------------------------------------------------------------------------
// Frames received from the interface, by byte 1 of the frame.

constexpr std::size_t kResponseCodeByte = 1;
// In a CAN frame, the ISO 15765-2 protocol control byte; its high four bits give the frame type.
constexpr std::size_t kCanControlByte = 5;

enum class ResponseDetail {
    modeAndPid, // the mode and PID of a response on a bus with the standard layout
    canFrame,   // chosen by the ISO 15765-2 frame type
    errorReport // the interface's error number
};

struct ResponseRow {
    std::uint8_t code;
    ShortText name;
    ResponseDetail detail;
};

// Row 0 stands for every code that is not listed.
constexpr std::array<ResponseRow, 7> kResponses{{
    {0x00, "UNKNOWN", ResponseDetail::modeAndPid},
    {0x01, "kwp", ResponseDetail::modeAndPid},
    {0x80, "error", ResponseDetail::errorReport},
    {0x81, "iso", ResponseDetail::modeAndPid},
    {0x82, "vpw", ResponseDetail::modeAndPid},
    {0x84, "pwm", ResponseDetail::modeAndPid},
    {0x88, "can", ResponseDetail::canFrame},
}};

static_assert(listsEachCodeOnce(kResponses));
constexpr auto kResponseIndex = indexByCode(kResponses);

constexpr const ResponseRow& responseRow(std::uint8_t code) noexcept
{
    return kResponses[kResponseIndex[code]];
}

constexpr DetailForm kModeAndPidDetail{"mode ", 5, "pid ", 6};
constexpr DetailForm kErrorReportDetail{"error #: ", 3};

// CAN details by frame type: single, first, consecutive, and the last row for every other type.
// A first frame's mode and PID follow its two bytes of type and length.
constexpr std::array<DetailForm, 4> kCanFrameDetails{{
    {"SF mode ", 6, "pid ", 7},
    {"FF mode ", 7, "pid ", 8},
    {"CF "},
    {"UNKNOWN FRAME "},
}};

// Every name with its comma and its longest detail fits in kFrameDescriptionRoom, with the
// scratch that the copy of its last short text leaves behind.
constexpr bool describesWithinRoom()
{
    constexpr std::size_t room = kFrameDescriptionRoom - kShortTextRoom;
    for (const CommandRow& command : kCommands) {
        const DetailForm& detail = command.usesCanLayout ? kCanCommandDetail : kStandardCommandDetail;
        if (command.name.size + 1 + detailLength(detail) > room)
            return false;
    }
    for (const ResponseRow& response : kResponses) {
        std::size_t longest = std::max(detailLength(kModeAndPidDetail), detailLength(kErrorReportDetail));
        for (const DetailForm& form : kCanFrameDetails)
            longest = std::max(longest, detailLength(form));
        if (response.name.size + 1 + longest > room)
            return false;
    }
    return true;
}

static_assert(describesWithinRoom());

const DetailForm& responseDetail(ResponseDetail detail, const FrameBytes& frame) noexcept
{
    switch (detail) {
    case ResponseDetail::canFrame: {
        const std::size_t frameType = frame[kCanControlByte] >> 4;
        return kCanFrameDetails[std::min(frameType, kCanFrameDetails.size() - 1)];
    }
    case ResponseDetail::errorReport:
        return kErrorReportDetail;
    case ResponseDetail::modeAndPid:
        break;
    }
    return kModeAndPidDetail;
}

} // namespace

char* putHexByte(char* at, std::uint8_t byte) noexcept
{
    std::memcpy(at, kHexTriples[byte].data(), 3);
    return at + 3;
}

char* putFrameHex(char* at, const FrameBytes& frame, std::size_t shown) noexcept
{
    // All sixteen go in, each over the scratch of the one before; what lies past the shown
    // bytes is scratch too. A loop of a fixed count without branches, unrolled.
#pragma GCC unroll 16
    for (std::size_t i = 0; i < kFrameDataSize; ++i)
        std::memcpy(at + 3 * i, kHexTriples[frame[i]].data(), 4);
    return at + 3 * std::min(shown, kFrameDataSize);
}

void writeHexByte(OutputFile& destFile, std::uint8_t byte)
{
    destFile.writeFormatted(3, [byte](char* at) { return putHexByte(at, byte); });
}

std::string_view commandName(std::uint8_t commandCode) noexcept
{
    return commandRow(commandCode).name.view();
}

bool usesCanLayout(std::uint8_t commandCode) noexcept
{
    return commandRow(commandCode).usesCanLayout;
}

bool asksVehicle(std::uint8_t commandCode) noexcept
{
    return commandRow(commandCode).asksVehicle;
}

std::string_view responseName(std::uint8_t responseCode) noexcept
{
    return responseRow(responseCode).name.view();
}

char* putSendFrameDescription(char* at, const FrameBytes& frame) noexcept
{
    const CommandRow& command = commandRow(frame[kCommandCodeByte]);
    at = putShortText(at, command.name);
    *at++ = ',';
    return putDetail(at, command.usesCanLayout ? kCanCommandDetail : kStandardCommandDetail, frame);
}

char* putRecvFrameDescription(char* at, const FrameBytes& frame) noexcept
{
    const ResponseRow& response = responseRow(frame[kResponseCodeByte]);
    at = putShortText(at, response.name);
    *at++ = ',';
    return putDetail(at, responseDetail(response.detail, frame), frame);
}

void describeSendFrame(OutputFile& destFile, const FrameBytes& frame)
{
    destFile.writeFormatted(kFrameDescriptionRoom,
                            [&frame](char* at) { return putSendFrameDescription(at, frame); });
}

void describeRecvFrame(OutputFile& destFile, const FrameBytes& frame)
{
    destFile.writeFormatted(kFrameDescriptionRoom,
                            [&frame](char* at) { return putRecvFrameDescription(at, frame); });
}

} // namespace quillon
