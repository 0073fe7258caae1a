#pragma once

#include <QIcon>

namespace quillon {

// The program icon with its two pictures, 32 x 32 and 16 x 16, from the dialog's resources.
QIcon programIcon();

} // namespace quillon
