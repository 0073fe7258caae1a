#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon {

// The decoded value of one mode 1 (current data) or mode 2 (freeze frame) PID. Values are in
// thousandths of their unit; texts are zero-terminated within their fields, except for the
// raw-byte PIDs below.
//
// Raw-byte PIDs hold data, not text, and a consumer recognises them by `pid` (rawTextBytes):
// - bit sets 0x00, 0x01, 0x20, 0x40, 0x41, 0x60, 0x80, 0xA0, 0xC0, 0xE0: the four data bytes
//   A B C D unconverted at the start of `metricText`, and again in `hasEnglish` (byte A) and
//   the first three bytes of `englishText` (B C D), so `hasEnglish` is then data, not a flag;
// - 0x03: the two data bytes at the start of `metricText`;
// - 0x12, 0x13, 0x1C, 0x1D, 0x1E: the one data byte at the start of `metricText`.
// No terminating zero is written after raw bytes (the rest of each field is zero); read such
// fields within their widths, as bytes.
struct PidValue {
    std::uint8_t mode;         // 1 for a 0x41 response, else 2
    std::uint8_t ecu;          // responding control unit, from the received frame
    std::int32_t timeStamp;    // receive time, from the received frame
    std::uint8_t pid;
    char auxText[12];          // second value of PIDs 0x14 to 0x1B, else empty
    char auxUnit[12];          // "%" with auxText, else empty
    std::uint8_t rawData[15];  // the PID's data bytes as received, the rest zero
    std::uint8_t hasEnglish;   // 1 when englishText and englishValue hold an English value
    char englishText[15];
    // The lengths of englishText's and metricText's texts, so that a writer copies them without
    // looking for their ends; 0 where a field holds data bytes instead of text.
    std::uint8_t englishLength;
    std::uint8_t metricLength;
    std::int32_t englishValue;
    char metricText[12];
    std::int32_t metricValue;
};

// How a PID is described in one mode. The range fields are description only: nothing converts
// or clamps with them.
struct PidInfo {
    std::uint8_t mode;
    std::uint8_t pid;
    double scale;          // multiplier of the raw unsigned data; 0.0 when not scaled
    std::int32_t offset;   // added after scaling, whole units
    std::int32_t size;     // bytes of the entry: PID byte, frame-number byte in mode 2, data
    bool hasEnglish;
    const char* englishMaxText;
    const char* englishMinText;
    std::int32_t englishMax;
    std::int32_t englishMin;
    std::uint8_t englishDecimals;
    const char* metricMaxText;
    const char* metricMinText;
    std::int32_t metricMax;
    std::int32_t metricMin;
    std::uint8_t metricDecimals;

    // Fills every field for pid in mode (1 or 2; another mode is reported and the record is
    // filled all the same, with the sizes of mode 1). twoByteFuelTrim only changes the size of
    // PIDs 0x06 to 0x09.
    void init(std::uint8_t mode, std::uint8_t pid, std::uint8_t twoByteFuelTrim);
};

// The most PID entries one response holds: every entry takes two bytes or more of the at most
// 255 after the response code.
inline constexpr std::size_t kMostPidEntries = 128;

// Walks a mode 1 or mode 2 response (response[0] is 0x41 or 0x42, length bytes in all) and
// decodes each PID's value into values, in message order, with the message's mode, ecu and
// timeStamp in every one: one PID on the older protocols, every PID on CAN. Gives how many, 0
// when length exceeds 256 or no PID was decoded. values are the caller's, reused for every
// response: the walk sets every field but the padding, so values made wholly cleared once hold
// no undefined bytes. Nothing beyond length is read: an entry that the response ends inside is
// not decoded and ends the walk.
std::size_t decodePidResponse(PidValue (&values)[kMostPidEntries], const std::uint8_t* response,
                              std::uint16_t length, std::uint8_t ecu, std::int32_t timeStamp,
                              std::int32_t protocol, std::uint8_t twoByteFuelTrim);

// Converts the data bytes of one PID entry (data points at its first data byte and must hold
// all of them: pidInfo.size - 1 in mode 1, pidInfo.size - 2 in mode 2) into value. Returns 1
// when value is null, else 0. Every text field is cleared first, and so are both values for a
// PID that sets none.
int convertPidValue(const PidInfo& pidInfo, PidValue* value, const std::uint8_t* data);

// raw (one byte, or two read big-endian) * scale + offset, in thousandths truncated toward
// zero (through valueOut, which may be null) and as text with `decimals` fraction digits
// (text must hold 16 characters). The product and the sum are rounded as a 64-bit-mantissa
// format rounds them, then to double, on every platform. Both return 0.
int scaleOneByte(const std::uint8_t* data, char* text, std::int32_t* valueOut, std::uint8_t decimals,
                 double scale, std::int32_t offset);
int scaleTwoBytes(const std::uint8_t* data, char* text, std::int32_t* valueOut, std::uint8_t decimals,
                  double scale, std::int32_t offset);

// The five-character trouble-code text of two bytes ("P0133"), or an empty text for 0x0000.
// text must hold 6 characters. Returns 0.
int formatTroubleCode(const std::uint8_t* data, char* text);

// How many raw data bytes `metricText` holds for pid (see PidValue): 4, 2 or 1 for the
// raw-byte PIDs, 0 for every PID whose metricText is text.
int rawTextBytes(std::uint8_t pid);

// True for the bit-set PIDs, whose hasEnglish and englishText hold data bytes.
bool isBitSetPid(std::uint8_t pid);

} // namespace quillon
