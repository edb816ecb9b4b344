/*
 * Keeps pages in a stack above a home widget and gives whoever pushes one a task that completes
 * when that page leaves. `_entries` lists the pages above index 0 in stacking order, while
 * `_parked` keeps whole groups of them off the stack under a key. Pages closed here go through
 * `_close`, and a page deleted by other code comes in through `_onPageDestroyed`; both complete
 * the entry's result. Methods that change the stack update `_entries` and the shown widget first
 * and emit `topChanged` last, so listeners see the finished state.
 */
#include "ui/desk/desk_navigator.h"

#include "ui/common/gestures/page_pop_guard.h"
#include "ui/shell/closed_mark.h"

namespace zelvora {

DeskNavigator::DeskNavigator(QWidget* home, QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("deskNavigator"));
    addWidget(home);
}

// The connections go before the base class deletes the child pages, since a `destroyed` signal
// would otherwise call `_onPageDestroyed` on a navigator whose members are already gone.
DeskNavigator::~DeskNavigator() {
    // The pages die with this widget; whoever awaits them resumes on a later turn.
    std::vector<Entry> entries;
    entries.swap(_entries);
    for (auto& [key, kept] : _parked)
        entries.insert(entries.end(), kept.begin(), kept.end());
    _parked.clear();
    for (Entry& entry : entries) {
        disconnect(entry.destroyedConnection);
        entry.result->complete();
    }
}

// A null page or the home gets a result that is already complete, so awaiting it does not wait.
// Pushing a page already on the stack neither raises nor adds it again: both callers wait on the
// same result.
QCoro::Task<QVariant> DeskNavigator::push(QWidget* page) {
    if (!page || page == home()) {
        auto none = AwaitedResult::create();
        none->complete();
        return AwaitedResult::wait(none);
    }
    for (const Entry& entry : _entries)
        if (entry.page == page) return AwaitedResult::wait(entry.result);

    Entry entry;
    entry.key = page;
    entry.page = page;
    entry.result = AwaitedResult::create();
    entry.destroyedConnection = connect(page, &QObject::destroyed, this, &DeskNavigator::_onPageDestroyed);
    _entries.push_back(entry);
    addWidget(page);
    setCurrentWidget(page);
    Q_EMIT topChanged(page);
    // The local entry shares ownership of the result, so this holds even if a `topChanged` handler
    // has already popped the page.
    return AwaitedResult::wait(entry.result);
}

bool DeskNavigator::pop(const QVariant& result) {
    if (_entries.empty()) return false;
    Entry entry = _entries.back();
    _entries.pop_back();
    _close(entry, result);
    // `_close` has taken the widget out, so the last index is the page below. With the home and
    // two pages, count() falls from 3 to 2 and index 1 is shown.
    setCurrentIndex(count() - 1);
    Q_EMIT topChanged(currentWidget());
    return true;
}

// `result` is taken by value because the coroutine may suspend at the guard, after the caller's
// argument has gone. If another page is pushed over this one meanwhile, neither is closed.
QCoro::Task<bool> DeskNavigator::maybePop(QVariant result) {
    if (_entries.empty()) co_return false;
    QPointer<DeskNavigator> self = this;
    QPointer<QWidget> page = _entries.back().page;
    const bool allowed = co_await PagePopGuard::mayClose(page);
    // The answer may come after the page was closed some other way, or covered by another.
    if (!allowed || !self || !page || self->top() != page.data()) co_return false;
    co_return self->pop(result);
}

int DeskNavigator::popToFirst() {
    if (_entries.empty()) return 0;
    std::vector<Entry> entries;
    // Emptying `_entries` first makes depth() 0 before the first page closes; the local copy still
    // supplies the count returned.
    entries.swap(_entries);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        _close(*it, {});
    setCurrentIndex(0);
    Q_EMIT topChanged(currentWidget());
    return int(entries.size());
}

