#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/destinationchooser.h"
#include "pdbreader/accelerationdb.h"
#include "pdbreader/comlogdb.h"
#include "pdbreader/db.h"
#include "pdbreader/livedatadb.h"
#include "pdbreader/messagesink.h"
#include "pdbreader/powertorquedb.h"

namespace quillon {

// The texts of the header checks.
inline constexpr std::string_view kNotIvrelleFileText = "This PDB file is not an Ivrelle file.";
inline constexpr std::string_view kOlderFormatConvertibleText =
    "This PDB file is stored in an older format. Please open and close the file \n"
    "on the Palm, then re-HotSync to automatically up-convert to the new format.";
inline constexpr std::string_view kOlderFormatUnreadableText =
    "This PDB file is stored in an older format not readable by the software.";
inline constexpr std::string_view kTypeNotSupportedText =
    "This PDB file type is not yet supported by this software.";

// The refusal of a destination that is the source itself: writing it would empty the
// recording before it is read.
std::string sameFileText(const std::string& destPath);

// The Export command as plain logic: choose a destination, check the source's header and hand
// both paths to the exporter of its type. It owns one exporter per type for its whole life, so
// every export of a type goes through the same object.
class ExportCommand {
public:
    // The longest source path taken from the edit box.
    static constexpr std::size_t kMaxSourceLength = 256;

    ExportCommand(MessageSink& sink, DestinationChooser& chooser);
    ExportCommand(const ExportCommand&) = delete;
    ExportCommand& operator=(const ExportCommand&) = delete;

    // The Export button: sourceText is the edit box's text, of which the first line, cut to
    // kMaxSourceLength characters, is the source path.
    void onExport(const std::string& sourceText);
    // Asks for the destination of sourcePath and exports it there; a cancel does nothing.
    void exportSource(const std::string& sourcePath);
    // Everything after the destination is known: refuse a destination that is the source
    // itself, read and check the header, dispatch to the type's exporter.
    void exportTo(const std::string& sourcePath, const std::string& destPath);

    // The exporter of a database type, or nullptr when the type is not supported.
    Db* exporterFor(std::uint32_t type) noexcept;

private:
    MessageSink& sink_;
    DestinationChooser& chooser_;
    // The long-lived exporters, one per supported type (each also has a row in exporterFor).
    PowerTorqueDb powerTorqueDb_{sink_};
    AccelerationDb accelerationDb_{sink_};
    ComLogDb comLogDb_{sink_};
    LiveDataDb liveDataDb_{sink_};
};

// The source path in an edit box's text: its first line, at most maxCharacters characters
// (UTF-8 characters, never a part of one).
std::string sourcePathFromText(std::string_view text, std::size_t maxCharacters);

} // namespace quillon
