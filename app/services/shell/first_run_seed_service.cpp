/*
 * Fills a new home with its sample content, step by step. run() first sees to the sample workspace
 * and the settings, waits for an active workspace, then imports the English books, repairs folder
 * titles and attaches the research samples. Each installing step has its own flag in the
 * preferences, set once it has succeeded, so a later run skips what is done and tries again what
 * failed. A step that answers false is noted in the report and the next ones still get their turn;
 * between steps the run stops if its owner is gone or the goOn hook refuses.
 */
#include "services/shell/first_run_seed_service.h"

#include "models/app_database.h"
#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/packages/book_package_service.h"
#include "services/packages/same_book_ask.h"
#include "services/workspace/database_workspace_service.h"
#include "services/glossary/glossary_fixes.h"
#include "services/research/hub/research_db_hub.h"
#include "services/shell/shell_opener.h"
#include "services/backup/special_backup_service.h"
#include "services/shell/signal_wait.h"
#include "util/debug_log.h"
#include "util/private_temp.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <chrono>
#include <nlohmann/json.hpp>

namespace zelvora {

namespace {

const QString kSeedTitle = QStringLiteral("타비르 경전");
constexpr int kSeedTitleAttempts = 8;
// Up to 60 looks, 500 ms apart, for an active workspace; then a last pause before the imports.
constexpr int kWorkspaceLooks = 60;
// With 60 looks this waits 30 seconds at most.
constexpr std::chrono::milliseconds kWorkspaceLookPause(500);
constexpr std::chrono::milliseconds kSettlePause(700);
const QStringList kResearchSamples = {QStringLiteral("QRV_Sample_Research.qrvr"),
                                      QStringLiteral("QRV_Sample_Scripture_Research.qrvr")};

QString seedFlag(const char* key) {
    return QString::fromLatin1(key);
}

bool isSeedWorkspace(const DatabaseWorkspace& ws) {
    // A prefix test, because a restore under a taken title adds a number: "타비르 경전 2" counts as
    // well, and so does any other workspace whose title begins this way.
    return ws.title().startsWith(kSeedTitle);
}

// The asset's bytes in the process's own temporary folder, flushed; throws when either side fails.
QString seedAssetTempCopy(const QString& asset, const QString& name) {
    const QByteArray bytes = AssetBundle::loadBytes(asset);
    const QString dir = privateTempFolder();
    if (dir.isEmpty()) throw std::runtime_error("no private temporary folder");
    const QString path = QDir(dir).filePath(name);
    QFile out(path);
    // The flush makes a failed write show here, before the path is handed on. Left to the
    // destructor's close, the error would go unnoticed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush())
        throw std::runtime_error(("cannot write " + path).toStdString());
    return path;
}

// Removes an asset's temporary copy when the step that made it ends, however it ends: the private
// folder goes only at the process's exit, and a killed process never removes it.
class TempCopyRemoval {
  public:
    explicit TempCopyRemoval(QString path) : _path(std::move(path)) {}
    // A copy of the guard would delete the file as soon as the first of the two ended.
    TempCopyRemoval(const TempCopyRemoval&) = delete;
    TempCopyRemoval& operator=(const TempCopyRemoval&) = delete;
    ~TempCopyRemoval() { QFile::remove(_path); }

