#include "ui/common/gestures/page_pop_guard.h"

#include "util/debug_log.h"

#include <QWidget>
#include <exception>

namespace zelvora {

PagePopGuard::PagePopGuard(QWidget* page) : QObject(page) {
    setObjectName(QStringLiteral("pagePopGuard"));
}

PagePopGuard* PagePopGuard::install(QWidget* page, Check check) {
    if (!page) return nullptr;
    remove(page);
    auto* guard = new PagePopGuard(page);
    guard->_check = std::move(check);
    return guard;
}

PagePopGuard* PagePopGuard::install(QWidget* page, AsyncCheck check) {
    if (!page) return nullptr;
    remove(page);
    auto* guard = new PagePopGuard(page);
    guard->_asyncCheck = std::move(check);
    return guard;
}

void PagePopGuard::remove(QWidget* page) {
    if (PagePopGuard* guard = of(page)) delete guard;
}

PagePopGuard* PagePopGuard::of(const QWidget* page) {
    if (!page) return nullptr;
    return page->findChild<PagePopGuard*>(QString(), Qt::FindDirectChildrenOnly);
}

QCoro::Task<bool> PagePopGuard::ask(QPointer<PagePopGuard> guard) {
    if (!guard) co_return true;
    bool allowed = false;
    try {
        if (guard->_asyncCheck) {
            // Copied: the guard may be replaced or deleted while the answer is awaited.
            const AsyncCheck check = guard->_asyncCheck;
            allowed = co_await check();
        } else if (guard->_check) {
            allowed = guard->_check();
        } else {
            allowed = true;
        }
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("page close check"), e);
        allowed = false;
    }
    if (!allowed && guard) Q_EMIT guard->refused();
    co_return allowed;
}

QCoro::Task<bool> PagePopGuard::mayClose(QWidget* page) {
    if (!page) co_return true;
    // A view inside the page may hold the back request for itself (the orbit leaves its
    // immersive mode): those are asked first, the page's own guard last.
    QList<QPointer<PagePopGuard>> guards;
    for (PagePopGuard* g : page->findChildren<PagePopGuard*>())
        if (g->parent() != page) guards.append(g);
    guards.append(of(page));
    for (const QPointer<PagePopGuard>& guard : std::as_const(guards)) {
        const bool allowed = co_await ask(guard);
        if (!allowed) co_return false;
    }
    co_return true;
}

} // namespace zelvora
