#pragma once

// The last two fields of a communication-log row: a name and a detail for each frame that the
// handheld sent to its vehicle interface (a command) or received from it (a response or an
// error report of the interface).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/outputfile.h"

namespace quillon {

// The data bytes that one communication-log record holds.
inline constexpr std::size_t kFrameDataSize = 16;
using FrameBytes = std::array<std::uint8_t, kFrameDataSize>;

// The room that putSendFrameDescription and putRecvFrameDescription need: their text and the
// scratch that they may leave beyond it.
inline constexpr std::size_t kFrameDescriptionRoom = 64;
// The room that putFrameHex needs, whatever the number of bytes shown.
inline constexpr std::size_t kFrameHexRoom = 3 * kFrameDataSize + 1;

// Writes byte as two lowercase hexadecimal digits and a blank, the form of every byte shown in
// a communication-log row.
void writeHexByte(OutputFile& destFile, std::uint8_t byte);
// The same at `at`, which must have room for 3 characters; gives the end.
char* putHexByte(char* at, std::uint8_t byte) noexcept;
// The first `shown` bytes of frame (all 16 when shown is larger) in that form, at `at`, which
// must have room for kFrameHexRoom characters: every byte is converted, and the characters
// past the end given back are scratch. For a row built in one piece.
char* putFrameHex(char* at, const FrameBytes& frame, std::size_t shown) noexcept;

// Name of the interface command with this code (byte 1 of a sent frame); "UNKNOWN" for a code
// the command table does not list.
std::string_view commandName(std::uint8_t commandCode) noexcept;
// True when a command with this code carries a 4-byte CAN identifier, which moves the OBD mode
// and PID one byte further on (bytes 7 and 8 instead of 6 and 7).
bool usesCanLayout(std::uint8_t commandCode) noexcept;

// True when a command with this code carries an OBD request on to the vehicle: the bus commands,
// with and without their first-request forms. The interface's own commands (its set-up, filters,
// timing and listening, the battery reading) and unlisted codes ask the vehicle nothing.
bool asksVehicle(std::uint8_t commandCode) noexcept;

// Name of the response with this code (byte 1 of a received frame); "UNKNOWN" when unlisted.
std::string_view responseName(std::uint8_t responseCode) noexcept;

// Writes the command's name, ",", and "MODE mm PID pp " for a sent frame. No line end; reads
// nothing but the given bytes and keeps no state.
void describeSendFrame(OutputFile& destFile, const FrameBytes& frame);

// Writes the response's name, ",", and its detail for a received frame: the mode and PID, the
// ISO 15765-2 frame type of a CAN frame, or the interface's error number. No line end; reads
// nothing but the given bytes and keeps no state.
void describeRecvFrame(OutputFile& destFile, const FrameBytes& frame);

// The texts of describeSendFrame and describeRecvFrame written at `at`, which must have room
// for kFrameDescriptionRoom characters; each gives the end, and the characters past it are
// scratch. For a row built in one piece.
char* putSendFrameDescription(char* at, const FrameBytes& frame) noexcept;
char* putRecvFrameDescription(char* at, const FrameBytes& frame) noexcept;

} // namespace quillon