  private:
    QString _path;
};

// Writes each value of the settings seed with its own type; lists, objects and nulls are skipped.
// Answers the number of entries of the object.
int writeSettingsSeed(const QByteArray& text) {
    // With exceptions switched off, malformed text gives a discarded value, which the next line
    // turns into the same error as a root that is not an object.
    const auto root = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) throw std::runtime_error("the settings seed is not a JSON object");
    Preferences& prefs = Preferences::instance();
    for (const auto& [key, value] : root.items()) {
        const QString k = QString::fromStdString(key);
        // The type comes from how the value is written: 3 is stored as an integer, 3.0 as a
        // double. Unsigned numbers count as integers here.
        if (value.is_string())
            prefs.setString(k, QString::fromStdString(value.get<std::string>()));
        else if (value.is_boolean())
            prefs.setBool(k, value.get<bool>());
        else if (value.is_number_integer())
            prefs.setInt(k, value.get<qint64>());
        else if (value.is_number_float())
            prefs.setDouble(k, value.get<double>());
    }
    // Skipped entries count too: an object with two strings and a list gives 3.
    return static_cast<int>(root.size());
}

// Paragraph times stored as text become whole seconds since 1970; text that strftime cannot read
// stays as it is rather than turning into NULL.
void repairSeedParagraphTimes() {
    const auto db = sessionDatabase();
    if (!db) return;
    try {
        // For example '1970-01-02 00:00:00' becomes 86400. Rows that already hold a number fail
        // the typeof test, so running this again at a later start leaves them alone. An error is
        // swallowed, as the repair must not stop the start.
        db->sql().exec(QStringLiteral(
            "UPDATE paragraphs SET updated_at = CAST(strftime('%s', updated_at) AS INTEGER) "
            "WHERE typeof(updated_at)='text' AND strftime('%s', updated_at) IS NOT NULL"));
    } catch (const std::exception&) {
    }
}

// Preferences that were reset at this start lost the seeds' flags, not the seeds: with workspaces
// found again on disk the user's library is there, and a second sample workspace would take its place.
void markSeedsDoneAfterReset() {
    if (!DatabaseWorkspaceService::instance().workspacesFoundAfterReset()) return;
    Preferences& prefs = Preferences::instance();
    // The settings flag is not in this list: when it was lost in the reset, ensureSettingsSeed
    // writes its values again.
    for (const char* key : {FirstRunSeedService::seedInstalledKey, FirstRunSeedService::englishWritingsKey}) {
        if (prefs.getBool(seedFlag(key)).value_or(false)) continue;
        prefs.setBool(seedFlag(key), true);
        debugLog("WQM-SEED", QStringLiteral("skipped after a preferences reset: %1").arg(seedFlag(key)));
    }
}

} // namespace

FirstRunSeedService& FirstRunSeedService::instance() {
    static FirstRunSeedService service;
    return service;
}

QCoro::Task<FirstRunSeedService::Report> FirstRunSeedService::run(Hooks hooks) {
    // A pause of a run whose owner went would otherwise never end before the process does.
    const QPointer<const QObject> owner(hooks.owner);
    // Noted at the start, because a null pointer alone cannot tell a run that never had an owner
    // from one whose owner has since gone.
    const bool owned = hooks.owner != nullptr;
    const auto ownerGone = [&owner, owned] { return owned && !owner; };
    // The owner is checked first, so the hook is not called once the owner is gone. Without a hook
    // each step is allowed.
    const auto goOn = [&hooks, &ownerGone](Step next) {
        return !ownerGone() && (!hooks.goOn || hooks.goOn(next));
    };
    Report report;
    auto& workspaces = DatabaseWorkspaceService::instance();
    Preferences& prefs = Preferences::instance();
    // Only a first start asks for the sample research; a home set up before keeps its own choice.
    if (!prefs.getBool(seedFlag(seedInstalledKey)).value_or(false) && !workspaces.workspacesFoundAfterReset() &&
        !prefs.getBool(seedFlag(researchSampleKey)))
        prefs.setBool(seedFlag(researchSampleKey), false);
    // Must stay below the research check: ensureSeedWorkspace can set the installed flag which
    // that check reads to recognise a first start.
    try {
        const bool seeded = co_await ensureSeedWorkspace();
        if (!seeded) report.failed.append(Step::seedWorkspace);
        if (!goOn(Step::settings)) co_return report;
        if (!ensureSettingsSeed()) report.failed.append(Step::settings);
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("WQM-SHAREIN bootstrap seed: ") + QString::fromUtf8(e.what()));
    }
    // Looks before it sleeps, so a workspace that is already active costs no wait here. When the
    // looks run out the run goes on without one.
    for (int i = 0; i < kWorkspaceLooks && !workspaces.workspaceById(workspaces.activeWorkspaceId()); ++i)
        if (ownerGone() || !co_await sleepFor(kWorkspaceLookPause, owner.data())) co_return report;
    // This pause is taken even when the workspace was there at the first look.
    if (ownerGone() || !co_await sleepFor(kSettlePause, owner.data())) co_return report;
    if (!goOn(Step::englishWritings)) co_return report;
    const bool imported = co_await ensureEnglishWritings(hooks.booksAdded);
    if (!imported) report.failed.append(Step::englishWritings);
    if (!goOn(Step::titleRepairs)) co_return report;
    repairSeedFolderTitles();
    if (!goOn(Step::researchSample)) co_return report;
    if (!co_await ensureResearchSample()) report.failed.append(Step::researchSample);
    // The demo locale installs nothing in this build.
    report.finished = true;
    // Finished means that the run got through to its end, not that each step succeeded; the
    // failures stand in `failed`.
    co_return report;
}

