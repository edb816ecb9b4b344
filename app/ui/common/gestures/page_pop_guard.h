#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace zelvora {

// Lets a page (or a sheet's content) refuse to be closed by a back request, for example while
// it holds unsaved edits. The answer may be immediate or awaited (a "discard changes?" sheet).
// Lives as a child of the page, so it goes away with it.
class PagePopGuard : public QObject {
    Q_OBJECT
  public:
    using Check = std::function<bool()>;
    using AsyncCheck = std::function<QCoro::Task<bool>()>;

    // Replaces a guard installed before.
    static PagePopGuard* install(QWidget* page, Check check);
    static PagePopGuard* install(QWidget* page, AsyncCheck check);
    static void remove(QWidget* page);
    static PagePopGuard* of(const QWidget* page);

    // True when `page` may close: the guards of views inside it and its own guard all agree (none
    // is agreement). A guard that throws keeps the page, since closing could lose what it protects.
    static QCoro::Task<bool> mayClose(QWidget* page);

  Q_SIGNALS:
    // A back request was refused.
    void refused();

  private:
    explicit PagePopGuard(QWidget* page);
    static QCoro::Task<bool> ask(QPointer<PagePopGuard> guard);
    Check _check;
    AsyncCheck _asyncCheck;
};

} // namespace zelvora
