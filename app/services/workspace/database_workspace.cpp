#include "services/workspace/database_workspace.h"

#include "services/settings/l10n_service.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

namespace zelvora {

namespace {
// A metadata file holds three short texts; anything far larger is not one.
constexpr qint64 kMaxMetadataBytes = 1 << 20;

std::optional<QString> member(const nlohmann::json& obj, const char* name, const QString& file) {
    const auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) {
        const QVariantMap where{{QStringLiteral("name"), QString::fromLatin1(name)},
                                {QStringLiteral("path"), file}};
        throw StateError(L10nService::instance().t(QStringLiteral("svcWorkspaceMetaBadType"), where));
    }
    const QString v = QString::fromStdString(it->get<std::string>()).trimmed();
    if (v.isEmpty()) return std::nullopt;
    return v;
}
} // namespace

std::optional<WorkspaceMetadata> WorkspaceMetadata::read(const QString& workspaceFolder) {
    const QString file = joinWorkspacePath(workspaceFolder, QStringLiteral("workspace.json"));
    QFile f(file);
    if (!QFileInfo(file).isFile() || f.size() > kMaxMetadataBytes || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.read(kMaxMetadataBytes + 1);
    if (bytes.size() > kMaxMetadataBytes) return std::nullopt;
    const nlohmann::json j =
        nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    WorkspaceMetadata m;
    m.id = member(j, "id", file);
    m.title = member(j, "title", file);
    if (const auto created = member(j, "createdAt", file)) {
        const QDateTime t = parseIsoTime(*created);
        if (t.isValid()) m.createdAt = t;
    }
    return m;
}

DatabaseWorkspace::DatabaseWorkspace(QString id, QString title, QString rootPath, QDateTime createdAt)
    : _id(std::move(id)), _title(std::move(title)), _rootPath(std::move(rootPath)),
      _createdAt(std::move(createdAt)) {}

DatabaseWorkspace DatabaseWorkspace::fromDirectory(const QString& folder,
                                                   const std::optional<WorkspaceMetadata>& metadata) {
    const QString root = normalizeWorkspacePath(folder);
    const QString base = pathBasename(root);
    const WorkspaceMetadata m = metadata.value_or(WorkspaceMetadata{});
    return DatabaseWorkspace(m.id.value_or(base), m.title.value_or(base), root,
                             m.createdAt.value_or(QDateTime::currentDateTime()));
}

QString DatabaseWorkspace::metadataPath() const {
    return joinWorkspacePath(_rootPath, QStringLiteral("workspace.json"));
}
QString DatabaseWorkspace::databaseFolderPath() const {
    return joinWorkspacePath(_rootPath, QStringLiteral("db"));
}
QString DatabaseWorkspace::databaseFilePath() const {
    return joinWorkspacePath(databaseFolderPath(), QStringLiteral("tavir_scripture.sqlite"));
}
QString DatabaseWorkspace::sourcesFolderPath() const {
    return joinWorkspacePath(_rootPath, QStringLiteral("sources"));
}
QString DatabaseWorkspace::pdfsFolderPath() const {
    return joinWorkspacePath(_rootPath, QStringLiteral("pdfs"));
}

QByteArray DatabaseWorkspace::metadataJson() const {
    nlohmann::ordered_json j;
    j["id"] = _id.toStdString();
    j["title"] = _title.toStdString();
    j["createdAt"] = formatWorkspaceTime(_createdAt).toStdString();
    const std::string text = j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray::fromStdString(text);
}

QString normalizeWorkspacePath(const QString& path) {
    const QString unified = QDir::fromNativeSeparators(path);
    const QString absolute =
        QDir::isAbsolutePath(unified) ? unified : QDir::current().absoluteFilePath(unified);
    return QDir::toNativeSeparators(QDir::cleanPath(absolute));
}

QString pathBasename(const QString& path) {
    QString p = QDir::fromNativeSeparators(path);
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

QString joinWorkspacePath(const QString& base, const QString& child) {
    return normalizeWorkspacePath(
        QDir(QDir::fromNativeSeparators(base)).filePath(QDir::fromNativeSeparators(child)));
}

QString formatWorkspaceTime(const QDateTime& t) {
    // A time read with an offset is a UTC instant, as the time value it came from was.
    const QDateTime v = t.timeSpec() == Qt::LocalTime ? t : t.toUTC();
    return isoTime(v, 3);
}

} // namespace zelvora
