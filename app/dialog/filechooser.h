#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "commands/destinationchooser.h"

class QFileDialog;
class QWidget;

namespace quillon {

// The open and save dialogs of the export dialog, shown over parent. Each returns the full
// path the user chose, or nothing when the user cancelled. Tests answer them directly.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The recording to export: default extension "pdb", the one filter "PDB File (*.pdb)".
    virtual std::optional<QString> chooseSource(QWidget* parent) = 0;
    // Recordings to compare, as many as the user selects in one open dialog of the same kind;
    // none when the user cancelled.
    virtual std::vector<QString> chooseSources(QWidget* parent) = 0;
    // The vehicle file of a dyno report: default extension "json", the one filter
    // "Vehicle File (*.json)".
    virtual std::optional<QString> chooseVehicleFile(QWidget* parent) = 0;
    // Where the CSV goes, as the Export command asks for it: its default extension, its one
    // filter, whether to ask before an existing file is replaced and the path offered first.
    virtual std::optional<QString> chooseDestination(QWidget* parent, const DestinationRequest& request) = 0;
};

// What the Open File command asks for.
DestinationRequest sourceRequest();
// What the report window's Vehicle… button asks for.
DestinationRequest vehicleFileRequest();

// The Qt name filter of a label and its pattern: the label alone when it already ends with
// the pattern in parentheses ("CSV File (*.csv)"), otherwise "LABEL (PATTERN)".
QString nameFilter(const std::string& label, const std::string& pattern);

// Prepares a file dialog for choosing the source or the destination. Used by
// QtFileChooser; open to tests so that they can drive the real dialogs. Qt's own dialog is
// given a first size that shows whole names, sizes and dates, and its columns follow its
// entries; the destination dialog opens in the folder of the suggested path with its name in
// the name box.
void setUpSourceDialog(QFileDialog& dialog);
void setUpSourcesDialog(QFileDialog& dialog);
void setUpVehicleFileDialog(QFileDialog& dialog);
void setUpDestinationDialog(QFileDialog& dialog, const DestinationRequest& request);

// The chooser of the program, with Qt's file dialogs.
class QtFileChooser : public FileChooser {
public:
    std::optional<QString> chooseSource(QWidget* parent) override;
    std::vector<QString> chooseSources(QWidget* parent) override;
    std::optional<QString> chooseVehicleFile(QWidget* parent) override;
    std::optional<QString> chooseDestination(QWidget* parent, const DestinationRequest& request) override;
};

} // namespace quillon
