/*
 * Watches a widget for its first paint at which the readiness check passes, then ends the start-up
 * trace and releases the work that waited for it. The filter sets g_reported during that paint;
 * g_out follows from the event loop, in runPendingJobs. Jobs handed over before then wait in a
 * list, later ones are queued on the event loop directly.
 */
#include "ui/shell/first_content_probe.h"

#include "services/shell/startup_trace.h"

#include <QDateTime>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace zelvora {

namespace {

bool g_reported = false;
bool g_out = false;

QList<std::function<void()>>& pendingJobs() {
    static QList<std::function<void()>> jobs;
    return jobs;
}

void runPendingJobs() {
    // Set before the loop, so a job that calls afterFirstContent gets its own timer instead of
    // lengthening this pass.
    g_out = true;
    startupTrace::logOnce();
    qApp->setProperty(kFirstContentOutProperty, true);
    while (!pendingJobs().isEmpty()) pendingJobs().takeFirst()();
}

QByteArray firstContentLine(qint64 msSinceEpoch) {
    return QByteArrayLiteral("first content ") + QByteArray::number(msSinceEpoch) + '\n';
}

class FirstContentFilter : public QObject {
  public:
    FirstContentFilter(QWidget* content, std::function<bool()> ready)
        : QObject(content), _ready(std::move(ready)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || g_reported) return false;
        // The filter stays installed here, so the next paint asks again.
        if (_ready && !_ready()) return false;
        g_reported = true;
        startupTrace::mark("content");
        static const QByteArray wanted = qgetenv("ZELVORA_FIRST_CONTENT");
        if (!wanted.isNull()) {
            const QByteArray line = firstContentLine(QDateTime::currentMSecsSinceEpoch());
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fflush(stdout);
        }
        // "exit" ends the process once this frame is out, so that a profile of the start-up
        // stops where the start-up does.
        if (wanted == "exit") {
            QTimer::singleShot(0, qApp, [] {
                // _Exit skips destructors and exit handlers, so buffered output has to be flushed
                // by hand. The waiting jobs are not queued on this path.
                std::fflush(nullptr);
                std::_Exit(0);
            });
            return false;
        }
        // A filter runs before the widget handles the event, so the jobs are put off until this
        // paint is over.
        QTimer::singleShot(0, qApp, runPendingJobs);
        watched->removeEventFilter(this);
        deleteLater();
        return false;
    }

  private:
    std::function<bool()> _ready;
};

} // namespace

void reportFirstContent(QWidget* content, std::function<bool()> ready) {
    if (g_reported || !content) return;
    content->installEventFilter(new FirstContentFilter(content, std::move(ready)));
}

void afterFirstContent(std::function<void()> job) {
    if (!job) return;
    if (g_out) {
        QTimer::singleShot(0, qApp, std::move(job));
        return;
    }
    pendingJobs().append(std::move(job));
}

bool firstContentIsOut() {
    return g_out;
}

void forgetFirstContentForTests() {
    g_reported = false;
    g_out = false;
    pendingJobs().clear();
    qApp->setProperty(kFirstContentOutProperty, QVariant());
}

} // namespace zelvora
