#pragma once

// OBD-II requests and answers as the handheld's vehicle interface passes them on, for
// communication logs and live-data logs: CAN answers with the responder's identifier in their
// header bytes, answers of the older protocols with the responder's address, and the requests
// the handheld sends.
//
//     log.send(canRequest({0x09, 0x02}))
//        .receive(canAnswer(0x7E8, joinBytes({{0x49, 0x02, 0x01}, textBytes("1HGCM82633A004352", 17)})));

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "tests/support/pdbbuilder.h"

namespace quillon::testsupport {

// The characters of a text in a field of width bytes, NUL padded.
Bytes textBytes(std::string_view characters, std::size_t width);
// The pieces one after another.
Bytes joinBytes(std::initializer_list<Bytes> pieces);

// The three header bytes of a frame, and the check byte over its first thirteen bytes again.
Bytes withHeader(Bytes sample, std::uint8_t first, std::uint8_t second, std::uint8_t third);

// The CAN frames of one answer from identifier id (0x7E8 ...): a single frame for up to seven
// bytes, else a first frame and consecutive frames. The identifier stands in header bytes 2
// and 3, as the handheld's communication logs hold it.
std::vector<Bytes> canAnswer(std::uint16_t id, const Bytes& message);

// One answer of an older protocol (VPW, ISO, PWM, KWP) from the unit with this address.
Bytes olderAnswer(std::uint8_t responseCode, std::uint8_t address, const Bytes& message);

// Appends frames to a list of samples.
void append(std::vector<Bytes>& samples, const std::vector<Bytes>& frames);

inline constexpr std::uint8_t kCanSi500 = 0x90;      // CAN SI 500KB
inline constexpr std::uint8_t kCanSi500First = 0x94; // CAN SI 500KB 1ST: the first request of a session

// A request over CAN with 11-bit identifiers (by default at 500 kbit/s): the functional
// identifier 7DF, the message length, then the message.
Bytes canRequest(const Bytes& message, std::uint8_t command = kCanSi500);
// The flow control that lets the unit answering on id (0x7E8 ...) send the rest of a
// multi-frame answer: to its request identifier (id - 8), continue, no block limit, no gap.
Bytes canFlowControl(std::uint16_t id, std::uint8_t command = kCanSi500);
// A request over VPW: the count of header and message bytes, the three header bytes, the message.
Bytes vpwRequest(const Bytes& message);

} // namespace quillon::testsupport
