#include "app/dialog/filechooser.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace quillon {

namespace {

// Qt's own file dialog except on Windows, whose system dialog does what the program has
// always offered there. Qt's dialog adds the default extension to a name typed without one
// and asks before replacing a file on every desktop, whatever its native dialog would do.
void setUpCommon(QFileDialog& dialog, const DestinationRequest& request)
{
#ifndef Q_OS_WIN
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
#endif
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    dialog.setNameFilters(QStringList{nameFilter(request.filterLabel, request.filterPattern)});
    // The chosen name is taken as given, not replaced by the target of the link it may be.
    dialog.setOption(QFileDialog::DontResolveSymlinks, true);
}

std::optional<QString> run(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty())
        return std::nullopt;
    return files.front();
}

} // namespace

DestinationRequest sourceRequest()
{
    DestinationRequest request;
    request.defaultExtension = "pdb";
    request.filterLabel = "PDB File (*.pdb)";
    request.filterPattern = "*.pdb";
    request.confirmOverwrite = false;
    return request;
}

QString nameFilter(const std::string& label, const std::string& pattern)
{
    const QString qtLabel = QString::fromStdString(label);
    const QString qtPattern = QString::fromStdString(pattern);
    const QString inParentheses = QLatin1Char('(') + qtPattern + QLatin1Char(')');
    if (qtLabel.endsWith(inParentheses))
        return qtLabel;
    return qtLabel + QLatin1Char(' ') + inParentheses;
}

void setUpSourceDialog(QFileDialog& dialog)
{
    setUpCommon(dialog, sourceRequest());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
}

void setUpDestinationDialog(QFileDialog& dialog, const DestinationRequest& request)
{
    setUpCommon(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (!request.suggestedPath.empty()) {
        // Opens in the suggested file's folder with its name in the name box, ready for Enter.
        const QFileInfo suggested(QFile::decodeName(QByteArray::fromStdString(request.suggestedPath)));
        dialog.setDirectory(suggested.absolutePath());
        dialog.selectFile(suggested.fileName());
    }
}

std::optional<QString> QtFileChooser::chooseSource(QWidget* parent)
{
    QFileDialog dialog(parent);
    setUpSourceDialog(dialog);
    return run(dialog);
}

std::optional<QString> QtFileChooser::chooseDestination(QWidget* parent, const DestinationRequest& request)
{
    QFileDialog dialog(parent);
    setUpDestinationDialog(dialog, request);
    return run(dialog);
}

} // namespace quillon
