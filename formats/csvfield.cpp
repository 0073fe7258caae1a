#include "formats/csvfield.h"

namespace quillon {

bool csvFieldNeedsQuotes(std::string_view text) noexcept
{
    return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

void writeCsvField(OutputFile& out, std::string_view text)
{
    if (!csvFieldNeedsQuotes(text)) {
        out.write(text);
        return;
    }
    out.write('"');
    for (std::size_t at = 0;;) {
        const std::size_t quote = text.find('"', at);
        if (quote == std::string_view::npos) {
            out.write(text.substr(at));
            break;
        }
        out.write(text.substr(at, quote + 1 - at));
        out.write('"');
        at = quote + 1;
    }
    out.write('"');
}

} // namespace quillon
