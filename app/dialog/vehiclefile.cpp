#include "app/dialog/vehiclefile.h"

#include <string>

#include <QByteArray>
#include <QFile>

namespace quillon {

namespace {

// A vehicle file is a dozen keys; anything far larger is not one, and is not read whole.
constexpr qint64 kMaxVehicleFileBytes = 1024 * 1024;

} // namespace

std::optional<analysis::RunSetup> readVehicleFile(const QString& path, MessageSink& sink)
{
    const std::string shownPath = path.toStdString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxVehicleFileBytes) {
        sink.showMessage(shownPath + ": the file cannot be read as a vehicle file");
        return std::nullopt;
    }
    const QByteArray text = file.readAll();
    try {
        return analysis::resolveSetup(
            analysis::readSetupOptions(std::string_view(text.constData(), text.size())));
    } catch (const analysis::SetupError& error) {
        sink.showMessage(shownPath + ": " + error.what());
    }
    return std::nullopt;
}

std::optional<QString> vehicleFileFromEnvironment()
{
    const QString path = qEnvironmentVariable(kVehicleFileVariable);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace quillon
