#include "app/exportcommand.h"

#include <utility>

namespace quillon {

namespace {

bool isConvertibleOlderVersion(std::uint16_t version)
{
    return version >= 30002 && version <= 30005;
}

} // namespace

std::string sameFileText(const std::string& destPath)
{
    return "The destination " + destPath +
           " is the recording being exported; choose another file for the CSV output.";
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

ExportCommand::ExportCommand(MessageSink& sink, DestinationChooser& chooser) : sink_(sink), chooser_(chooser) {}

Db* ExportCommand::exporterFor(std::uint32_t type) noexcept
{
    // One row per supported database type.
    const std::pair<std::uint32_t, Db*> exporters[] = {
        {PowerTorqueDb::kType, &powerTorqueDb_},
        {AccelerationDb::kType, &accelerationDb_},
        {ComLogDb::kType, &comLogDb_},
    };
    for (const auto& [exporterType, exporter] : exporters)
        if (exporterType == type)
            return exporter;
    return nullptr;
}

void ExportCommand::onExport(const std::string& sourceText)
{
    exportSource(sourcePathFromText(sourceText, kMaxSourceLength));
}

void ExportCommand::exportSource(const std::string& sourcePath)
{
    const std::optional<std::string> destPath = chooser_.chooseDestination(DestinationRequest{});
    if (!destPath)
        return;
    exportTo(sourcePath, *destPath);
}

void ExportCommand::exportTo(const std::string& sourcePath, const std::string& destPath)
{
    // The exporters create the destination before they read the source; a destination that
    // is the source file itself, by whatever path or link, would empty the recording.
    if (isSameFile(sourcePath, destPath)) {
        sink_.showMessage(sameFileText(destPath));
        return;
    }
    PdbHeader header;
    if (!readHeader(sourcePath, header, sink_))
        return;
    if (header.creator != kIvrelleCreator) {
        sink_.showMessage(std::string(kNotIvrelleFileText));
        return;
    }
    if (isConvertibleOlderVersion(header.version)) {
        sink_.showMessage(std::string(kOlderFormatConvertibleText));
        return;
    }
    if (header.version != kCurrentVersion) {
        sink_.showMessage(std::string(kOlderFormatUnreadableText));
        return;
    }
    Db* exporter = exporterFor(header.type);
    if (exporter == nullptr) {
        sink_.showMessage(std::string(kTypeNotSupportedText));
        return;
    }
    exporter->exportToCsv(sourcePath, destPath);
}

} // namespace quillon
