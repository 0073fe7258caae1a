#include "app/dialog/dialogresources.h"

namespace quillon {

namespace {

constexpr const char* kDialogFontFamily = "MS Sans Serif";
constexpr int kDialogFontPointSize = 8;

// In tab order. Report sits in the room between Export and Close, as far from Export as Export
// is from Open File.
constexpr ControlTemplate kExportDialogControls[] = {
    {kExportButtonId, ControlKind::defaultPushButton, "Export", 65, 10, 50, 14},
    {kReportButtonId, ControlKind::pushButton, "&Report", 120, 10, 50, 14},
    {kCloseButtonId, ControlKind::pushButton, "Close", 295, 10, 50, 14},
    {kSourcePathEditId, ControlKind::editBox, "", 10, 30, 335, 14},
    {kOpenFileButtonId, ControlKind::pushButton, "Open File", 10, 10, 50, 14},
};

constexpr ControlTemplate kAboutDialogControls[] = {
    {-1, ControlKind::icon, "", 11, 17, 20, 20},
    {-1, ControlKind::staticText, "Quillon Version 1.0h", 40, 10, 100, 8},
    {-1, ControlKind::staticText, "Copyright 2003-2006 Ivrelle", 40, 25, 119, 8},
    {kAboutOkButtonId, ControlKind::defaultPushButton, "OK", 140, 7, 50, 14},
};

} // namespace

const DialogTemplate kExportDialogTemplate = {
    "Quillon 1.0h", kDialogFontFamily, kDialogFontPointSize, 352, 55, kExportDialogControls,
};

const DialogTemplate kAboutDialogTemplate = {
    "About Quillon", kDialogFontFamily, kDialogFontPointSize, 197, 55, kAboutDialogControls,
};

} // namespace quillon
