#include "app/cliutil/progress.h"

#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <wchar.h>

#include <utility>

#include "app/cliutil/programsink.h"
#include "common/util/escapedtext.h"

namespace quillon::cli {

namespace {

constexpr std::size_t kDefaultColumns = 80;

std::size_t terminalColumns()
{
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return kDefaultColumns;
}

// The code point that starts at text[at] and the bytes it takes; a byte that starts no whole
// UTF-8 character stands for itself, one byte long.
std::pair<char32_t, std::size_t> decodeAt(const std::string& text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8Length(text, at);
    if (length == 0)
        return {lead, 1};
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return {code, length};
}

// The columns that a terminal gives a code point: two for a wide one (CJK, most emoji), none
// for a combining mark, one otherwise. The widths are the C library's, read in its UTF-8 locale
// whatever the program's own locale is; where there is none, every code point takes one.
std::size_t columnsOf(char32_t code)
{
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (code < 0x80 || utf8 == static_cast<locale_t>(nullptr))
        return 1;
    const locale_t previous = ::uselocale(utf8);
    const int width = ::wcwidth(static_cast<wchar_t>(code));
    ::uselocale(previous);
    // A code point the table does not know is shown as one replacement character.
    return width < 0 ? 1 : static_cast<std::size_t>(width);
}

// text cut to at most most terminal columns, never within a character, and with the combining
// marks of the last character kept: a line longer than the terminal would wrap, and the return
// to its start would then leave the first part behind.
std::string cutToColumns(const std::string& text, std::size_t most)
{
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto [code, length] = decodeAt(text, at);
        const std::size_t width = columnsOf(code);
        if (columns + width > most)
            return text.substr(0, at);
        columns += width;
        at += length;
    }
    return text;
}

} // namespace

Progress::Progress(const char* program, std::size_t total)
    : Progress(program, total, stderr, ::isatty(STDERR_FILENO) == 1, std::chrono::steady_clock::now,
               ::isatty(STDERR_FILENO) == 1 ? terminalColumns() : kDefaultColumns)
{
}

Progress::Progress(const char* program, std::size_t total, std::FILE* out, bool shown, Clock now,
                   std::size_t columns)
    : program_(program), total_(total), out_(out), shown_(shown), now_(std::move(now)), columns_(columns),
      start_(now_())
{
}

Progress::~Progress()
{
    clear();
}

void Progress::starting(std::size_t number, const std::string& name)
{
    if (!shown_ || now_() - start_ <= kQuietTime)
        return;
    const std::string line = std::string(program_) + ": recording " + std::to_string(number) + " of " +
                             std::to_string(total_) + ": " + escapedPath(name);
    // The last column stays free: a line that fills it makes some terminals wrap.
    std::fprintf(out_, "\r\033[K%s", cutToColumns(line, columns_ > 1 ? columns_ - 1 : 1).c_str());
    std::fflush(out_);
    lineShown_ = true;
}

void Progress::clear()
{
    if (!lineShown_)
        return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    lineShown_ = false;
}

} // namespace quillon::cli
