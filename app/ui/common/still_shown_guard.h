#pragma once

#include <QPointer>
#include <QWidget>

namespace zelvora {

// What a coroutine checks after every co_await before it touches its page:
//
//     StillShownGuard shown(this);
//     auto rows = co_await load();
//     if (!shown) co_return;
//
// alive(): the page exists and neither it nor a page, sheet or overlay around it was closed (a
// popped page lingers until its deferred delete). shown(): alive and the top of its navigator,
// or, outside any navigator, visible. Data loads that a covered page still wants use alive();
// messages and focus changes use shown().
class StillShownGuard {
  public:
    explicit StillShownGuard(QWidget* page) : _page(page) {}

    bool alive() const;
    bool shown() const;
    explicit operator bool() const { return shown(); }
    QWidget* page() const { return _page; }

    // Set by whatever closes a page, sheet or overlay, before it goes away.
    static void markClosed(QWidget* widget);
    static bool isClosed(const QWidget* widget);

  private:
    QPointer<QWidget> _page;
};

} // namespace zelvora
