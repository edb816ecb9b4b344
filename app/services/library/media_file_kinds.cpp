#include "services/library/media_file_kinds.h"

#include "platform/standard_folders.h"
#include "services/settings/l10n_service.h"
#include "util/json_text.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <algorithm>
#include <QStringList>

namespace zelvora {

namespace {

// Longest file or folder name the common file systems take.
constexpr qsizetype maxPartLength = 255;

bool safePart(const QString& part) {
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") &&
           !part.contains(QLatin1Char('/')) && !part.contains(QLatin1Char('\\')) &&
           !part.contains(QChar(0)) && part.size() <= maxPartLength;
}

bool hasPathNames(const QString& kind) {
    return kind == QLatin1String("docs") || kind == QLatin1String("pilgrim");
}

struct MediaState {
    std::optional<QString> documents;
    MediaArrivals arrivals;
    std::shared_ptr<MissingFileQueue> store;
};

MediaState& state() {
    static MediaState s;
    return s;
}

bool inHiddenFolder(const QString& absolutePath) {
    const QStringList parts = QDir::fromNativeSeparators(QFileInfo(absolutePath).absolutePath()).split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.startsWith(QLatin1Char('.')) && part != QLatin1String(".") && part != QLatin1String("..")) return true;
    return false;
}

} // namespace

void MediaArrivals::bump() {
    ++_value;
    Q_EMIT changed(_value);
}

bool MediaSync::handles(const QString& kind) {
    return !folderName(kind).isEmpty();
}

QString MediaSync::folderName(const QString& kind) {
    if (kind == QLatin1String("pil")) return QStringLiteral("pilgrimage");
    if (kind == QLatin1String("rsm")) return QStringLiteral("research");
    if (kind == QLatin1String("docs")) return QStringLiteral("Documents");
    if (kind == QLatin1String("pilgrim")) return QStringLiteral("Pilgrim");
    return {};
}

QString MediaSync::docsDir() {
    MediaState& s = state();
    if (!s.documents) s.documents = QDir::toNativeSeparators(QDir::cleanPath(StandardFolders::documents()));
    return *s.documents;
}

std::optional<QString> MediaSync::dirFor(const QString& kind) {
    const QString name = folderName(kind);
    if (name.isEmpty()) return std::nullopt;
    const QString folder = docsDir() + QDir::separator() + name;
    if (!QDir().mkpath(folder))
        throw StateError(L10nService::instance().tr(QStringLiteral("media_folder_failed")) +
                         QStringLiteral(": ") + folder);
    return folder;
}

std::optional<QString> MediaSync::pathIn(const QString& folder, const QString& kind, const QString& name) {
    const QStringList parts = hasPathNames(kind) ? name.split(QLatin1Char('|')) : QStringList{name};
    for (const QString& part : parts)
        if (!safePart(part)) return std::nullopt;
    return folder + QDir::separator() + parts.join(QDir::separator());
}

std::optional<QString> MediaSync::nameOfRel(const QString& relativePath) {
    QString path = relativePath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return std::nullopt;
    for (const QString& part : parts)
        if (part.contains(QLatin1Char('|')) || part == QLatin1String(".") || part == QLatin1String(".."))
            return std::nullopt;
    return parts.join(QLatin1Char('|'));
}

bool MediaSync::want(const QString& kind, const QString& name) {
    if (name.isEmpty()) return false;
    const std::optional<QString> folder = dirFor(kind);
    if (!folder) return false;
    const std::optional<QString> path = pathIn(*folder, kind, name);
    if (!path || QFileInfo::exists(*path)) return false;
    const std::shared_ptr<MissingFileQueue> queue = store();
    if (!queue) return false;
    queue->addMissingFile(kind, name);
    return true;
}

int MediaSync::wantRs(const QStringList& references) {
    int queued = 0;
    for (const QString& ref : references) {
        if (_rsLocal(ref)) continue;
        const std::optional<QString> name = rsName(ref);
        if (name && want(QStringLiteral("rsm"), *name)) ++queued;
    }
    return queued;
}

void MediaSync::offerRs(const QStringList& references) {
    const std::optional<QString> folder = dirFor(QStringLiteral("rsm"));
    if (!folder) return;
    static const QMimeDatabase mimes;
    for (const QString& ref : references) {
        const std::optional<QString> name = rsName(ref);
        if (!name) continue;
        const QString target = *folder + QDir::separator() + *name;
        if (QFileInfo::exists(target)) continue;
        const std::optional<QString> local = _rsLocal(ref);
        if (!local) continue;
        const QFileInfo from(*local);
        if (from.canonicalFilePath() == QFileInfo(target).canonicalFilePath() || !from.isFile()) continue;
        // A reference may name any file: only media leave, and nothing from hidden folders.
        if (inHiddenFolder(from.absoluteFilePath())) continue;
        const QString mime = mimes.mimeTypeForFile(from.absoluteFilePath(), QMimeDatabase::MatchContent).name();
        if (!mime.startsWith(QLatin1String("image/")) && !mime.startsWith(QLatin1String("video/"))) continue;
        QFile::copy(from.absoluteFilePath(), target);
    }
}

QStringList MediaSync::rsRefsOf(const nlohmann::ordered_json& item) {
    QStringList out;
    if (!item.is_object()) return out;
    for (const char* list : {"images", "videos"}) {
        const auto it = item.find(list);
        if (it == item.end() || !it->is_array()) continue;
        for (const auto& e : *it) out << JsonText::of(e);
    }
    return out;
}

std::optional<QString> MediaSync::rsName(const QString& reference) {
    const QString ref = reference.trimmed();
    static const QRegularExpression web(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
    if (ref.isEmpty() || ref.startsWith(QLatin1String("rdb:")) || ref.startsWith(QLatin1String("assets/")) ||
        web.match(ref).hasMatch())
        return std::nullopt;
    const qsizetype cut = std::max(ref.lastIndexOf(QLatin1Char('/')), ref.lastIndexOf(QLatin1Char('\\')));
    QString last = ref.mid(cut + 1);
    if (last.isEmpty()) return std::nullopt;
    if (ref.startsWith(QLatin1String("research/"))) return last;
    quint32 hash = 2166136261u;
    for (const QChar c : ref) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    last.replace(QLatin1Char('|'), QLatin1Char('_')).replace(QChar(0), QLatin1Char('_'));
    return QStringLiteral("x%1_").arg(hash, 8, 16, QLatin1Char('0')) + last;
}

std::optional<QString> MediaSync::_rsLocal(const QString& reference) {
    const QString ref = reference.trimmed();
    if (ref.isEmpty()) return std::nullopt;
    if (QFileInfo(ref).isFile()) return ref;
    if (!ref.startsWith(QLatin1Char('/'))) {
        const QString inDocs = docsDir() + QDir::separator() + ref;
        if (QFileInfo(inDocs).isFile()) return inDocs;
    }
    return std::nullopt;
}

std::optional<QString> MediaSync::rsReceived(const QString& reference) {
    if (!state().documents) return std::nullopt;
    const std::optional<QString> name = rsName(reference);
    if (!name) return std::nullopt;
    const QString path = *state().documents + QDir::separator() + QStringLiteral("research") + QDir::separator() + *name;
    return QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt;
}

MediaArrivals& MediaSync::arrived() {
    return state().arrivals;
}

std::shared_ptr<MissingFileQueue> MediaSync::store() {
    return state().store;
}

void MediaSync::setStore(std::shared_ptr<MissingFileQueue> queue) {
    state().store = std::move(queue);
}

} // namespace zelvora
