#pragma once

#include <string>
#include <vector>

#include <QString>

class QDropEvent;
class QMimeData;

namespace quillon {

// The paths of the files a drag carries, in the order it carries them, when every one of them
// is a file of this machine; none when the drag carries no file or anything else beside them
// (a web address is no recording).
std::vector<QString> draggedFiles(const QMimeData* data);

// The paths as the commands take them: in the file system's encoding.
std::vector<std::string> encodedPaths(const std::vector<QString>& paths);

// Accepts a drag (its enter, its moves, its drop) that carries files, so that the cursor shows
// that they may be dropped; false for any other, which the widget passes on.
bool acceptFileDrag(QDropEvent* event);

} // namespace quillon
