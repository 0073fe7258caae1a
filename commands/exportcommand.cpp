#include "commands/exportcommand.h"

#include <filesystem>
#include <utility>

#include "analysis/scan/pids.h"
#include "formats/candump.h"
#include "formats/tablecsv.h"
#include "formats/vectorasc.h"
#include "report/report.h"

namespace quillon {

namespace {

bool isConvertibleOlderVersion(std::uint16_t version)
{
    return version >= 30002 && version <= 30005;
}

std::string_view typeName(std::uint32_t type) noexcept
{
    const std::optional<analysis::ReportKind> kind = analysis::reportKindOf(type);
    return kind ? analysis::reportKindName(*kind, analysis::KindWording::sentence) : "of another type";
}

} // namespace

PidHeading pidHeading(std::uint8_t pid)
{
    const analysis::PidDescription description = analysis::describePid(pid);
    return {description.name, description.metricUnit, description.englishUnit};
}

std::optional<std::string> headerRefusal(const PdbHeader& header, bool (*supported)(std::uint32_t type))
{
    if (header.creator != kIvrelleCreator)
        return std::string(kNotIvrelleFileText);
    if (isConvertibleOlderVersion(header.version))
        return std::string(kOlderFormatConvertibleText);
    if (header.version != kCurrentVersion)
        return std::string(kOlderFormatUnreadableText);
    if (!supported(header.type))
        return std::string(kTypeNotSupportedText);
    return std::nullopt;
}

std::string sameFileText(const std::string& destPath)
{
    return "The destination " + destPath +
           " is the recording being exported; choose another file for the CSV output.";
}

std::string sameFileCanLogText(const std::string& destPath)
{
    return "The destination " + destPath + " is the recording being exported; choose another file for the CAN log.";
}

std::string notACommunicationLogText(const ExportForm& form, std::uint32_t type)
{
    const std::string_view format = form.output == ExportForm::Output::asc ? "asc" : "candump";
    return "--format " + std::string(format) + " writes the CAN frames of communication logs; this recording is " +
           std::string(typeName(type)) + ".";
}

std::string_view extensionOf(const ExportForm& form) noexcept
{
    switch (form.output) {
    case ExportForm::Output::candump: return ".log";
    case ExportForm::Output::asc: return ".asc";
    default: return ".csv";
    }
}

std::string sourcePathFromText(std::string_view text, std::size_t maxCharacters)
{
    const std::size_t lineEnd = text.find_first_of("\r\n");
    if (lineEnd != std::string_view::npos)
        text = text.substr(0, lineEnd);
    std::size_t characters = 0;
    std::size_t end = 0;
    while (end < text.size()) {
        // A character is a lead byte and the continuation bytes (10xxxxxx) that follow it.
        std::size_t next = end + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        if (characters == maxCharacters)
            break;
        ++characters;
        end = next;
    }
    return std::string(text.substr(0, end));
}

ExportCommand::ExportCommand(MessageSink& sink, DestinationChooser& chooser) : sink_(sink), chooser_(&chooser) {}

ExportCommand::ExportCommand(MessageSink& sink) : sink_(sink), chooser_(nullptr) {}

Db* ExportCommand::exporterFor(std::uint32_t type) noexcept
{
    // One row per supported database type.
    const std::pair<std::uint32_t, Db*> exporters[] = {
        {PowerTorqueDb::kType, &powerTorqueDb_},
        {LiveDataDb::kType, &liveDataDb_},
        {AccelerationDb::kType, &accelerationDb_},
        {ComLogDb::kType, &comLogDb_},
    };
    for (const auto& [exporterType, exporter] : exporters)
        if (exporterType == type)
            return exporter;
    return nullptr;
}

ExportOutcome ExportCommand::onExport(const std::string& sourceText)
{
    return exportSource(sourcePathFromText(sourceText, kMaxSourceLength));
}

ExportOutcome ExportCommand::exportSource(const std::string& sourcePath)
{
    // The source is opened before the destination is asked for: a path that names no
    // readable file is told at once, and the file that was checked is the one exported.
    Recording source(sourcePath);
    if (!source.isOpen())
        return refuse(source.openError()->message());
    // Offered first: NAME.csv beside the recording, where quillon-export would write it.
    DestinationRequest request;
    std::error_code ignored;
    const std::filesystem::path csvBeside = std::filesystem::path(sourcePath).replace_extension(".csv");
    request.suggestedPath = std::filesystem::absolute(csvBeside, ignored).string();
    const std::optional<std::string> destPath =
        chooser_ != nullptr ? chooser_->chooseDestination(request) : std::nullopt;
    if (!destPath)
        return ExportOutcome::refused;
    return exportTo(source, *destPath);
}

ExportOutcome ExportCommand::exportTo(const std::string& sourcePath, const Destination& destination)
{
    Recording source(sourcePath);
    return exportTo(source, destination);
}

ExportOutcome ExportCommand::exportTo(Recording& source, const Destination& destination)
{
    if (!source.isOpen())
        return refuse(source.openError()->message());
    const std::string& destPath = destination.path;
    // A destination that is the open source itself, by whatever path or link, is refused
    // here; the output checks it again when it opens and when it takes the destination's
    // place, so that no race can make it replace the recording.
    if (isSameFile(source.file(), destPath))
        return refuse(form_.isCanLog() ? sameFileCanLogText(destPath) : sameFileText(destPath));
    PdbHeader header;
    try {
        header = source.header();
    } catch (const FileError& error) {
        return refuse(error.message());
    }
    if (const auto refusal = headerRefusal(header, [](std::uint32_t type) {
            return type == PowerTorqueDb::kType || type == LiveDataDb::kType || type == AccelerationDb::kType ||
                   type == ComLogDb::kType;
        }))
        return refuse(*refusal);
    if (form_.isCanLog() && header.type != ComLogDb::kType)
        return refuse(notACommunicationLogText(form_, header.type));
    Db* exporter = exporterFor(header.type);
    Destination guarded = destination;
    guarded.source = source.file().identity();
    if (beforeReplace_)
        guarded.beforeReplace = beforeReplace_;
    const std::size_t messagesBefore = sink_.count();
    try {
        if (form_.output == ExportForm::Output::historic)
            exporter->exportToCsv(source, guarded);
        else
            exportInForm(source, guarded, header.type);
    } catch (const std::bad_alloc&) {
        // Whatever was written stays; the export ends here and the next one starts afresh.
        sink_.showMessage(std::string(kOutOfMemoryText));
    }
    return finish(messagesBefore);
}

void ExportCommand::exportInForm(Recording& source, const Destination& destination, std::uint32_t type)
{
    if (form_.isCanLog()) {
        CandumpWriter candump;
        VectorAscWriter asc;
        CanLogWriter& writer = form_.output == ExportForm::Output::asc ? static_cast<CanLogWriter&>(asc) : candump;
        const CanLogOutcome outcome = writeCanLog(source, destination, sink_, form_.epochMicroseconds, writer);
        if (outcome.framesLeftOut != 0 && note_)
            note_(framesLeftOutNote(outcome.framesLeftOut));
        return;
    }
    switch (type) {
    case PowerTorqueDb::kType: writeRunTable(source, destination, sink_, kPowerTorqueTable, form_.table); break;
    case AccelerationDb::kType: writeRunTable(source, destination, sink_, kAccelerationTable, form_.table); break;
    case LiveDataDb::kType: writeLiveDataTable(source, destination, sink_, form_.table, pidHeading); break;
    case ComLogDb::kType: writeComLogTable(source, destination, sink_, form_.table); break;
    default: break;
    }
}

ExportOutcome ExportCommand::finish(std::size_t messagesBefore) const noexcept
{
    return sink_.count() == messagesBefore ? ExportOutcome::exported : ExportOutcome::exportedWithMessages;
}

ExportOutcome ExportCommand::refuse(const std::string& text)
{
    sink_.showMessage(text);
    return ExportOutcome::refused;
}

} // namespace quillon
