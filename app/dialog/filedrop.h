#pragma once

#include <vector>

#include <QString>

class QMimeData;

namespace quillon {

// The paths of the files a drag carries, in the order it carries them, when every one of them
// is a file of this machine; none when the drag carries no file or anything else beside them
// (a web address is no recording).
std::vector<QString> draggedFiles(const QMimeData* data);

} // namespace quillon
