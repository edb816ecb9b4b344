// The floor of the start-up pairing: a bare Qt Widgets window with one line of text, the least a
// Qt program does before its window is mapped and painted. With ZELVORA_FIRST_CONTENT set it
// prints the same "first content" line as the program at its first paint ("exit": and ends).
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QTimer>
#include <cstdio>

namespace {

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
            if (wanted == "exit") QTimer::singleShot(0, [] { std::_Exit(0); });
        }
        QLabel::paintEvent(e);
    }

  private:
    bool _reported = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BareWindow window(QStringLiteral("Bare window"));
    window.setWindowTitle(QStringLiteral("BareWindow"));
    window.resize(1280, 860);
    window.show();
    return QApplication::exec();
}
