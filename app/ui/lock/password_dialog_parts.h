#pragma once

#include <QString>

class QBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zelvora {

// Pieces the two app-password dialogs share: their frame, an obscured field under its label,
// and their buttons.
void passwordDialogFrame(QWidget* dialog, QBoxLayout* column, const QString& title);
QLineEdit* passwordDialogField(QWidget* dialog, QBoxLayout* column, const QString& label);
QPushButton* passwordDialogButton(QWidget* dialog, const QString& text, bool primary);

} // namespace zelvora
