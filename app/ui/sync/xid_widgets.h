#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class QLabel;
class QScrollArea;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace zelvora {

// The pieces the cross-ID screens are made of. Texts are always plain: partner names and share
// titles come from another user.

// A localised text by key.
QString xidTr(const char* key);
// A plain wrapped label in `colour` at `px` pixels; colour and size through palette and font.
QLabel* xidText(const QString& text, const QColor& colour, int px, QWidget* parent = nullptr);
// A plain one-line label cut with "…" at its width: partner names, share titles.
QLabel* xidLine(const QString& text, const QColor& colour, int px, bool bold = false, QWidget* parent = nullptr);
// Gives a label made by xidLine another text.
void xidSetLine(QLabel* label, const QString& text);
// A bold heading in the accent colour.
QLabel* xidHeading(const QString& text, QWidget* parent = nullptr);
QPushButton* xidTextButton(const QString& text, const QString& objectName, QWidget* parent,
                           const QColor& colour = QColor());
QPushButton* xidFilledButton(const QString& text, const QString& objectName, QWidget* parent,
                             const QColor& colour = QColor());
QToolButton* xidIconButton(const QString& objectName, const QString& tooltip, QWidget* parent);
// One button of a dialog's row: pressing it closes the dialog with `result` (an invalid one
// closes it with no answer).
struct XidButton {
    QString text;
    QString objectName;
    bool filled = false;
    QVariant result;
};
// The row of buttons at the foot of dialog `content`, right-aligned, added to `column`.
void xidButtonRow(QWidget* content, QVBoxLayout* column, const QList<XidButton>& buttons);
// A flat row of a list that closes the dialog `content` with `result`: an icon, a text (bold when
// asked) and, smaller below it, `hint` when there is one; `indent` steps of depth.
QPushButton* xidChoice(QWidget* content, QWidget* parent, const QString& objectName, const QString& icon,
                       const QString& text, const QString& hint, const QVariant& result, int indent = 0, bool bold = false);
// A list inside a dialog that scrolls once it is taller than `maxHeight`.
QScrollArea* xidScroller(QWidget* body, int maxHeight, QWidget* parent);

// Runs one sync-service action started from `from`; a failure shows as a snack bar there, or in
// the log when `from` is gone.
void xidAct(QWidget* from, std::function<QCoro::Task<>()> action);
// The content of a dialog: a column with the margins of the sync prompts, `title` (bold, larger)
// first when it is not empty.
QWidget* xidDialog(const QString& objectName, const QString& title, QVBoxLayout*& column, int minWidth = 300,
                   int maxWidth = 480);

} // namespace zelvora
