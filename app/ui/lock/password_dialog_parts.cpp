/*
 * Builds the shared look of a password dialog: a white sheet with a bold title, captioned password
 * fields and flat or filled buttons. Call the frame function first, because it and the field
 * function append to the same column in call order. The button function adds nothing to a layout,
 * so its caller has to place the button. The widgets are children of the dialog, which deletes
 * them.
 */
#include "ui/lock/password_dialog_parts.h"

#include "ui/theme/palette.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zelvora {

void passwordDialogFrame(QWidget* dialog, QBoxLayout* column, const QString& title) {
    // A plain QWidget subclass paints a style sheet background only with this attribute set.
    dialog->setAttribute(Qt::WA_StyledBackground, true);
    // The sheet has no selector, so it reaches the dialog's children too; captions, fields and
    // buttons override it with sheets of their own.
    dialog->setStyleSheet(
        QStringLiteral("background: white; color: %1;").arg(palette::hex(palette::kSheetInk)));
    dialog->setMinimumWidth(320);
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(8);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("passwordDialogTitle"));
    QFont f = heading->font();
    f.setPixelSize(18);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    column->addSpacing(4);
}

QLineEdit* passwordDialogField(QWidget* dialog, QBoxLayout* column, const QString& label) {
    auto* caption = new QLabel(label, dialog);
    caption->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(palette::hex(palette::kBrand)));
    column->addWidget(caption);
    auto* field = new QLineEdit(dialog);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(label);
    // Focus widens the border from 1 to 2 pixels and changes it from the outline colour to the
    // brand colour.
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; border: 1px solid %1;"
                                        " border-radius: 4px; padding: 6px 8px; background: white; }"
                                        "QLineEdit:focus { border: 2px solid %2; }")
                             .arg(palette::hex(palette::kFieldOutline), palette::hex(palette::kBrand)));
    column->addWidget(field);
    return field;
}

QPushButton* passwordDialogButton(QWidget* dialog, const QString& text, bool primary) {
    auto* b = new QPushButton(text, dialog);
    b->setCursor(Qt::PointingHandCursor);
    // Both kinds use the brand colour: the primary one as its fill, the other as its text.
    b->setStyleSheet(primary
                         ? QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                          " border-radius: 16px; padding: 6px 16px; font-weight: 600; }")
                               .arg(palette::hex(palette::kBrand))
                         : QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                          " padding: 6px 12px; font-weight: 600; }")
                               .arg(palette::hex(palette::kBrand)));
    return b;
}

} // namespace zelvora
