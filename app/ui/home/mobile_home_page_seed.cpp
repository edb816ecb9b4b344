// The first-run seeding of the home page: the seed workspace, the settings seed and the hand-over
// of files shared in while it ran.
#include "ui/home/mobile_home_page.h"

#include "models/app_database.h"
#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/workspace/database_workspace_service.h"
#include "services/glossary/glossary_fixes.h"
#include "services/backup/special_backup_service.h"
#include "ui/common/still_shown_guard.h"
#include "util/debug_log.h"
#include "util/private_temp.h"
#include "util/state_error.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <nlohmann/json.hpp>
#include <chrono>

namespace zelvora {

namespace {

const QString kSeedTitle = QStringLiteral("타비르 경전");
constexpr const char* kSeedInstalled = "wqm_seed_installed_v3";
constexpr const char* kSettingsSeeded = "wqm_settings_seed_v3";
constexpr int kSeedTitleAttempts = 8;

QString flag(const char* key) {
    return QString::fromLatin1(key);
}

bool isSeedWorkspace(const DatabaseWorkspace& ws) {
    return ws.title().startsWith(kSeedTitle);
}

QString documentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// The asset's bytes in the process's own temporary folder, flushed; throws when either side fails.
QString tempCopyOfAsset(const QString& asset, const QString& name) {
    const QByteArray bytes = AssetBundle::loadBytes(asset);
    const QString dir = privateTempFolder();
    if (dir.isEmpty()) throw std::runtime_error("no private temporary folder");
    const QString path = QDir(dir).filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush())
        throw std::runtime_error(("cannot write " + path).toStdString());
    return path;
}

// Writes each value of the settings seed with its own type; lists, objects and nulls are skipped.
// Answers the number of entries of the object.
int writeSettingsSeed(const QByteArray& text) {
    const auto root = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) throw std::runtime_error("the settings seed is not a JSON object");
    Preferences& prefs = Preferences::instance();
    for (const auto& [key, value] : root.items()) {
        const QString k = QString::fromStdString(key);
        if (value.is_string())
            prefs.setString(k, QString::fromStdString(value.get<std::string>()));
        else if (value.is_boolean())
            prefs.setBool(k, value.get<bool>());
        else if (value.is_number_integer())
            prefs.setInt(k, value.get<qint64>());
        else if (value.is_number_float())
            prefs.setDouble(k, value.get<double>());
    }
    return static_cast<int>(root.size());
}

// Paragraph times stored as text become whole seconds since 1970; text that strftime cannot read
// stays as it is rather than turning into NULL.
void repairParagraphTimes() {
    const auto db = sessionDatabase();
    if (!db) return;
    try {
        db->sql().exec(QStringLiteral(
            "UPDATE paragraphs SET updated_at = CAST(strftime('%s', updated_at) AS INTEGER) "
            "WHERE typeof(updated_at)='text' AND strftime('%s', updated_at) IS NOT NULL"));
    } catch (const std::exception&) {
    }
}

// Folder titles that older seed data spelled differently; the first failure ends the repairs.
void repairSeedFolderTitles() {
    const auto db = sessionDatabase();
    if (!db) return;
    try {
        db->sql().exec(QStringLiteral("UPDATE library_nodes SET title_ko = '오케브' "
                                      "WHERE title_ko IN ('오케이브', '오캐브') AND title_en = 'The Okeb'"));
        db->sql().exec(QStringLiteral("UPDATE library_nodes SET title_ko = '메로넬' "
                                      "WHERE title_ko IN ('메로낼', '메로넬르')"));
    } catch (const std::exception&) {
    }
}

} // namespace

QCoro::Task<> MobileHomePage::_bootstrapShareIn() {
    StillShownGuard page(this);
    QPointer<MobileHomePage> self(this);
    try {
        co_await _ensureSeedDb();
        if (!self) co_return;
        co_await _ensureSettingsSeed();
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("WQM-SHAREIN bootstrap seed: ") + QString::fromUtf8(e.what()));
    }
    auto& workspaces = DatabaseWorkspaceService::instance();
    for (int i = 0; i < 60 && !workspaces.workspaceById(workspaces.activeWorkspaceId()); ++i)
        co_await QCoro::sleepFor(std::chrono::milliseconds(500));
    co_await QCoro::sleepFor(std::chrono::milliseconds(700));
    if (!self || !page.alive()) co_return;
    co_await _ensureEnglishWritings();
    if (!self || !page.alive()) co_return;
    repairSeedFolderTitles();
    // The demo locale installs nothing in this build.
    if (!self || !page.alive()) co_return;
    _s.shareInReady = true;
    debugLog(QStringLiteral("WQM-SHAREIN db ready, queued=%1").arg(_s.queuedSharedPaths.size()));
    if (!_s.queuedSharedPaths.isEmpty()) {
        const QStringList paths = _s.queuedSharedPaths;
        _s.queuedSharedPaths.clear();
        _onSharedFiles(paths);
    }
}

QCoro::Task<> MobileHomePage::_ensureSeedDb() {
    Preferences& prefs = Preferences::instance();
    auto& workspaces = DatabaseWorkspaceService::instance();
    try {
        if (prefs.getBool(flag(kSeedInstalled)).value_or(false)) {
            QList<DatabaseWorkspace> seeds;
            for (const DatabaseWorkspace& ws : workspaces.workspaces())
                if (isSeedWorkspace(ws)) seeds.append(ws);
            if (seeds.isEmpty()) co_return;
            const auto active = workspaces.activeWorkspace();
            if (!active || !isSeedWorkspace(*active)) {
                const QString id = seeds.last().id();
                workspaces.openWorkspace(id);
                workspaces.activateWorkspace(id);
                debugLog(QStringLiteral("WQM-SEED re-activated ") + id);
            }
            repairParagraphTimes();
            co_return;
        }
        const QString temp = tempCopyOfAsset(QStringLiteral("assets/seed/mobile_seed.sqlite"),
                                              QStringLiteral("mobile_seed.sqlite"));
        const QString parent = documentsFolder();
        QDir().mkpath(parent);
        std::optional<QString> id;
        bool tried = false;
        for (int attempt = 1; attempt <= kSeedTitleAttempts && !tried; ++attempt) {
            const QString title = attempt == 1 ? kSeedTitle : kSeedTitle + QStringLiteral(" %1").arg(attempt);
            try {
                id = co_await SpecialBackupService::instance().restore(temp, title, parent);
                tried = true;
            } catch (const StateError&) {
                // A folder of that title exists (or the parent is missing): the next title.
            }
        }
        debugLog(QStringLiteral("WQM-SEED restore id=") + id.value_or(QStringLiteral("null")));
        if (id) prefs.setBool(flag(kSeedInstalled), true);
        QFile::remove(temp);
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("WQM-SEED FAIL: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> MobileHomePage::_ensureSettingsSeed() {
    Preferences& prefs = Preferences::instance();
    try {
        if (prefs.getBool(flag(kSettingsSeeded)).value_or(false)) {
            GlossaryFixes::applyIfNeeded();
            co_return;
        }
        const int entries = writeSettingsSeed(AssetBundle::loadBytes(QStringLiteral("assets/seed/settings_seed.json")));
        prefs.setBool(flag(kSettingsSeeded), true);
        appSettings().load();
        GlossaryFixes::applyIfNeeded();
        debugLog(QStringLiteral("WQM-SETTINGS seeded %1").arg(entries));
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("WQM-SETTINGS FAIL: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace zelvora
