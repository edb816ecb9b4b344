#include "services/library/media_file_kinds.h"

#include "platform/standard_folders.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QDir>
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
