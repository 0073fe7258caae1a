#include "app/dialog/dialogtemplate.h"

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

namespace quillon {

namespace {

// The icon control shows the large icon and takes its size, whatever the template says.
constexpr int kLargeIconSize = 32;

QWidget* createControl(QDialog& dialog, const ControlTemplate& control, const QIcon& icon)
{
    const QString text = QString::fromUtf8(control.text);
    switch (control.kind) {
    case ControlKind::defaultPushButton:
    case ControlKind::pushButton: {
        auto* button = new QPushButton(text, &dialog);
        button->setAutoDefault(true);
        button->setDefault(control.kind == ControlKind::defaultPushButton);
        return button;
    }
    case ControlKind::editBox: {
        auto* edit = new QLineEdit(&dialog);
        edit->setText(text);
        edit->setFrame(true);
        return edit;
    }
    case ControlKind::staticText: {
        auto* label = new QLabel(&dialog);
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        return label;
    }
    case ControlKind::icon: {
        auto* label = new QLabel(&dialog);
        label->setPixmap(icon.pixmap(kLargeIconSize, kLargeIconSize));
        return label;
    }
    }
    return nullptr;
}

} // namespace

QString controlObjectName(int id)
{
    return id < 0 ? QString() : QString::number(id);
}

void buildDialog(QDialog& dialog, const DialogTemplate& dialogTemplate, const QIcon& icon)
{
    QFont font(QString::fromUtf8(dialogTemplate.fontFamily), dialogTemplate.fontPointSize);
    font.setStyleHint(QFont::SansSerif);
    dialog.setFont(font);
    dialog.setWindowTitle(QString::fromUtf8(dialogTemplate.caption));

    const DialogBaseUnits units = dialogBaseUnits(dialog.font());
    dialog.setFixedSize(dialogSizeToPixels(dialogTemplate.width, dialogTemplate.height, units));

    QWidget* previous = nullptr;
    QWidget* firstFocus = nullptr;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = createControl(dialog, control, icon);
        widget->setObjectName(controlObjectName(control.id));
        QRect rect = dialogRectToPixels(control.x, control.y, control.width, control.height, units);
        if (control.kind == ControlKind::icon)
            rect.setSize(QSize(kLargeIconSize, kLargeIconSize));
        widget->setGeometry(rect);
        if (widget->focusPolicy() & Qt::TabFocus) {
            if (previous != nullptr)
                QWidget::setTabOrder(previous, widget);
            else
                firstFocus = widget;
            previous = widget;
        }
    }
    if (firstFocus != nullptr)
        firstFocus->setFocus(Qt::OtherFocusReason);
}

} // namespace quillon
