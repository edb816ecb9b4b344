#pragma once

class QWidget;

namespace zelvora {

// The mark a page, sheet or overlay carries once it was closed, before its deferred delete. It
// sits below both the navigators that close pages and the guards that ask about them.
void markWidgetClosed(QWidget* widget);
bool isWidgetClosed(const QWidget* widget);

} // namespace zelvora
