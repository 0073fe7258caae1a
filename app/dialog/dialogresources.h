#pragma once

#include "app/dialog/dialogtemplate.h"

namespace quillon {

// Control ids of the export dialog, also the object names of its controls.
inline constexpr int kExportButtonId = 1000;
inline constexpr int kReportButtonId = 1005;
inline constexpr int kCloseButtonId = 2;
inline constexpr int kSourcePathEditId = 1003;
inline constexpr int kOpenFileButtonId = 1004;

// Control id of the About box's OK button.
inline constexpr int kAboutOkButtonId = 1;

// The command id of the About item in the system menu.
inline constexpr int kAboutCommandId = 16;

// The text of the About item (string 101). An empty text would leave the item out.
inline constexpr const char* kAboutMenuText = "&About Quillon...";

// The export dialog (resource 102) and the About box (resource 100).
extern const DialogTemplate kExportDialogTemplate;
extern const DialogTemplate kAboutDialogTemplate;

} // namespace quillon
