/*
 * Counts the passes of named steps and ends the process with SIGKILL at the one chosen through the
 * environment. A pass first calls the test observer if one is set, then consults a plan that is
 * read from the environment once, at the first pass; the plan's mutex guards the counts and the
 * trace writes.
 */
#include "util/kill_point.h"

#include <QByteArray>
#include <QHash>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace zelvora {

namespace {

struct KillPlan {
    bool active = false;
    QByteArray target;
    int targetHit = 0;
    int traceFd = -1;
    std::mutex mutex;
    QHash<QByteArray, int> hits;

    KillPlan() {
        const QByteArray at = qgetenv("ZELVORA_KILL_AT");
        const qsizetype colon = at.lastIndexOf(':');
        // The last colon splits name from count, so a name may hold colons itself: "a:b:3" gives
        // the target "a:b" and hit 3.
        if (colon > 0) {
            bool ok = false;
            targetHit = at.mid(colon + 1).toInt(&ok);
            // A count that is not a positive number leaves the target empty, so only a trace can
            // then make the plan active.
            if (ok && targetHit > 0) target = at.left(colon);
        }
        const QByteArray trace = qgetenv("ZELVORA_KILL_TRACE");
        if (!trace.isEmpty()) traceFd = ::open(trace.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        active = !target.isEmpty() || traceFd >= 0;
    }
};

KillPlan& plan() {
    static KillPlan p;
    return p;
}

std::atomic<bool> observed{false};

std::function<void(const char*)>& observer() {
    static std::function<void(const char*)> f;
    return f;
}

} // namespace

void setKillPointObserverForTests(std::function<void(const char*)> f) {
    observer() = std::move(f);
    observed = bool(observer());
}

void killPoint(const char* name) {
    if (observed) observer()(name);
    KillPlan& p = plan();
    if (!p.active) return;
    std::lock_guard lock(p.mutex);
    const QByteArray key(name);
    const int hit = ++p.hits[key];
    if (p.traceFd >= 0) {
        // One unbuffered write per pass, so the trace is whole up to the moment of a kill.
        const QByteArray line = key + '\n';
        while (::write(p.traceFd, line.constData(), size_t(line.size())) < 0 && errno == EINTR) {
        }
    }
    if (hit == p.targetHit && key == p.target) ::raise(SIGKILL);
}

} // namespace zelvora
