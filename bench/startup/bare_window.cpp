// The floor of the start-up pairing: a bare Qt Widgets window with one line of text, the least a
// Qt program does before its window is mapped and painted. With ZELVORA_FIRST_CONTENT set it
// prints the same "first content" line as the program at its first paint ("exit": and ends).
// With ZELVORA_LAUNCH_MARKS set it also writes the program's launch marks of the same steps
// (main, the application object, the window shown, its first exposure, the first paint) to
// standard error, so that the two timelines can be laid side by side; unset, it keeps none.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <ctime>

namespace {

bool marksWanted() {
    static const bool set = !qEnvironmentVariableIsEmpty("ZELVORA_LAUNCH_MARKS");
    return set;
}

QByteArray& marks() {
    static QByteArray line = QByteArrayLiteral("launch marks:");
    return line;
}

void mark(const char* step) {
    if (!marksWanted()) return;
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    const double ms = double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    QByteArray& line = marks();
    line += (line.endsWith(':') ? " " : ", ") + QByteArray(step) + ' ' + QByteArray::number(ms, 'f', 1);
}

class ExposureWatch : public QObject {
  public:
    ExposureWatch() : QObject(qApp) { qApp->installEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isExposed()) {
            mark("exposed");
            qApp->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

class BareWindow : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent* e) override {
        static const QByteArray wanted = qgetenv("ZELVORA_FIRST_CONTENT");
        if (!wanted.isNull() && !_reported) {
            _reported = true;
            std::printf("first content %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stdout);
            if (marksWanted()) {
                mark("first content");
                std::fprintf(stderr, "%s\n", marks().constData());
                std::fflush(stderr);
            }
            if (wanted == "exit") QTimer::singleShot(0, [] { std::_Exit(0); });
        }
        QLabel::paintEvent(e);
    }

  private:
    bool _reported = false;
};

} // namespace

int main(int argc, char** argv) {
    mark("main");
    QApplication app(argc, argv);
    mark("application");
    if (marksWanted()) new ExposureWatch;
    BareWindow window(QStringLiteral("Bare window"));
    window.setWindowTitle(QStringLiteral("BareWindow"));
    window.resize(1280, 860);
    window.show();
    mark("shown");
    return QApplication::exec();
}
