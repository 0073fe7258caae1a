/*
 * Condenses reports into flat index entries and writes the entries as JSON or as lines of text. An
 * entry carries a read flag and optional figures; the writers test these to tell a recording that
 * failed from one that merely lacks a figure. Both writers keep the order they are given, so the
 * sort has to run before them. The text writer builds each line unescaped and escapes it whole at
 * the end.
 */
#include "report/index.h"

#include <algorithm>

#include "common/util/escapedtext.h"
#include "report/findings.h"
#include "report/jsonvalue.h"
#include "report/reportformat.h"

namespace quillon::analysis {

// Copies the figures out of the report's optional parts; a part that is absent leaves its fields
// unset. The path of the written report is not known here, so entry.report stays empty until the
// caller fills it in.
IndexEntry indexEntry(const Report& report)
{
    IndexEntry entry;
    entry.source = report.source;
    // A message that each reading pass met once is listed once.
    for (const std::string& message : report.messages)
        if (entry.messages.empty() || entry.messages.back() != message)
            entry.messages.push_back(message);
    // An entry made without this function keeps the default false, and the writers then ignore its
    // kind and date.
    entry.read = true;
    entry.kind = report.kind;
    entry.createdDate = report.createdDate;
    entry.titles = report.titles;
    // A run whose tick rate was refused has neither a dyno nor an acceleration result. Its entry
    // gets no figures and no note, and the reason stands among the messages.
    if (report.dyno) {
        if (!report.dyno->pullFound) {
            entry.note = report.dyno->message;
        } else if (!report.dyno->missing.empty()) {
            // The missing options are appended with blanks between them: for A and B the note
            // reads "Engine speed only; power needs A B".
            std::string needs = "Engine speed only; power needs";
            for (const std::string& option : report.dyno->missing)
                needs += " " + option;
            entry.note = needs;
        }
        if (const auto& peak = report.dyno->peakPower) {
            entry.peakPowerKw = peak->engineKw;
            entry.peakPowerRpm = peak->rpm;
        }
        if (const auto& peak = report.dyno->peakTorque) {
            entry.peakTorqueNm = peak->engineNm;
            entry.peakTorqueRpm = peak->rpm;
        }
    }
    if (report.acceleration) {
        // An untimed run still has its figures looked up below, and those not found stay unset
        // beside the note.
        if (!report.acceleration->timed())
            entry.note = std::string(problemText(report.acceleration->problem));
        // The label is the key of the lookup, so it must match the analysis's wording exactly. A
        // null result leaves the time unset, which the page words as "not reached".
        if (const IntervalFigure* figure = report.acceleration->interval("0-100 km/h"))
            entry.zeroTo100Seconds = figure->seconds;
        if (const DistanceFigure* figure = report.acceleration->distance("1/4 mile")) {
            entry.quarterMileSeconds = figure->seconds;
            entry.quarterMileKmh = figure->kmh;
        }
    }
    if (report.scan) {
        entry.mil = report.scan->mil;
        // The list of codes is preferred to the bare count. A list that is there but empty gives 0
        // codes, which differs from having no figure.
        if (report.scan->storedCodes)
            entry.codes = static_cast<int>(report.scan->storedCodes->size());
        else
            entry.codes = report.scan->storedCodeCount;
        // Only the first VIN is kept when the scan holds several.
        if (!report.scan->vins.empty())
            entry.vin = report.scan->vins.front().text;
    }
    return entry;
}

void sortNewestFirst(std::vector<IndexEntry>& entries)
{
    // A missing date counts as 0 and so sorts last, and the stable sort keeps equal dates in the
    // given order: 300, unread, 500, 0 becomes 500, 300, unread, 0. The comparison must stay
    // strictly greater, since the sort requires that equal entries compare false both ways.
    std::stable_sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
        const std::uint32_t left = a.read ? a.createdDate : 0;
        const std::uint32_t right = b.read ? b.createdDate : 0;
        return left > right;
    });
}

