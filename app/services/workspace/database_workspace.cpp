/*
 * Reads, salvages and writes the small workspace.json of a workspace folder and derives the paths
 * inside that folder. readSalvaged does the parsing and records the state of the file; read is the
 * strict form on top of it, which gives nothing for a damaged file. fromDirectory turns the result
 * into a value and fills gaps from the folder itself. Joined paths pass through
 * normalizeWorkspacePath, which works on the text alone: links are not resolved and letter case is
 * kept.
 */
#include "services/workspace/database_workspace.h"

#include "services/settings/l10n_service.h"
#include "util/iso_time.h"
#include "util/state_error.h"
#include "util/capped_read.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

namespace zelvora {

namespace {
// A metadata file holds three short texts; anything far larger is not one.
constexpr qint64 kMaxMetadataBytes = 1 << 20;
// The order decides which member is reported when several have the wrong type. setMember takes a
// name other than "id" and "title" for the time, so a new entry here needs its own branch there.
const char* const kMetadataMembers[] = {"id", "title", "createdAt"};

// Blank counts as absent, so a title of two spaces falls back to the folder's basename just as a
// missing one does.
std::optional<QString> nonBlank(const QString& text) {
    const QString v = text.trimmed();
    if (v.isEmpty()) return std::nullopt;
    return v;
}

void setMember(WorkspaceMetadata& m, const char* name, const std::optional<QString>& value) {
    if (!value) return;
    const QString member = QString::fromLatin1(name);
    if (member == QLatin1String("id")) {
        m.id = value;
    } else if (member == QLatin1String("title")) {
        m.title = value;
    } else {
        // A time that does not parse leaves createdAt absent rather than invalid, so the fallback
        // in fromDirectory still applies.
        const QDateTime t = parseIsoTime(*value);
        if (t.isValid()) m.createdAt = t;
    }
}

// The members written out whole before the point where a damaged file stops making sense: the
// file is written id first, so even a file cut short after it still names its workspace.
void salvageMembers(const QByteArray& bytes, WorkspaceMetadata& m) {
    // Each member is searched for on its own from the start of the text, at whatever depth it
    // stands, and the first match wins. From {"id": "a_1", "title": "My bo the id a_1 is recovered
    // and the title is not, since its closing quote is missing.
    for (const char* name : kMetadataMembers) {
        // The value runs over plain characters and backslash pairs, so an escaped quote inside a
        // title does not end it.
        const QByteArray pattern = QByteArray("\"") + name + "\"\\s*:\\s*\"((?:[^\"\\\\\\x00-\\x1f]|\\\\.)*)\"";
        const QRegularExpression re(QString::fromLatin1(pattern));
        const auto match = re.match(QString::fromUtf8(bytes));
        if (!match.hasMatch()) continue;
        // The captured text is a JSON string body: its escapes are decoded as JSON does.
        const std::string quoted = "\"" + match.captured(1).toStdString() + "\"";
        // With exceptions turned off, a bad escape such as \q, which the pattern lets through,
        // gives a discarded value that is_string() then rejects.
        const nlohmann::json v = nlohmann::json::parse(quoted, nullptr, false);
        if (v.is_string()) setMember(m, name, nonBlank(QString::fromStdString(v.get<std::string>())));
    }
}
} // namespace

WorkspaceMetadataReading WorkspaceMetadata::readSalvaged(const QString& workspaceFolder) {
    WorkspaceMetadataReading r;
    const QString file = joinWorkspacePath(workspaceFolder, QStringLiteral("workspace.json"));
    if (!QFileInfo(file).isFile()) return r;
    // Set before the file is opened, so one that exists but cannot be opened counts as damaged and
    // not as missing. The early returns below rely on it.
    r.state = WorkspaceMetadataReading::State::damaged;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return r;
    // Bounded: an oversized file is salvaged from its start, as a truncated one is.
    QByteArray bytes = readCapped(f, kMaxMetadataBytes);
    // A file of exactly 1048576 bytes is still parsed whole. One byte more leads to salvage, and
    // the state stays damaged even when all three members are found.
    if (bytes.size() > kMaxMetadataBytes) {
        bytes.truncate(kMaxMetadataBytes);
        salvageMembers(bytes, r.metadata);
        return r;
    }
    const nlohmann::json j =
        nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        salvageMembers(bytes, r.metadata);
        return r;
    }
    r.state = WorkspaceMetadataReading::State::whole;
    for (const char* name : kMetadataMembers) {
        const auto it = j.find(name);
        if (it == j.end() || it->is_null()) continue;
        if (!it->is_string()) {
            // The loop goes on after a wrong type, so the good members are still read: {"id": 7,
            // "title": "A"} gives the title A, a damaged state and "id" as the wrong member.
            if (!r.wrongType) r.wrongMember = QString::fromLatin1(name);
            r.wrongType = true;
            r.state = WorkspaceMetadataReading::State::damaged;
            continue;
        }
        setMember(r.metadata, name, nonBlank(QString::fromStdString(it->get<std::string>())));
    }
    return r;
}

void WorkspaceMetadataReading::refuseWrongType(const QString& workspaceFolder) const {
    if (!wrongType) return;
    const QString file = joinWorkspacePath(workspaceFolder, QStringLiteral("workspace.json"));
    throw StateError(L10nService::instance().t(QStringLiteral("svcWorkspaceMetaBadType"),
                                               {{QStringLiteral("name"), wrongMember}, {QStringLiteral("path"), file}}));
}

std::optional<WorkspaceMetadata> WorkspaceMetadata::read(const QString& workspaceFolder) {
    const WorkspaceMetadataReading r = readSalvaged(workspaceFolder);
    // Comes before the state check, because a wrong type also marks the reading damaged and would
    // otherwise end as a silent nullopt.
    r.refuseWrongType(workspaceFolder);
    if (r.state != WorkspaceMetadataReading::State::whole) return std::nullopt;
    return r.metadata;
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
    // Text that is not valid UTF-8 is replaced instead of making dump() throw, and letters outside
    // ASCII are written as they are.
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
    // Stops at one character so that "/" survives the loop. "/a/b/" gives "b", while the root "/"
    // gives an empty name.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

QString joinWorkspacePath(const QString& base, const QString& child) {
    // An absolute child replaces the base, and ".." segments are collapsed, so the result can lie
    // outside the base.
    return normalizeWorkspacePath(
        QDir(QDir::fromNativeSeparators(base)).filePath(QDir::fromNativeSeparators(child)));
}

QString formatWorkspaceTime(const QDateTime& t) {
    // A time read with an offset is a UTC instant, as the time value it came from was.
    const QDateTime v = t.timeSpec() == Qt::LocalTime ? t : t.toUTC();
    return isoTime(v, 3);
}

} // namespace zelvora
