#include <string>
#include <string_view>

#include "report/findings.h"
#include "report/index.h"
#include "report/reportformat.h"

namespace quillon::analysis {

namespace {

// One column of cards that wrap their parts: a line needs no more width than its longest word,
// so the page reads at phone width as on a desk.
constexpr std::string_view kStyle = R"(
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body { font-family: "DejaVu Sans", Helvetica, Arial, sans-serif; color: #222; margin: 2em auto; max-width: 60em; padding: 0 1em; line-height: 1.4; overflow-wrap: break-word; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
.count { color: #555; margin-top: 0; }
ol { list-style: none; padding: 0; margin: 1em 0; }
li { border: 1px solid #ccc; border-radius: 0.4em; padding: 0.6em 0.8em; margin: 0 0 0.7em 0; }
li.unread { border-color: #d9a0a0; background: #fdf4f4; }
a.line { color: inherit; text-decoration: none; display: block; }
a.line:hover .titles, a.line:focus .titles { text-decoration: underline; }
.date { color: #555; font-size: 0.9em; margin-right: 0.6em; white-space: nowrap; }
.kind { display: inline-block; font-size: 0.8em; font-weight: bold; padding: 0 0.5em; border-radius: 0.3em; color: #fff; margin-right: 0.6em; white-space: nowrap; }
.dyno { background: #2a5db0; }
.acceleration { background: #1a7a4a; }
.live-data { background: #8a5a00; }
.communication-log { background: #6a3d9a; }
.titles { display: block; font-weight: bold; margin-top: 0.2em; color: #1a4a8a; }
.figures { margin: 0.3em 0 0 0; }
.figures span { display: inline-block; margin-right: 1.2em; }
.figures .note { color: #555; font-style: italic; }
.figures b { font-variant-numeric: tabular-nums; }
.source { color: #555; font-family: "DejaVu Sans Mono", monospace; font-size: 0.85em; margin: 0.3em 0 0 0; word-break: break-all; }
.warn { color: #a40000; margin: 0.3em 0 0 0; }
.on { color: #a40000; font-weight: bold; }
footer { margin-top: 2em; color: #777; font-size: 0.8em; }
@media (max-width: 44em) { body { margin: 1em auto; padding: 0 0.6em; } }
@media print { li { break-inside: avoid; } }
)";

// A path as a link: every byte but the unreserved characters and '/' percent-encoded, so that
// blanks, '#' and '?' in file names stay part of the name.
std::string linkTo(std::string_view path)
{
    constexpr const char* digits = "0123456789ABCDEF";
    std::string link;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            std::string_view("-._~/").find(c) != std::string_view::npos) {
            link += c;
        } else {
            link += '%';
            link += digits[byte >> 4];
            link += digits[byte & 0x0F];
        }
    }
    return link;
}

// "<span>LABEL <b>FIGURE</b></span>", the figure kept on one line.
std::string figure(std::string_view label, const std::string& value)
{
    return "<span>" + htmlEscaped(label) + " <b>" + htmlEscaped(value) + "</b></span>";
}

std::string figures(const IndexEntry& entry)
{
    std::string parts;
    if (entry.peakPowerKw)
        parts += figure("Power", powerText(*entry.peakPowerKw) + " at " +
                                     fixed(entry.peakPowerRpm.value_or(0), 0) + "\u00A0rpm");
    if (entry.peakTorqueNm)
        parts += figure("Torque", torqueText(*entry.peakTorqueNm) + " at " +
                                      fixed(entry.peakTorqueRpm.value_or(0), 0) + "\u00A0rpm");
    if (entry.kind == ReportKind::acceleration && entry.read) {
        parts +=
            figure("0\u2013100 km/h", entry.zeroTo100Seconds ? fixed(*entry.zeroTo100Seconds, 2) + "\u00A0s"
                                                             : std::string("not reached"));
        parts += figure("1/4 mile",
                        entry.quarterMileSeconds
                            ? fixed(*entry.quarterMileSeconds, 2) + "\u00A0s" +
                                  (entry.quarterMileKmh ? " at " + speedText(*entry.quarterMileKmh) : "")
                            : std::string("not reached"));
    }
    if (entry.mil)
        parts += *entry.mil ? std::string("<span class=\"on\">Lamp on</span>") : figure("Lamp", "off");
    if (entry.codes)
        parts += figure("Codes", std::to_string(*entry.codes));
    if (entry.vin)
        parts += figure("VIN", *entry.vin);
    if (entry.note)
        parts += "<span class=\"note\">" + htmlEscaped(*entry.note) + "</span>";
    return parts.empty() ? std::string() : "<p class=\"figures\">" + parts + "</p>\n";
}

std::string titlesOf(const IndexEntry& entry)
{
    std::string text;
    for (const std::string& title : entry.titles)
        if (!title.empty())
            text += (text.empty() ? "" : " \u00B7 ") + title;
    return text.empty() ? std::string("(no title)") : text;
}

void line(std::string& page, const IndexEntry& entry)
{
    if (!entry.read) {
        page += "<li class=\"unread\">\n<p class=\"source\">" + htmlEscaped(entry.source) + "</p>\n";
        for (const std::string& message : entry.messages)
            page += "<p class=\"warn\">" + htmlEscaped(message) + "</p>\n";
        page += "</li>\n";
        return;
    }
    const std::string kind(reportKindName(entry.kind));
    std::string head =
        "<span class=\"date\">" +
        htmlEscaped(entry.createdDate != 0 ? dateText(entry.createdDate) : std::string("no date")) +
        "</span><span class=\"kind " + kind + "\">" +
        htmlEscaped(reportKindName(entry.kind, KindWording::heading)) +
        "</span><span class=\"titles\">" + htmlEscaped(titlesOf(entry)) + "</span>";
    page += "<li>\n";
    if (entry.report)
        page += "<a class=\"line\" href=\"" + htmlEscaped(linkTo(*entry.report)) + "\">" + head + "</a>\n";
    else
        page += "<div class=\"line\">" + head + "</div>\n";
    page += figures(entry);
    page += "<p class=\"source\">" + htmlEscaped(entry.source) + "</p>\n";
    for (const std::string& message : entry.messages)
        page += "<p class=\"warn\">" + htmlEscaped(message) + "</p>\n";
    page += "</li>\n";
}

} // namespace

std::string indexHtml(const std::vector<IndexEntry>& entries)
{
    std::size_t unread = 0;
    for (const IndexEntry& entry : entries)
        unread += entry.read ? 0 : 1;
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>Recordings</title>\n<style>";
    page += kStyle;
    page += "</style>\n</head>\n<body>\n<header>\n<h1>Recordings</h1>\n<p class=\"count\">";
    page += std::to_string(entries.size()) + (entries.size() == 1 ? " recording" : " recordings") +
            ", newest first";
    if (unread != 0)
        page += "; " + std::to_string(unread) + " could not be read";
    page += ".</p>\n</header>\n<ol>\n";
    for (const IndexEntry& entry : entries)
        line(page, entry);
    page += "</ol>\n<footer>Made by quillon-report; each line leads to its recording's report.</footer>\n"
            "</body>\n</html>\n";
    return page;
}

} // namespace quillon::analysis
