#pragma once

#include <optional>
#include <string>

namespace quillon {

// Why the dialog cannot be shown here, or nothing when the window system that Qt picks can be
// opened. Called before QApplication exists: Qt ends the process with an abort when its
// platform cannot start, so the platform is first started in a child process, which tells
// this one whether it came up. Where Qt always has a window system (Windows, macOS), or a
// Wayland compositor has handed its connection over (WAYLAND_SOCKET, good for one use),
// nothing is tried.
std::optional<std::string> displayProblem();

} // namespace quillon
