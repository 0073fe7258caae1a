#include "app/dialog/filedrop.h"

#include <QList>
#include <QMimeData>
#include <QUrl>

namespace quillon {

std::vector<QString> draggedFiles(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls())
        return {};
    std::vector<QString> paths;
    for (const QUrl& url : data->urls()) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        if (path.isEmpty())
            return {};
        paths.push_back(path);
    }
    return paths;
}

} // namespace quillon