nlohmann::json indexJson(const std::vector<IndexEntry>& entries)
{
    // Made an array at once, so that an index without entries gives [] and not null.
    nlohmann::json recordings = nlohmann::json::array();
    for (const IndexEntry& entry : entries) {
        nlohmann::json line;
        line["source"] = entry.source;
        line["report"] = orNull(entry.report);
        line["read"] = entry.read;
        line["messages"] = entry.messages;
        // An unread entry still holds the default kind, dyno; writing null keeps it from passing
        // for a dyno run.
        line["kind"] =
            entry.read ? nlohmann::json(std::string(reportKindName(entry.kind))) : nlohmann::json(nullptr);
        line["created"] = entry.read ? orNull(isoDate(entry.createdDate)) : nlohmann::json(nullptr);
        line["titles"] = entry.titles;
        // nlohmann::json turns a braced list of pairs that each begin with a string into an
        // object, so this yields the keys engineKw and rpm. The whole object is null when there is
        // no peak.
        line["peakPower"] = entry.peakPowerKw ? nlohmann::json{{"engineKw", *entry.peakPowerKw},
                                                               {"rpm", orNull(entry.peakPowerRpm)}}
                                              : nlohmann::json(nullptr);
        line["peakTorque"] = entry.peakTorqueNm ? nlohmann::json{{"engineNm", *entry.peakTorqueNm},
                                                                 {"rpm", orNull(entry.peakTorqueRpm)}}
                                                : nlohmann::json(nullptr);
        line["zeroTo100KmhSeconds"] = orNull(entry.zeroTo100Seconds);
        line["quarterMile"] = entry.quarterMileSeconds
                                  ? nlohmann::json{{"seconds", *entry.quarterMileSeconds},
                                                   {"kmh", orNull(entry.quarterMileKmh)}}
                                  : nlohmann::json(nullptr);
        line["mil"] = orNull(entry.mil);
        line["storedCodeCount"] = orNull(entry.codes);
        line["vin"] = orNull(entry.vin);
        line["note"] = orNull(entry.note);
        recordings.push_back(std::move(line));
    }
    // nlohmann::json sorts the keys of an object, so recordings is printed before schemaVersion
    // whatever the order here.
    return {{"schemaVersion", kIndexSchemaVersion}, {"recordings", std::move(recordings)}};
}

std::string indexJsonText(const std::vector<IndexEntry>& entries)
{
    return indexJson(entries).dump(2) + "\n";
}

namespace {

// A message on one line: the historic texts hold a line break.
std::string oneLine(const std::string& text)
{
    // A break adds a blank only where the line does not already end in one, so "No pull\nfound"
    // and "No pull \nfound" both give "No pull found", and several breaks in a row give one blank.
    std::string line;
    for (const char c : text)
        if (c != '\n')
            line += c;
        else if (line.empty() || line.back() != ' ')
            line += ' ';
    return line;
}

// The line of one recording, without its line break.
std::string indexLine(const IndexEntry& entry)
{
    std::string text = entry.source;
    // A terminal line has room for one message, so only the first is shown; the JSON holds them
    // all.
    if (!entry.read)
        return text + ": " +
               (entry.messages.empty() ? std::string("not read") : oneLine(entry.messages.front()));
    // The date is tested for 0 before the optional from isoDate is dereferenced. A read entry
    // might give "a.pdb: no date, Dyno run; 85.0 kW at 5400 rpm -> a.html".
    text += ": " + (entry.createdDate != 0 ? *isoDate(entry.createdDate) : std::string("no date")) + ", " +
            std::string(reportKindName(entry.kind, KindWording::heading));
    if (const std::string titles = joinedTitles(entry.titles, ", "); !titles.empty())
        text += ", " + titles;
    if (entry.peakPowerKw)
        text += "; " + fixed(*entry.peakPowerKw, 1) + " kW at " + fixed(entry.peakPowerRpm.value_or(0), 0) +
                " rpm";
    if (entry.peakTorqueNm)
        text += ", " + fixed(*entry.peakTorqueNm, 1) + " N\u00B7m at " +
                fixed(entry.peakTorqueRpm.value_or(0), 0) + " rpm";
    if (entry.zeroTo100Seconds)
        text += "; 0-100 km/h " + fixed(*entry.zeroTo100Seconds, 2) + " s";
    if (entry.quarterMileSeconds)
        text += ", 1/4 mile " + fixed(*entry.quarterMileSeconds, 2) + " s";
    if (entry.mil)
        text += std::string("; lamp ") + (*entry.mil ? "on" : "off");
    if (entry.codes)
        text += ", " + std::to_string(*entry.codes) + (*entry.codes == 1 ? " code" : " codes");
    if (entry.vin)
        text += ", VIN " + *entry.vin;
    if (entry.note)
        text += "; " + *entry.note;
    if (entry.report)
        text += " -> " + *entry.report;
    return text;
}

} // namespace

std::string indexText(const std::vector<IndexEntry>& entries)
{
    std::string text;
    for (const IndexEntry& entry : entries) {
        // The path, titles and messages come from outside: a line break or control byte in them
        // is escaped, so that the recording keeps its one line.
        text += escapedText(indexLine(entry));
        // Added after the escaping, which would otherwise act on the line break that ends the
        // entry too.
        text += "\n";
    }
    return text;
}

} // namespace quillon::analysis
