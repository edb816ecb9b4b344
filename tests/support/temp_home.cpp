#include "support/temp_home.h"

#include "platform/asset_bundle.h"
#include "platform/preferences.h"

#include <QDir>
#include <QStandardPaths>

namespace zelvora::test {

namespace {
TempHome* g_current = nullptr;
}

TempHome::TempHome() : _oldHome(qgetenv("HOME")) {
    qputenv("HOME", _dir.path().toUtf8());
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"}) qunsetenv(v);
    QStandardPaths::setTestModeEnabled(true);
    QDir(_dir.path()).mkpath(QStringLiteral("Documents"));
    Preferences::setInstance(nullptr);
    AssetBundle::setRootFolderForTests(QStringLiteral(ZELVORA_BUILD_DIR "/data"));
    _outer = g_current;
    g_current = this;
}

TempHome::~TempHome() {
    Preferences::setInstance(nullptr);
    qputenv("HOME", _oldHome);
    // A test's own home inside the process's one hands the process's back.
    if (g_current == this) g_current = _outer;
}

QString TempHome::documents() const { return QDir(_dir.path()).filePath(QStringLiteral("Documents")); }

TempHome* TempHome::current() { return g_current; }

QString fixturePath(const QString& relative) {
    return QDir(QStringLiteral(ZELVORA_SOURCE_DIR "/tests/fixtures")).filePath(relative);
}

QString screenshotFolder() {
    const QString dir = QStringLiteral(ZELVORA_BUILD_DIR "/test-shots");
    QDir().mkpath(dir);
    return dir;
}

} // namespace zelvora::test
