/*
 * Takes the settings of a backup into this device's preferences one key at a time, holding back
 * those that belong to a single device or decide where requests go. Each JSON value is first
 * turned into a typed value, its texts re-pointed from the old documents folder, and then meets
 * the endpoint, type, network address and folder tests in that order. A refused key goes on the
 * skipped list and the loop carries on with the next one. Writes are flushed once, after the last
 * key.
 */
#include "services/backup/restore_prefs.h"

#include "platform/preferences.h"
#include "services/ai/ai_provider_settings.h"
#include "services/workspace/database_workspace_service.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstdint>

namespace zelvora {

namespace {

constexpr qsizetype kMaxRestoredKey = 256;

// A path of the device that made the backup, re-pointed below this device's documents folder.
QString repointed(const QString& value, const QString& fromDocs, const QString& docs) {
    // With fromDocs "/old/Docs" and docs "/new/Docs", "/old/Docs/db/a" becomes "/new/Docs/db/a",
    // while "/old/Docs2/a" stays as it is because a "2" and no separator follows the prefix. Both
    // kinds of separator count, since the backup may come from another system.
    if (fromDocs.isEmpty()) return value;
    if (value == fromDocs) return docs;
    if (value.size() <= fromDocs.size() || !value.startsWith(fromDocs)) return value;
    const QChar sep = value.at(fromDocs.size());
    if (sep != QLatin1Char('/') && sep != QLatin1Char('\\')) return value;
    QString rest = value.mid(fromDocs.size() + 1);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return rest.isEmpty() ? docs : QDir(docs).filePath(rest);
}

// The path with every link on its way resolved, as far as it exists.
QString resolvedPath(const QString& path) {
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QString rest;
    // canonicalFilePath is empty for a path that does not exist, so the loop climbs to the nearest
    // existing ancestor and collects the missing tail: with only /home/u present, /home/u/a/b
    // leaves "a/b" in rest.
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        // A root is its own parent; without this exit a missing drive would keep the loop running
        // forever.
        if (parent == existing) return QDir::cleanPath(path);
        rest = QFileInfo(existing).fileName() + (rest.isEmpty() ? QString() : QLatin1Char('/') + rest);
        existing = parent;
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return rest.isEmpty() ? canonical : QDir(canonical).filePath(rest);
}

bool within(const QString& path, const QString& root, bool orEqual) {
    if (root.isEmpty()) return false;
    if (path == root) return orEqual;
    // The added slash keeps /home/anna from counting as inside /home/ann; a root such as "/"
    // already ends in one.
    return path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// A value that names a place on the network ("https://…", "wss://…").
bool networkAddress(const QString& value) {
    static const QRegularExpression address(QStringLiteral("^\\s*[A-Za-z][A-Za-z0-9+.-]*://"));
    return address.match(value).hasMatch();
}

bool safeKey(const QString& key) {
    if (key.isEmpty() || key.size() > kMaxRestoredKey) return false;
    return std::none_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

} // namespace

bool RestorePrefs::deviceOnly(const QString& key) {
    static const QSet<QString> keys{
        QStringLiteral("sync_device_id"), QStringLiteral("sync_device_name"), QStringLiteral("devbak_slots"),
        // Notes of this device's own work under way: each names what its next start removes.
        QStringLiteral("devbak_pending_tmp"), DatabaseWorkspaceService::unfinishedFolderKey,
        QStringLiteral("pkg_unfinished_import")};
    return keys.contains(key) || AiProviderSettings::isCredentialKey(key);
}

bool RestorePrefs::endpoint(const QString& key) {
    static const QSet<QString> keys{
        QStringLiteral("deepSeekApiUrl"),   QStringLiteral("secondaryApiUrl"),    QStringLiteral("rev_anthropic_url"),
        QStringLiteral("opt_cloud_endpoint"), QStringLiteral("libfeed_site"),     QStringLiteral("mail_ispdb_base"),
        QStringLiteral("mail_doh_primary"), QStringLiteral("mail_doh_secondary"), QStringLiteral("mapTileBaseV1"),
        QStringLiteral("geocoderBaseV1"),   QStringLiteral("mapSiteBaseV1")};
    return keys.contains(key) || key.startsWith(QLatin1String("wqm_lookup_host_"));
}

bool RestorePrefs::insideUserFolders(const QString& path, const QString& docs, bool strict) {
    // Refused before resolving, since absolutePath would complete a relative path from the working
    // directory.
    if (path.trimmed().isEmpty() || !QDir::isAbsolutePath(path)) return false;
    const QString p = resolvedPath(path);
    // The roots are resolved as well, or a resolved path would not match a root reached through a
    // link. The documents folder itself passes even when strict is set.
    return within(p, resolvedPath(QDir::homePath()), !strict) || within(p, resolvedPath(docs), true);
}

RestorePrefs::Outcome RestorePrefs::apply(const JsonReader::Json& values, const QString& fromDocs, const QString& docs,
                                          Preferences& prefs) {
    Outcome out;
    const auto skip = [&out](const QString& key) { out.skipped << key; };
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (!safeKey(key) || deviceOnly(key)) {
            skip(key);
            continue;
        }
        const JsonReader::Json& v = it.value();
        Preferences::Type type = Preferences::Type::None;
        QVariant value;
        if (v.is_string()) {
            type = Preferences::Type::String;
            value = repointed(QString::fromStdString(v.get<std::string>()), fromDocs, docs);
        } else if (v.is_boolean()) {
            type = Preferences::Type::Bool;
            value = v.get<bool>();
        } else if (v.is_number_integer()) {
            type = Preferences::Type::Int;
            // is_number_integer also holds for unsigned numbers, which may exceed qint64:
            // 9223372036854775808 is held to 9223372036854775807 instead of turning negative.
            value = v.is_number_unsigned() ? qint64(std::min<std::uint64_t>(v.get<std::uint64_t>(), INT64_MAX)) : v.get<std::int64_t>();
        } else if (v.is_number_float()) {
            type = Preferences::Type::Double;
            value = v.get<double>();
        } else if (v.is_object() && v.size() == 1 && v.contains("__list") && v["__list"].is_array()) {
            type = Preferences::Type::StringList;
            QStringList items;
            for (const JsonReader::Json& item : v["__list"])
                items << (item.is_string() ? repointed(QString::fromStdString(item.get<std::string>()), fromDocs, docs)
                                           : QString::fromStdString(item.dump()));
            value = items;
        } else {
            skip(key);
            continue;
        }
        if (endpoint(key)) {
            // Compared as text, with a setting that has no value here counting as empty, so an
            // empty endpoint in the backup raises no notice on a device that never set one.
            if (prefs.raw(key).value_or(QVariant()).toString() != value.toString()) out.endpointsKept = true;
            skip(key);
            continue;
        }
        // A setting keeps the one type its setter writes; a whole number may stand for a double.
        const Preferences::Type here = prefs.typeOf(key);
        // JSON may carry a double as 3, which becomes 3.0 here. The reverse is not done: 3.0 for
        // an Int setting is skipped below. Type None lets a value of whatever type in.
        if (here == Preferences::Type::Double && type == Preferences::Type::Int) {
            type = here;
            value = value.toDouble();
        }
        if (here != Preferences::Type::None && here != type) {
            skip(key);
            continue;
        }
        const QStringList texts = type == Preferences::Type::StringList ? value.toStringList()
                                  : type == Preferences::Type::String   ? QStringList{value.toString()}
                                                                        : QStringList{};
        // Catches addresses under keys that endpoint() does not list. One such item drops the
        // whole list, and the flag is raised without comparing with the present value.
        if (std::any_of(texts.cbegin(), texts.cend(), networkAddress)) {
            out.endpointsKept = true;
            skip(key);
            continue;
        }
        if (key == DatabaseWorkspaceService::registeredFoldersKey) {
            // As registering a folder by hand: it must exist, and here it must be the user's own.
            QStringList kept;
            for (const QString& folder : texts)
                if (QFileInfo(folder).isDir() && insideUserFolders(folder, docs)) kept << folder;
            // The key is reported as skipped if even one folder falls out, yet the folders that
            // remain are still written below.
            if (kept.size() != texts.size()) skip(key);
            value = kept;
        } else if (key == QLatin1String("backup_dir_custom") && !insideUserFolders(value.toString(), docs)) {
            skip(key);
            continue;
        }
        prefs.setRaw(key, value, type);
    }
    prefs.flush();
    return out;
}

} // namespace zelvora
