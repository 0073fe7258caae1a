/*
 * Writes the index entries as an HTML list, one item for each recording, on a page that HtmlPage
 * opens and finishes. Markup goes in through raw, which escapes nothing, so text from a recording
 * has to be escaped before it gets there. Two helpers return finished markup, while the one for
 * the titles returns plain text that its caller escapes. The entries are listed as given although
 * the page says "newest first", so they must be sorted beforehand.
 */
#include <string>
#include <string_view>

#include "report/findings.h"
#include "common/util/hexdigits.h"
#include "report/htmlpage.h"
#include "report/index.h"
#include "report/reportformat.h"

namespace quillon::analysis {

namespace {

// A path as a link: every byte but the unreserved characters and '/' percent-encoded, so that
// blanks, '#' and '?' in file names stay part of the name.
std::string linkTo(std::string_view path)
{
    // For example, "my run#2.html" becomes "my%20run%232.html", while the slashes between folders
    // stay. A colon is encoded too, so that a browser does not take the part before it for a
    // scheme.
    std::string link;
    for (const char c : path) {
        // A plain char may be signed, and bytes above 127 would then be negative; the cast gives
        // the hex digits a value from 0 to 255.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            std::string_view("-._~/").find(c) != std::string_view::npos) {
            link += c;
        } else {
            link += '%';
            appendHexPair(link, byte);
        }
    }
    return link;
}

// "<span>LABEL <b>FIGURE</b></span>", the figure kept on one line.
std::string figure(std::string_view label, const std::string& value)
{
    // Label and value are escaped here, so callers pass plain text; text escaped beforehand would
    // show its entities.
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
    // For an acceleration run that was read, both times are listed even when unset, as "not
    // reached". Other kinds of recording leave them out.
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
    // An unset lamp state adds nothing, so that an unknown lamp is not shown as off.
    if (entry.mil)
        parts += *entry.mil ? std::string("<span class=\"on\">Lamp on</span>") : figure("Lamp", "off");
    if (entry.codes)
        parts += figure("Codes", std::to_string(*entry.codes));
    if (entry.vin)
        parts += figure("VIN", *entry.vin);
    if (entry.note)
        parts += "<span class=\"note\">" + htmlEscaped(*entry.note) + "</span>";
    // Without parts there is no paragraph at all, rather than an empty one.
    return parts.empty() ? std::string() : "<p class=\"figures\">" + parts + "</p>\n";
}

std::string titlesOf(const IndexEntry& entry)
{
    const std::string text = joinedTitles(entry.titles, " \u00B7 ");
    return text.empty() ? std::string("(no title)") : text;
}

void line(HtmlPage& page, const IndexEntry& entry)
{
    // The kind and date of an unread entry are only defaults, so the item shows the path and the
    // messages and returns before either is used.
    if (!entry.read) {
        page.raw("<li class=\"unread\">\n<p class=\"source\">" + htmlEscaped(entry.source) + "</p>\n");
        for (const std::string& message : entry.messages)
            page.raw("<p class=\"warn\">" + htmlEscaped(message) + "</p>\n");
        page.raw("</li>\n");
        return;
    }
    // The key wording, such as live-data, serves as a class name and goes in unescaped, so the
    // keys must hold no blanks or quotes.
    const std::string kind(reportKindName(entry.kind));
    std::string head =
        "<span class=\"date\">" +
        htmlEscaped(entry.createdDate != 0 ? dateText(entry.createdDate) : std::string("no date")) +
        "</span><span class=\"kind " + kind + "\">" +
        htmlEscaped(reportKindName(entry.kind, KindWording::heading)) +
        "</span><span class=\"titles\">" + htmlEscaped(titlesOf(entry)) + "</span>";
    page.raw("<li>\n");
    // The path is percent-encoded first and then escaped for the attribute. Without a report the
    // same head stands in a plain block of the same class.
    if (entry.report)
        page.raw("<a class=\"line\" href=\"" + htmlEscaped(linkTo(*entry.report)) + "\">" + head + "</a>\n");
    else
        page.raw("<div class=\"line\">" + head + "</div>\n");
    page.raw(figures(entry));
    page.raw("<p class=\"source\">" + htmlEscaped(entry.source) + "</p>\n");
    for (const std::string& message : entry.messages)
        page.raw("<p class=\"warn\">" + htmlEscaped(message) + "</p>\n");
    page.raw("</li>\n");
}

} // namespace

std::string indexHtml(const std::vector<IndexEntry>& entries)
{
    std::size_t unread = 0;
    for (const IndexEntry& entry : entries)
        unread += entry.read ? 0 : 1;
    HtmlPage page("Recordings", PageKind::index);
    std::string count = std::to_string(entries.size()) +
                        (entries.size() == 1 ? " recording" : " recordings") + ", newest first";
    if (unread != 0)
        count += "; " + std::to_string(unread) + " could not be read";
    // Closes the header that the HtmlPage constructor leaves open. The count is built from numbers
    // and fixed words, so it needs no escaping.
    page.raw("<h1>Recordings</h1>\n<p class=\"count\">" + count + ".</p>\n</header>\n<ol>\n");
    for (const IndexEntry& entry : entries)
        line(page, entry);
    page.raw("</ol>\n");
    return page.finish("Made by quillon-report; each line leads to its recording's report.");
}

} // namespace quillon::analysis
