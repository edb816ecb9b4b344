#pragma once

#include "services/glossary/lexicon/lex_sync_row.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPair>
#include <QMap>
#include <QObject>
#include <QString>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

namespace zelvora {

// Told of the entries each lexicon write made, with the entries of that one version. Empty until
// the sync service sets it; it is called on the writing thread.
using LexiconWriteHook = std::function<void(const QList<LexSyncRow>&)>;
void setLexiconWriteHook(LexiconWriteHook hook);

// One lexicon database file (".qrvl") as the hub knows it.
struct LexFile {
    QString path;
    QString uuid;
    QString version;
    QString nameKo;
    QString nameEn;
    QMap<QString, int> glossaries;  // live entry count per glossary
    QString lang;
    QString role;                   // "glossary" or "translit"
    bool operator==(const LexFile&) const = default;
};

// One term of a comparison between a lexicon database and the app's domain glossaries.
struct LexLine {
    QString term;
    QString appValue;  // "" when the app lacks it
    QString dbValue;   // "" when deleted in the database
    bool operator==(const LexLine&) const = default;
};

struct LexGlossDiff {
    QString name;
    bool exists = false;  // the app had a domain glossary of this name
    QList<LexLine> added;
    QList<LexLine> changed;
    QList<LexLine> removed;
    QStringList appOnly;  // terms the database never had, live or deleted
    bool hasChange() const { return !added.isEmpty() || !changed.isEmpty() || !removed.isEmpty(); }
};

struct LexDiff {
    std::vector<LexGlossDiff> glossaries;  // in the order the database's rows first name them
    int skipped = 0;                       // rows whose term holds "="
    const LexGlossDiff* find(const QString& name) const;
    int added() const;
    int changed() const;
    int removed() const;
    bool hasChange() const;
};

// A database's entries per glossary, in first-occurrence order; none marks a deleted term.
struct LexEntries {
    struct Glossary {
        QStringList terms;
        QHash<QString, std::optional<QString>> values;
    };
    QStringList order;
    QHash<QString, Glossary> glossaries;
};

// The lexicon hub: the in-app lexicon databases in "<base>/lexicon_db", their record "hub.json",
// the templates seeded from the assets and the language the lexicon views show. Files are read
// through read-only, defensive connections that are closed before each call returns; only paths
// directly inside the hub folder are ever taken as in-app files.
class LexiconDb : public QObject {
    Q_OBJECT
  public:
    static LexiconDb& instance();

    // Opens or re-reads the hub; an empty base folder keeps the last one. Never throws.
    QCoro::Task<> init(QString baseFolder = {});

    // Template manifest entries, read once per run (the empty list on any failure).
    QCoro::Task<QList<QVariantMap>> bundled();
    // Tests that swap the asset folder read the manifest again.
    void forgetManifestForTests() { _manifestCache.reset(); }
    // Forgets the hub's folder and what it read there, as before the first init, for a test that
    // starts the hub itself after earlier cases of its process started it.
    void forgetHubForTests() {
        _initDir.reset();
        _dirPath.reset();
        _files.clear();
        _applied.clear();
        _ext.clear();
        _extSync.clear();
        _extState.clear();
    }

    const QList<LexFile>& files() const { return _files; }
    const QMap<QString, QString>& applied() const { return _applied; }
    const QMap<QString, QString>& ext() const { return _ext; }
    const QMap<QString, QString>& extSync() const { return _extSync; }
    const QMap<QString, QString>& extState() const { return _extState; }
    std::optional<QString> dirPath() const { return _dirPath; }

    // Language choice of the lexicon views; none follows the UI language.
    QString selLang() const;
    bool selIsUi() const;
    void setSelLang(const QString& lang);
    void resetSelLang();
    static bool _sameLang(const QString& a, const QString& b);

    QList<LexFile> langFiles() const;
    std::optional<LexFile> fileFor(const QString& role, const std::optional<QString>& lang = std::nullopt) const;
    std::optional<LexFile> anyFor(const QString& role) const;
    bool needsUpdate(const LexFile& file) const;
    bool anyNeedsUpdate() const;

