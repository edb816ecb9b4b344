#pragma once

#include <QObject>
#include <QPointer>
#include <QStackedWidget>

namespace zelvora {

// A stack of routes, the home at the bottom. Minimal for now: push and pop; the page stack's
// own issue makes the real one.
class DeskNavigator : public QStackedWidget {
    Q_OBJECT
  public:
    explicit DeskNavigator(QWidget* home, QWidget* parent = nullptr);
    void push(QWidget* route);
    // Removes the top route; the home stays.
    bool pop();
    QWidget* home() const { return widget(0); }
    QWidget* top() const { return currentWidget(); }
};

// Holds the navigator the root object currently shows, so any screen can push routes.
class DeskNavigatorKey : public QObject {
    Q_OBJECT
  public:
    DeskNavigator* currentNavigator() const { return _navigator; }
    void attach(DeskNavigator* navigator);

  Q_SIGNALS:
    void navigatorChanged();

  private:
    QPointer<DeskNavigator> _navigator;
};

DeskNavigatorKey& vqDeskNavKey();

} // namespace zelvora
