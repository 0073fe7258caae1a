#pragma once

#include <span>

#include <QString>

#include "app/dialog/dialogunits.h"

class QDialog;
class QIcon;
class QWidget;

namespace quillon {

enum class ControlKind {
    defaultPushButton, // pressed by Enter wherever the focus is not on another button
    pushButton,
    editBox,           // one line, bordered, scrolls horizontally as the user types
    staticText,        // shown exactly as written, ampersands included
    icon,              // the program icon at its large size
};

// One control of a dialog resource; positions and sizes are in dialog units. Controls
// without an id (static texts, icons) have id -1.
struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;
    int x;
    int y;
    int width;
    int height;
};

// A dialog resource: caption, font, client size in dialog units and its controls in tab
// order.
struct DialogTemplate {
    const char* caption;
    const char* fontFamily;
    int fontPointSize;
    int width;
    int height;
    std::span<const ControlTemplate> controls;
};

// The object name of the control with this id ("1000"); controls without an id get none.
QString controlObjectName(int id);

// Gives dialog the template's caption, font and fixed client size, and creates its controls
// as children, named by their ids, placed by the font's dialog base units and chained in
// the template's tab order. The first control that takes focus gets it when the dialog
// opens, as on the original platform.
void buildDialog(QDialog& dialog, const DialogTemplate& dialogTemplate, const QIcon& icon);

} // namespace quillon