    // Deletes the in-app file of the uuid and forgets it; the external copy stays.
    QCoro::Task<> detach(QString uuid);

    static QString nextVer(const QString& old);
    static QString msIso(qint64 ms);
    static QString _ver14(const QString& v);
    static QString _stamp14();

    // Reports the entries of `path` written in `version` to the write hook. Nothing happens
    // without a hook or entries; a file that cannot be read is logged and skipped.
    static void reportWrite(const QString& path, const QString& version);

    // --- apply, diff and undo ---
    QCoro::Task<LexDiff> diff(LexFile file, std::optional<QSet<QString>> only = std::nullopt);
    // Throws StateError when the backup cannot be verified; nothing is changed then.
    QCoro::Task<> apply(LexFile file, LexDiff diff, std::optional<QSet<QString>> only = std::nullopt);
    // Throws StateError when the newest backup does not decode; nothing is changed then.
    QCoro::Task<bool> undoLast();
    QStringList _backups() const;
    int backupCount() const;
    QCoro::Task<QString> exportAppChanges(LexFile file);
    static LexEntries _loadEntries(const LexFile& file, LexDiff& diff);
    // Entry lines of a glossary text, term to value, the first occurrence of a term winning.
    static QList<QPair<QString, QString>> _parse(const QString& text);
    static QString _stamp();

    // --- external copies ---
    QCoro::Task<> _syncAllExternal();
    QCoro::Task<QString> syncExternal(QString uuid);
    static bool isCanonicalPath(const QString& path);
    QCoro::Task<QString> attach(QString path);
    QCoro::Task<QString> backupToExternal(QString uuid, QString folder);
    QCoro::Task<QString> exportTo(QString uuid, QString path, bool linkOnly = false);
    static QString extNameFor(const LexFile& file);
    QCoro::Task<QString> createExternal(QString lang, QString role, std::optional<QString> folder = std::nullopt);
    QCoro::Task<QString> _makeAppDb(QString lang, QString role);

    // --- restore from an external copy, and the glossaries an export targets ---
    // The in-app database that restoring `path` would replace (the last one of the file's uuid);
    // none with the message why when the file is no sound lexicon database or has no in-app twin.
    std::optional<LexFile> restoreTargetFor(const QString& path, QString* why) const;
    // Replaces that database by the file, keeping a safety copy in "_bak_restore"; none on success,
    // else the message. A swapped-in file that does not read back is put back. Never throws.
    QCoro::Task<std::optional<QString>> restoreFromExternal(QString path);
    // The file's glossaries whose target language is `lang` (same base, region only against region).
    static QStringList targetGlossariesFor(const LexFile& file, const QString& lang);

    // Raised by the lexicon sync adapter after it applied other devices' rows.
    int syncTick() const { return _syncTick; }
    void raiseSyncTick();

    // Reads a lexicon database's identity; none for a missing, foreign or unreadable file.
    static std::optional<LexFile> _read(const QString& path);

  Q_SIGNALS:
    void changed();
    void syncTickChanged(int tick);

  private:
    enum class ReadOutcome { Lexicon, Foreign, Unreadable };
    static std::optional<LexFile> _probe(const QString& path, ReadOutcome& outcome);

    LexiconDb() = default;
    QCoro::Task<QString> _baseDir();
    QString _hub() const;
    QString _dir() const { return _dirPath.value_or(QString()); }
    QCoro::Task<> _initImpl(QString baseFolder);
    QCoro::Task<> _seedBundled(QString dir);
    QCoro::Task<> _writeBundled(QVariantMap entry, QString target);
    void _saveHub();
    void _stateOf(const LexFile& file);
    std::optional<LexFile> _fileOf(const QString& uuid) const;

    std::optional<QString> _initDir;
    std::optional<QString> _dirPath;
    QList<LexFile> _files;
    QMap<QString, QString> _applied;
    QMap<QString, QString> _ext;
    QMap<QString, QString> _extSync;
    QMap<QString, QString> _extState;
    std::optional<QString> _selLang;
    std::optional<QList<QVariantMap>> _manifestCache;
    int _syncTick = 0;
};

LexiconDb& lexiconDb();

} // namespace zelvora
