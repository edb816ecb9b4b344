/*
 * Gives a test process a private HOME and finds the build, source and fixture folders.
 * Constructing a TempHome changes process-wide state, namely environment variables, Qt's test
 * mode, the preferences instance and the asset root, so it has to come before code that reads
 * them. Homes may nest, and g_current points at the innermost.
 */
#include "support/temp_home.h"

#include "platform/asset_bundle.h"
#include "platform/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <QFile>

namespace zelvora::test {

namespace {
TempHome* g_current = nullptr;
}

TempHome::TempHome() : _oldHome(qgetenv("HOME")) {
    qputenv("HOME", _dir.path().toUtf8());
    // QStandardPaths prefers these variables to HOME, so one left set would lead out of the
    // private folder.
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"}) qunsetenv(v);
    QStandardPaths::setTestModeEnabled(true);
    QDir(_dir.path()).mkpath(QStringLiteral("Documents"));
    Preferences::setInstance(nullptr);
    AssetBundle::setRootFolderForTests(QDir(buildDir()).filePath(QStringLiteral("data")));
    _outer = g_current;
    g_current = this;
}

// Of the environment only HOME is put back; the XDG variables stay unset. Nested homes must end in
// reverse order, as _outer is a plain pointer.
TempHome::~TempHome() {
    Preferences::setInstance(nullptr);
    qputenv("HOME", _oldHome);
    // A test's own home inside the process's one hands the process's back.
    if (g_current == this) g_current = _outer;
}

QString TempHome::documents() const { return QDir(_dir.path()).filePath(QStringLiteral("Documents")); }

// Null while no home is alive.
TempHome* TempHome::current() { return g_current; }

// Folders are not compiled in, so the compiler cache serves checkouts in any folder.
QString buildDir() {
    // Worked out once, on the first call, so later changes to the variable have no effect. Without
    // it, a program at /b/tests/prog gives /b.
    static const QString dir = [] {
        const QString env = qEnvironmentVariable("ZELVORA_BUILD_DIR");
        if (!env.isEmpty()) return env;
        return QDir::cleanPath(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath() + QStringLiteral("/../.."));
    }();
    return dir;
}

QString sourceDir() {
    static const QString dir = [] {
        const QString env = qEnvironmentVariable("ZELVORA_SOURCE_DIR");
        if (!env.isEmpty()) return env;
        // CMake records the source folder in its cache, which also serves a build folder outside
        // the source tree; the parent folder is the last resort.
        QFile cache(QDir(buildDir()).filePath(QStringLiteral("CMakeCache.txt")));
        if (cache.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&cache);
            const QString key = QStringLiteral("CMAKE_HOME_DIRECTORY:INTERNAL=");
            while (!in.atEnd()) {
                const QString line = in.readLine();
                if (line.startsWith(key)) return line.mid(key.size());
            }
        }
        return QDir::cleanPath(buildDir() + QStringLiteral("/.."));
    }();
    return dir;
}

QString fixturePath(const QString& relative) {
    return QDir(QDir(sourceDir()).filePath(QStringLiteral("tests/fixtures"))).filePath(relative);
}

QString screenshotFolder() {
    const QString dir = QDir(buildDir()).filePath(QStringLiteral("test-shots"));
    QDir().mkpath(dir);
    return dir;
}

} // namespace zelvora::test
