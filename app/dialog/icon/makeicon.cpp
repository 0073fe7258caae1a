// Writes the program icon as quillon-32.png and quillon-16.png into the folder given as the
// only argument. Run at build time; the pictures go into the dialog's resources and are
// installed for the desktop.
#include <cstdio>

#include <QDir>
#include <QImage>
#include <QString>

#include "app/dialog/icon/iconpainter.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (int size : {32, 16}) {
        const QString path = folder.filePath(QStringLiteral("quillon-%1.png").arg(size));
        if (!quillon::paintProgramIcon(size).save(path, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
