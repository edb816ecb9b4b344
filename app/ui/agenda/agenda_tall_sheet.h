#pragma once

#include <QString>

class QScrollArea;
class QToolButton;
class QWidget;

namespace zelvora {

class SheetHeader;

// The frame of the agenda screens' tall bottom sheets: 70 % of the window's height, a header
// whose close button dismisses the sheet, and a scrolling body below.
struct AgendaTallSheet {
    QWidget* content = nullptr;
    SheetHeader* header = nullptr;
    QToolButton* close = nullptr;
    QScrollArea* body = nullptr;

    static AgendaTallSheet make(const QWidget* from, const QString& name, const QString& title, bool rule);
};

} // namespace zelvora
