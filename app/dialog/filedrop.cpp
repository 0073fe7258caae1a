/*
 * Reads local file paths out of dragged data, encodes them for the file functions and accepts a
 * drag only when it carries such paths.
 */
#include "app/dialog/filedrop.h"

#include <QDropEvent>
#include <QFile>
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
        // One URL that is not a local file voids the whole list: two files and a web link give no
        // paths, not two.
        if (path.isEmpty())
            return {};
        paths.push_back(path);
    }
    return paths;
}

std::vector<std::string> encodedPaths(const std::vector<QString>& paths)
{
    std::vector<std::string> encoded;
    for (const QString& path : paths)
        encoded.push_back(QFile::encodeName(path).toStdString());
    return encoded;
}

bool acceptFileDrag(QDropEvent* event)
{
    if (draggedFiles(event->mimeData()).empty())
        return false;
    event->acceptProposedAction();
    return true;
}

} // namespace quillon
