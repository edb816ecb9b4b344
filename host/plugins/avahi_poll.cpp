/*
 * Bridges Avahi's C poll interface to Qt objects. Avahi receives a table of function pointers and
 * calls them to create, change and free watches and timeouts. Each watch owns a read and a write
 * notifier, and each timeout owns one timer; their signals lead back into the callback Avahi
 * registered, with its userdata. Callbacks may free the very object that fired, so the Qt objects
 * are released through deleteLater while the plain struct goes at once.
 */
#include "plugins/avahi_poll.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <sys/time.h>

struct AvahiWatch {
    int fd = -1;
    AvahiWatchEvent wanted = AvahiWatchEvent(0);
    // The event most recently delivered, kept apart from `wanted` because Avahi can ask for it
    // during the callback.
    AvahiWatchEvent last = AvahiWatchEvent(0);
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;
};

struct AvahiTimeout {
    QTimer* timer = nullptr;
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;
};

namespace zelvora::host {

namespace {

void fire(AvahiWatch* w, AvahiWatchEvent event) {
    // Stored before the call, so that watchGetEvents() answers with this event from inside the
    // callback.
    w->last = event;
    w->callback(w, w->fd, event, w->userdata);
    // The callback may have freed the watch; it must not be touched afterwards.
}

void applyEvents(AvahiWatch* w) {
    w->readNotifier->setEnabled(w->wanted & AVAHI_WATCH_IN);
    w->writeNotifier->setEnabled(w->wanted & AVAHI_WATCH_OUT);
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent event, AvahiWatchCallback callback, void* userdata) {
    auto* w = new AvahiWatch;
    w->fd = fd;
    w->wanted = event;
    w->callback = callback;
    w->userdata = userdata;
    // A notifier starts out enabled; applyEvents() below switches off the direction Avahi did not
    // ask for.
    w->readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    w->writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write);
    QObject::connect(w->readNotifier, &QSocketNotifier::activated, [w] { fire(w, AVAHI_WATCH_IN); });
    QObject::connect(w->writeNotifier, &QSocketNotifier::activated, [w] { fire(w, AVAHI_WATCH_OUT); });
    applyEvents(w);
    return w;
}

void watchUpdate(AvahiWatch* w, AvahiWatchEvent event) {
    w->wanted = event;
    applyEvents(w);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* w) {
    return w->last;
}

void watchFree(AvahiWatch* w) {
    // Freed from inside its own callback too: the notifiers go on the next turn of the loop.
    w->readNotifier->setEnabled(false);
    w->writeNotifier->setEnabled(false);
    w->readNotifier->deleteLater();
    w->writeNotifier->deleteLater();
    delete w;
}

int msUntil(const struct timeval* tv) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    // From 1.9 s to a deadline of 2.1 s this is 1000 + (-800000 / 1000) = 200 ms. A past deadline
    // gives 0, so the timer fires on the next turn of the loop, and the cap of one day keeps the
    // result within int.
    const long long ms = (long long)(tv->tv_sec - now.tv_sec) * 1000 + (tv->tv_usec - now.tv_usec) / 1000;
    return ms < 0 ? 0 : int(std::min<long long>(ms, 24LL * 3600 * 1000));
}

void timeoutUpdate(AvahiTimeout* t, const struct timeval* tv) {
    t->timer->stop();
    // A null time leaves the timeout allocated but disarmed until a later update gives it a
    // deadline.
    if (tv) t->timer->start(msUntil(tv));
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback, void* userdata) {
    auto* t = new AvahiTimeout;
    t->callback = callback;
    t->userdata = userdata;
    t->timer = new QTimer;
    t->timer->setSingleShot(true);
    QObject::connect(t->timer, &QTimer::timeout, [t] { t->callback(t, t->userdata); });
    timeoutUpdate(t, tv);
    return t;
}

void timeoutFree(AvahiTimeout* t) {
    t->timer->stop();
    t->timer->deleteLater();
    delete t;
}

} // namespace

const AvahiPoll* qtAvahiPoll() {
    static const AvahiPoll poll{nullptr, watchNew, watchUpdate, watchGetEvents, watchFree,
                                timeoutNew, timeoutUpdate, timeoutFree};
    return &poll;
}

} // namespace zelvora::host
