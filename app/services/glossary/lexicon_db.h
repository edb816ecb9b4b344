#pragma once

#include "services/glossary/lex_sync_row.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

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
