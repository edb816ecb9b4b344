#include "services/workspace/tavir_scripture_store.h"

#include "platform/standard_folders.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <algorithm>

namespace zelvora {

namespace {
const QString kCrossReferences = QStringLiteral("Cross References");

// One plain path component: no separators, no "." or "..".
bool isSafeName(const QString& name) {
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}
} // namespace

TavirScriptureStore& TavirScriptureStore::instance() {
    static TavirScriptureStore s;
    return s;
}

TavirScriptureStore& tavirScriptureStore() {
    return TavirScriptureStore::instance();
}

// The library folder holds the user's own files: it is created when missing and never removed,
// not even by a one-time clean-up flag of earlier versions.
QString TavirScriptureStore::libraryFolder() const {
    const QString folder = QDir(StandardFolders::documents()).filePath(QStringLiteral("TavirScripture"));
    QDir().mkpath(folder);
    return folder;
}

QStringList TavirScriptureStore::listScriptures() {
    const QDir dir(QDir(libraryFolder()).filePath(kCrossReferences));
    if (!dir.exists()) return {};
    QStringList titles;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (fi.fileName().endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
            titles << fi.fileName().chopped(5);
    }
    std::sort(titles.begin(), titles.end());
    return titles;
}

std::optional<QJsonObject> TavirScriptureStore::loadScripture(const QString& category, const QString& title) {
    if (!isSafeName(category) || !isSafeName(title)) return std::nullopt;
    QFile f(QDir(QDir(libraryFolder()).filePath(category)).filePath(title + QStringLiteral(".json")));
    if (!f.exists()) return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        throw StateError(
            L10nService::instance().t(QStringLiteral("svcScriptureFileUnreadable"), {{"name", title}}));
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject())
        throw StateError(
            L10nService::instance().t(QStringLiteral("svcScriptureFileNotObject"), {{"name", title}}));
    return doc.object();
}

} // namespace zelvora
