#include "formats/candump.h"

#include <array>

#include "common/util/hexdigits.h"
#include "formats/tickclock.h"

namespace quillon {

namespace {

constexpr std::string_view kInterface = ") can0 ";

} // namespace

void CandumpWriter::frame(OutputFile& out, const CanFrame& frame, std::int64_t microseconds)
{
    std::array<char, 1 + kSecondsTextSize + kInterface.size() + 8 + 1 + 2 * 8 + 3> line;
    char* at = line.data();
    *at++ = '(';
    at = formatSeconds(at, microseconds);
    for (char c : kInterface)
        *at++ = c;
    at = putHexDigits(at, frame.id, frame.extended ? 8 : 3);
    *at++ = '#';
    for (std::size_t i = 0; i < frame.length; ++i)
        at = putHexPair(at, frame.data[i]);
    *at++ = ' ';
    *at++ = frame.sent ? 'T' : 'R';
    *at++ = '\n';
    out.write(line.data(), static_cast<std::size_t>(at - line.data()));
}

} // namespace quillon