int DeskNavigator::park(const QString& key) {
    // This runs even when the stack turns out to be empty, so parking nothing still closes what
    // the key held.
    dropParked(key);
    if (_entries.empty()) return 0;
    std::vector<Entry> entries;
    entries.swap(_entries);
    for (const Entry& entry : entries) {
        if (QWidget* page = entry.page) {
            // Off the stack, still this widget's child: it keeps its state and goes with it.
            removeWidget(page);
            page->hide();
        }
    }
    const int kept = int(entries.size());
    // The `destroyed` connections stay in place, so a page deleted while parked still completes
    // its result.
    _parked[key] = std::move(entries);
    setCurrentIndex(0);
    Q_EMIT topChanged(currentWidget());
    return kept;
}

// The pages go above whatever is on the stack now: A and B put back over the home and X give home,
// X, A, B, with B shown. A key whose parked pages were all deleted still exists with an empty
// list, and then the answer is false.
bool DeskNavigator::unpark(const QString& key) {
    const auto found = _parked.find(key);
    if (found == _parked.end()) return false;
    std::vector<Entry> entries = std::move(found->second);
    _parked.erase(found);
    QWidget* top = nullptr;
    for (Entry& entry : entries) {
        if (!entry.page) continue;
        addWidget(entry.page);
        top = entry.page;
        _entries.push_back(std::move(entry));
    }
    if (!top) return false;
    setCurrentWidget(top);
    Q_EMIT topChanged(top);
    return true;
}

// No `topChanged` here, since parked pages are not on the stack.
void DeskNavigator::dropParked(const QString& key) {
    const auto found = _parked.find(key);
    if (found == _parked.end()) return;
    std::vector<Entry> entries = std::move(found->second);
    _parked.erase(found);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        _close(*it, {});
}

int DeskNavigator::parkedCount(const QString& key) const {
    const auto found = _parked.find(key);
    return found == _parked.end() ? 0 : int(found->second.size());
}

QStringList DeskNavigator::parkedKeys() const {
    QStringList keys;
    for (const auto& [key, kept] : _parked) keys << key;
    return keys;
}

bool DeskNavigator::holds(const QWidget* page) const {
    if (!page) return false;
    if (page == home()) return true;
    for (const Entry& entry : _entries)
        if (entry.page == page) return true;
    return false;
}

// Climbs from `inside` until a widget's parent is a navigator that holds it. A parked page is
// still a child but is not held, so the climb goes on past it.
DeskNavigator* DeskNavigator::of(const QWidget* inside) {
    for (const QWidget* w = inside; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<DeskNavigator*>(w->parentWidget()); nav && nav->holds(w)) return nav;
    return nullptr;
}

QWidget* DeskNavigator::pageOf(const QWidget* inside) {
    for (const QWidget* w = inside; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<DeskNavigator*>(w->parentWidget()); nav && nav->holds(w))
            return const_cast<QWidget*>(w);
    return nullptr;
}

void DeskNavigator::_close(Entry entry, const QVariant& result) {
    // Disconnecting first keeps the later deletion from reaching `_onPageDestroyed` for an entry
    // already dealt with.
    disconnect(entry.destroyedConnection);
    if (QWidget* page = entry.page) {
        markWidgetClosed(page);
        removeWidget(page);
        page->hide();
        page->deleteLater();
    }
    entry.result->complete(result);
}

void DeskNavigator::_onPageDestroyed(QObject* page) {
    for (auto& [key, kept] : _parked) {
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->key != page) continue;
            const auto result = it->result;
            kept.erase(it);
            result->complete();
            return;
        }
    }
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
        if (it->key != page) continue;
        const bool wasTop = std::next(it) == _entries.end();
        // The result is copied out because erasing destroys the entry, and `wasTop` is read before
        // that for the same reason. Losing a covered page leaves the top as it was, so nothing is
        // emitted.
        const auto result = it->result;
        _entries.erase(it);
        result->complete();
        if (wasTop) Q_EMIT topChanged(currentWidget());
        return;
    }
}

void DeskNavigatorKey::attach(DeskNavigator* navigator) {
    if (_navigator == navigator) return;
    _navigator = navigator;
    Q_EMIT navigatorChanged();
}

// Created on first use and never deleted, so it stays usable while other static objects are
// destroyed at exit.
DeskNavigatorKey& vqDeskNavKey() {
    static auto* key = new DeskNavigatorKey();
    return *key;
}

} // namespace zelvora
