#pragma once

#include "ui/common/feedback/awaited_result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>
#include <vector>

namespace zelvora {

// The application's one page stack, the home at the bottom. A pushed page's task completes with
// the result it was popped with; with an invalid QVariant when it leaves otherwise (pop to first,
// deleted while on the stack, the navigator going away), so an awaiting coroutine never hangs.
// Popped pages are hidden at once and deleted on a later turn of the event loop.
class DeskNavigator : public QStackedWidget {
    Q_OBJECT
  public:
    explicit DeskNavigator(QWidget* home, QWidget* parent = nullptr);
    ~DeskNavigator() override;

    // Shows `page` on top and takes ownership of it. The page is shown even if nobody awaits.
    QCoro::Task<QVariant> push(QWidget* page);
    // Closes the top page with `result` without asking it; false when only the home is left.
    bool pop(const QVariant& result = {});
    // A back request: the top page's PagePopGuard may refuse it. True when the page was closed.
    QCoro::Task<bool> maybePop(QVariant result = {});
    // Closes every page above the home, top first, without asking them. Returns how many.
    int popToFirst();

    // Takes the pages above the home off the stack without closing them, kept under `key` (a
    // desk tab's) until `unpark`: their awaiters go on waiting. What was kept under that key
    // before is closed. Returns how many were kept.
    int park(const QString& key);
    // Puts the pages kept under `key` back on top in their order; false when none were kept.
    bool unpark(const QString& key);
    // Closes the pages kept under `key`, as popToFirst closes those on the stack.
    void dropParked(const QString& key);
    int parkedCount(const QString& key) const;
    QStringList parkedKeys() const;
    QWidget* home() const { return widget(0); }
    QWidget* top() const { return currentWidget(); }
    // Pages above the home.
    int depth() const { return int(_entries.size()); }
    bool holds(const QWidget* page) const;

    // The navigator whose stack holds `inside` (or one of its ancestors), and that stack entry.
    static DeskNavigator* of(const QWidget* inside);
    static QWidget* pageOf(const QWidget* inside);

  Q_SIGNALS:
    void topChanged(QWidget* top);

  private:
    struct Entry {
        QObject* key = nullptr; // compared at destroyed(), when the widget part is gone already
        QPointer<QWidget> page;
        std::shared_ptr<AwaitedResult> result;
        QMetaObject::Connection destroyedConnection;
    };

    void _close(Entry entry, const QVariant& result);
    void _onPageDestroyed(QObject* page);

    std::vector<Entry> _entries;
    std::map<QString, std::vector<Entry>> _parked;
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
