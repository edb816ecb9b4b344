#include "launch_marks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>

namespace zelvora::host::launchMarks {

namespace {

struct Mark {
    const char* step;
    double msSinceEpoch;
};

constexpr int kMaxMarks = 32;

// Workers mark too: each mark takes its own slot.
struct Marks {
    std::array<Mark, kMaxMarks> marks{};
    std::atomic<int> taken{0};
    std::atomic<int> count{0};
    bool printed = false;
};

Marks& marks() {
    static Marks m;
    return m;
}

// Read once: a start that is not asked for its marks keeps none and watches no window.
bool wanted() {
    static const bool set = !qEnvironmentVariableIsEmpty("ZELVORA_LAUNCH_MARKS");
    return set;
}

// The launch script stamps its start from the same clock.
double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// On the application object, so that it sees the window's first exposure whenever its platform
// window is made.
class ExposureWatch : public QObject {
  public:
    explicit ExposureWatch(const char* step) : QObject(qApp), _step(step) { qApp->installEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose || !watched->isWindowType()) return false;
        if (!static_cast<QWindow*>(watched)->isExposed()) return false;
        mark(_step);
        qApp->removeEventFilter(this);
        deleteLater();
        return false;
    }

  private:
    const char* _step;
};

} // namespace

void mark(const char* step) {
    if (!wanted()) return;
    Marks& m = marks();
    const int slot = m.taken.fetch_add(1);
    if (slot >= kMaxMarks) return;
    m.marks[size_t(slot)] = {step, nowMs()};
    m.count.fetch_add(1, std::memory_order_release);
}

void markFirstExposure(const char* step) {
    if (wanted() && qApp) new ExposureWatch(step);
}

QByteArray line() {
    const Marks& m = marks();
    // Only the slots whose marks are written.
    const int count = std::min(m.count.load(std::memory_order_acquire), m.taken.load());
    if (count == 0) return {};
    QByteArray out = QByteArrayLiteral("launch marks:");
    for (int i = 0; i < count; ++i) {
        out += (i ? ", " : " ") + QByteArray(m.marks[size_t(i)].step) + ' ' +
               QByteArray::number(m.marks[size_t(i)].msSinceEpoch, 'f', 1);
    }
    return out;
}

void printOnce() {
    Marks& m = marks();
    if (m.printed || !wanted()) return;
    m.printed = true;
    const QByteArray text = line() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

} // namespace zelvora::host::launchMarks
