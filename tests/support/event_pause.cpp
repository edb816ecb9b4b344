#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <time.h>

// QTest::qWaitFor, inlined into every test, pauses 10 ms between its looks at the state it waits
// for: a wait whose answer takes a few turns of the event loop (a reply over a socket, a worker's
// result posted back) lost that pause at every turn. This program's own definition takes the calls
// of its code: on the application's thread the pause ends at the next event, which is what the
// wait can look at again; elsewhere it sleeps as Qt's does.
void QTest::qSleep(int ms) {
    if (ms <= 0) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QTimer bound;
        bound.setSingleShot(true);
        bound.setTimerType(Qt::PreciseTimer);
        bound.start(ms);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return;
    }
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&pause, &pause) != 0) {
    }
}
