// The floor of the start-up pairing: a bare Qt Widgets window with one line of text, the least a
// Qt program does before its window is mapped and painted.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Bare window"));
    window.setWindowTitle(QStringLiteral("BareWindow"));
    window.resize(1280, 860);
    window.show();
    return QApplication::exec();
}
