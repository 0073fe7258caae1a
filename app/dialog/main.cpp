// quillon: the export dialog. It reads no arguments or settings; closing the dialog ends the
// program.
#include <QApplication>

#include "app/dialog/exportdialog.h"
#include "app/dialog/filechooser.h"
#include "app/dialog/warningboxsink.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Ties the window to quillon.desktop, whose icon the desktop shows for it.
    QGuiApplication::setDesktopFileName(QStringLiteral("quillon"));
    quillon::QtFileChooser chooser;
    quillon::WarningBoxSink messages;
    quillon::ExportDialog dialog(chooser, messages);
    messages.setParent(&dialog);
    dialog.exec();
    return 0;
}