QCoro::Task<bool> FirstRunSeedService::ensureSeedWorkspace() {
    Preferences& prefs = Preferences::instance();
    auto& workspaces = DatabaseWorkspaceService::instance();
    try {
        // Has to come before the flag is read, so that a home found again after a reset takes the
        // branch for an installed seed and gets no second one.
        markSeedsDoneAfterReset();
        if (prefs.getBool(seedFlag(seedInstalledKey)).value_or(false)) {
            QList<DatabaseWorkspace> seeds;
            for (const DatabaseWorkspace& ws : workspaces.workspaces())
                if (isSeedWorkspace(ws)) seeds.append(ws);
            // The flag is set but no such workspace is left, so the step counts as done and does
            // not bring it back.
            if (seeds.isEmpty()) co_return true;
            const auto active = workspaces.activeWorkspace();
            if (!active || !isSeedWorkspace(*active)) {
                // With several matches the last in the list is taken, and it is opened before it
                // is activated.
                const QString id = seeds.last().id();
                workspaces.openWorkspace(id);
                workspaces.activateWorkspace(id);
                debugLog(QStringLiteral("WQM-SEED re-activated ") + id);
            }
            repairSeedParagraphTimes();
            co_return true;
        }
        const QString temp = seedAssetTempCopy(QStringLiteral("assets/seed/mobile_seed.sqlite"),
                                               QStringLiteral("mobile_seed.sqlite"));
        // Lives in the coroutine's frame, so the copy is there for each restore attempt below and
        // goes when the coroutine ends.
        const TempCopyRemoval removal(temp);
        const QString parent = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Restore also throws StateError for a missing parent, and then no other title would help,
        // so the folder is made first.
        QDir().mkpath(parent);
        std::optional<QString> id;
        // Set as soon as restore returns, even with no id: only a StateError leads to another
        // title. Any other exception leaves the loop for the outer catch.
        bool tried = false;
        for (int attempt = 1; attempt <= kSeedTitleAttempts && !tried; ++attempt) {
            // The first attempt uses the bare title, the later ones run from "타비르 경전 2" to "타비르 경전
            // 8".
            const QString title = attempt == 1 ? kSeedTitle : kSeedTitle + QStringLiteral(" %1").arg(attempt);
            try {
                id = co_await SpecialBackupService::instance().restore(temp, title, parent);
                tried = true;
            } catch (const StateError&) {
                // A folder of that title exists (or the parent is missing): the next title.
            }
        }
        debugLog(QStringLiteral("WQM-SEED restore id=") + id.value_or(QStringLiteral("null")));
        // Without an id the flag stays unset, so the next run tries the restore again.
        if (id) prefs.setBool(seedFlag(seedInstalledKey), true);
        co_return id.has_value();
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("WQM-SEED FAIL: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

bool FirstRunSeedService::ensureSettingsSeed() {
    Preferences& prefs = Preferences::instance();
    try {
        if (prefs.getBool(seedFlag(settingsSeededKey)).value_or(false)) {
            GlossaryFixes::applyIfNeeded();
            return true;
        }
        const int entries = writeSettingsSeed(AssetBundle::loadBytes(QStringLiteral("assets/seed/settings_seed.json")));
        // Set after the values are written: a seed that cannot be read or parsed leaves the flag
        // alone and is tried again at the next run.
        prefs.setBool(seedFlag(settingsSeededKey), true);
        // The load comes after the seed is in the preferences, and the glossary fixes come after
        // both.
        appSettings().load();
        GlossaryFixes::applyIfNeeded();
        debugLog(QStringLiteral("WQM-SETTINGS seeded %1").arg(entries));
        return true;
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("WQM-SETTINGS FAIL: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// The callback is taken by value, so the coroutine keeps its own copy across the wait for the
// import.
QCoro::Task<bool> FirstRunSeedService::ensureEnglishWritings(std::function<void()> booksAdded) {
    const QString flag = seedFlag(englishWritingsKey);
    auto& prefs = Preferences::instance();
    if (prefs.getBool(flag).value_or(false)) co_return true;
    try {
        const QByteArray bytes = AssetBundle::loadBytes(QStringLiteral("assets/books/english_writings.qrvpkg"));
        const QString folder = privateTempFolder();
        if (folder.isEmpty()) throw StateError(QStringLiteral("no private temporary folder"));
        const QString path = QDir(folder).filePath(QStringLiteral("english_writings.qrvpkg"));
        // Declared before the file object and so destroyed after it: the path is removed once
        // QSaveFile is done with it.
        const TempCopyRemoval removal(path);
        QSaveFile file(path);
        // QSaveFile puts the file at its path only on commit(), so the import cannot meet half a
        // package. A short write counts as a failure.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw StateError(file.errorString());
        // Stands outside the block so that the count outlives `keep`, which ends with the import
        // and before booksAdded runs.
        int n = 0;
        {
            // A synced copy of these books already here stays as it is.
            const SameBookAsk::KeepLocalBooks keep;
            n = co_await BookPackageService::instance().importPackages(path);
        }
        // Set before the callback, so an exception from booksAdded cannot cause a second import at
        // the next run.
        prefs.setBool(flag, true);
        debugLog("PUBSEED01", QStringLiteral("imported %1 books").arg(n));
        if (booksAdded) booksAdded();
        co_return true;
    } catch (const std::exception& e) {
        debugLog("PUBSEED01", QStringLiteral("fail: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<bool> FirstRunSeedService::ensureResearchSample() {
    Preferences& prefs = Preferences::instance();
    // The flag has three states: absent means the samples were never asked for, false that they
    // are wanted but not yet attached, true that they are in place. Only false goes on.
    const std::optional<bool> attached = prefs.getBool(seedFlag(researchSampleKey));
    if (!attached || *attached) co_return true;
    try {
        ResearchDbHub& hub = ResearchDbHub::instance();
        // A hub that already has a folder keeps it; the documents folder is just the starting
        // point for one without.
        if (!hub.hubFolder()) hub.init(ShellOpener::documentsFolderOrPlatform());
        for (const QString& name : kResearchSamples) {
            const QString temp = seedAssetTempCopy(QStringLiteral("assets/research/") + name, name);
            const std::optional<RdbFile> file = co_await hub.importFile(temp);
            // Removed before the answer is checked, so a sample that was not attached leaves no
            // copy either.
            QFile::remove(temp);
            if (!file) throw std::runtime_error(("not attached: " + name).toStdString());
        }
        // Reached only when both samples were attached. If the second is refused the flag stays
        // false, and the next run imports both again.
        prefs.setBool(seedFlag(researchSampleKey), true);
        debugLog("WQM-SEED", QStringLiteral("research samples attached"));
        co_return true;
    } catch (const std::exception& e) {
        debugLog("WQM-SEED", QStringLiteral("research samples not attached: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

// Needs no flag: a corrected title no longer matches the spellings searched for, so repeating the
// updates changes nothing. Without a session database it does nothing, and a failing update ends
// the repair quietly.
void FirstRunSeedService::repairSeedFolderTitles() {
    const auto db = sessionDatabase();
    if (!db) return;
    try {
        // The English title is tested too, so another folder that happens to have one of these
        // Korean spellings keeps it.
        db->sql().exec(QStringLiteral("UPDATE library_nodes SET title_ko = '오케브' "
                                      "WHERE title_ko IN ('오케이브', '오캐브') AND title_en = 'The Okeb'"));
        db->sql().exec(QStringLiteral("UPDATE library_nodes SET title_ko = '메로넬' "
                                      "WHERE title_ko IN ('메로낼', '메로넬르')"));
    } catch (const std::exception&) {
    }
}

} // namespace zelvora
