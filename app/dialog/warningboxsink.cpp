#include "app/dialog/warningboxsink.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>

namespace quillon {

QString programTitle(const QString& programFilePath)
{
    QString name = programFilePath;
    // Either separator, whatever the platform that runs the program.
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype backslash = name.lastIndexOf(QLatin1Char('\\'));
    name = name.mid(std::max(slash, backslash) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name that is all extension (".quillon") keeps it: there would be nothing left.
    if (dot > 0)
        name.truncate(dot);
    return name;
}

WarningBoxSink::WarningBoxSink(QWidget* parent) : parent_(parent) {}

void WarningBoxSink::showMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, programTitle(QCoreApplication::applicationFilePath()),
                    QString::fromStdString(text), QMessageBox::Ok, parent_.data());
    // Shown as written: a path with "<" in it is no markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace quillon
