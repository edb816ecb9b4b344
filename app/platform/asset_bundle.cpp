/*
 * Resolves asset paths against a root folder and reads the files from disk. The load functions all
 * go through tryLoadBytes(), which reports failure as an empty optional; loadBytes() turns that
 * into an exception. The root comes from the test override if set, otherwise from the location of
 * the loaded library.
 */
#include "platform/asset_bundle.h"

#include "util/state_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace zelvora {

namespace {
QString& overrideRoot() {
    static QString root;
    return root;
}

// Asks the dynamic linker which binary contains rootFolder() and takes that file's folder; the
// data folder beside the executable is the fallback.
QString libraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&AssetBundle::rootFolder), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data");
}

// Also refuses names with two adjacent dots, such as "assets/a..b".
bool safeAssetPath(const QString& path) {
    return path.startsWith(QLatin1String("assets/")) && !path.contains(QLatin1String("..")) &&
           !path.contains(QLatin1Char('\\'));
}
} // namespace

QString AssetBundle::rootFolder() {
    // Checked on every call, ahead of the cached folder, so an override can be set or cleared at
    // any time.
    if (!overrideRoot().isEmpty()) return overrideRoot();
    static const QString root = libraryFolder();
    return root;
}

void AssetBundle::setRootFolderForTests(const QString& folder) { overrideRoot() = folder; }

std::optional<QByteArray> AssetBundle::tryLoadBytes(const QString& path) {
    if (!safeAssetPath(path)) return std::nullopt;
    QFile f(QDir(rootFolder()).filePath(path));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

QByteArray AssetBundle::loadBytes(const QString& path) {
    auto b = tryLoadBytes(path);
    if (!b) throw StateError(QStringLiteral("asset not found: ") + path);
    return *b;
}

QString AssetBundle::loadText(const QString& path) { return QString::fromUtf8(loadBytes(path)); }

QStringList AssetBundle::manifest() {
    QFile f(QDir(rootFolder()).filePath(QStringLiteral("assets/AssetManifest.txt")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // Trimming also drops the carriage return of Windows line endings.
        const QString s = QString::fromUtf8(line).trimmed();
        if (!s.isEmpty()) out << s;
    }
    out.sort();
    return out;
}

} // namespace zelvora
