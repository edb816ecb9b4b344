#include "host_entry.h"

#include "app_entry.h"
#include "platform/native_plugin.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMainWindow>

namespace zelvora::host {

int runHost(int argc, char** argv) {
    QApplication app(argc, argv);
    QLibrary lib(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/libapp.so")));
    if (!lib.load()) return 1;
    auto createView = reinterpret_cast<ZelvoraCreateViewFn>(lib.resolve("zelvora_create_view"));
    if (!createView) return 1;
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Zelvora"));
    w.setCentralWidget(createView(0, nullptr));
    w.resize(1280, 860);
    w.show();
    return app.exec();
}

} // namespace zelvora::host
