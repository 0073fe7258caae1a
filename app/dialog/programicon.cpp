#include "app/dialog/programicon.h"

#include <QString>

namespace quillon {

QIcon programIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/quillon/quillon-32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/quillon/quillon-16.png"), QSize(16, 16));
    return icon;
}

} // namespace quillon
