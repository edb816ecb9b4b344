#include "services/shell/startup_trace.h"

#include "util/debug_log.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>
#include <array>

namespace zelvora::startupTrace {

namespace {

struct Mark {
    const char* step;
    qint64 ns;
};

// Enough for every step the start-up marks; later ones are dropped rather than grown into.
constexpr int kMaxMarks = 32;

struct Trace {
    QElapsedTimer clock;
    qint64 epochMs = 0;
    std::array<Mark, kMaxMarks> marks{};
    int count = 0;
    bool logged = false;
};

Trace& trace() {
    static Trace t;
    return t;
}

} // namespace

void mark(const char* step) {
    Trace& t = trace();
    if (t.logged || t.count == kMaxMarks) return;
    if (t.count == 0) {
        t.clock.start();
        t.epochMs = QDateTime::currentMSecsSinceEpoch();
    }
    t.marks[size_t(t.count++)] = {step, t.clock.nsecsElapsed()};
}

QString line() {
    const Trace& t = trace();
    if (t.count == 0) return {};
    QStringList parts;
    for (int i = 0; i < t.count; ++i)
        parts << QStringLiteral("%1 +%2").arg(QString::fromLatin1(t.marks[size_t(i)].step))
                     .arg(double(t.marks[size_t(i)].ns) / 1e6, 0, 'f', 1);
    return QStringLiteral("steps since %1: ").arg(t.epochMs) + parts.join(QStringLiteral(", "));
}

void logOnce() {
    Trace& t = trace();
    if (t.logged || t.count == 0) return;
    debugLog("START", line());
    t.logged = true;
}

} // namespace zelvora::startupTrace
