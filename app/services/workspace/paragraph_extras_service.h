#pragma once

#include "models/app_database.h"
#include "services/workspace/paragraph_extras_caches.h"
#include "services/reading/wqm_highlight.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

namespace zelvora {

// Counts user-note changes; listeners refresh on changed(). The paragraph id is not kept.
class UserNoteChangeSignal : public QObject {
    Q_OBJECT
  public:
    static UserNoteChangeSignal& instance();
    int counter() const { return _counter; }
    void fire(qint64 paragraphId);

  Q_SIGNALS:
    void changed();

  private:
    int _counter = 0;
};

UserNoteChangeSignal& userNoteChanged();

// Per-paragraph user data kept as key/value rows in para_extras ("kind:id"), with one cache per
// kind rebuilt at every reload. Writers store the row first; only a stored change reaches the
// cache and the listeners, so a failed write leaves both as they were.
class ParagraphExtrasService : public QObject {
    Q_OBJECT
  public:
    using TextKind = ParagraphExtrasCaches::TextKind;

    static ParagraphExtrasService& instance();

    // Binds to the database and rebuilds every cache. Errors creating or reading the table, or
    // writing the backfill marker, reach the caller.
    void ensureTableAndReload(AppDatabase& db);
    bool isBound() const { return _db != nullptr; }

    QString userNoteOf(qint64 paragraphId) const;
    void setUserNote(qint64 paragraphId, const QString& text);
    QList<qint64> userNoteParaIds() const;

    QString note2Of(qint64 paragraphId) const;
    void setNote2(qint64 paragraphId, const QString& text);

    QString termMapOf(qint64 paragraphId) const;
    void markHumanEdited(qint64 paragraphId);

    bool isBookmarked(qint64 paragraphId) const;
    std::optional<QString> bookmarkLabel(qint64 paragraphId) const;
    bool toggleBookmark(qint64 paragraphId, const QString& label);
    void removeBookmark(qint64 paragraphId);
    QList<std::pair<qint64, QString>> allBookmarks() const;

    QList<WqmHighlight> highlightsOf(qint64 paragraphId) const;
    void setHighlights(qint64 paragraphId, const QList<WqmHighlight>& highlights);
    void addHighlight(qint64 paragraphId, const WqmHighlight& highlight);
    void removeHighlight(qint64 paragraphId, const QString& quote);
    QList<qint64> highlightedParagraphIds() const;

    // A bookmarked or highlighted paragraph, with what a list of them shows.
    struct MarkedParagraph {
        QString phrase; // the stored value: the bookmark's label, or the encoded highlights
        qint64 paragraphId = 0;
        qint64 bookId = 0;
        std::optional<qint64> chapterId;
        QString number;
        QString bodyEn;
        QString bodyKo;
        QString titleEn;
        QString titleKo;
    };
    // The paragraphs of the open workspace with a row of `kind` ("bookmark" or "highlight"), by book
    // id and then paragraph order. Read from the workspace's database, not the caches; raises
    // without one or on a database error.
    static QList<MarkedParagraph> markedParagraphs(const QString& kind);

    void setMarkSource(qint64 paragraphId, const QString& source);
    std::optional<QString> bookOriginCode(qint64 bookId) const;
    void setBookOriginCode(qint64 bookId, const QString& code);

    // Stores ready-made rows ("<kind>:<id>", value) in one transaction and takes them into the
    // caches; nothing is stored when a row fails. Notifies once.
    void importRows(const QList<std::pair<QString, QString>>& rows);

    static QString nbh(const QString& text);

    // Read-only caches; an unknown kind gives an empty cache.
    const ExtrasCache<QString>& kindCache(const QString& kind) const;
    const ExtrasCache<QString>& kindCache(TextKind kind) const { return _caches.text(kind); }
    const ExtrasCache<QStringList>& cellsCache() const { return _caches.cells(); }

  Q_SIGNALS:
    void changed();

  private:
    ParagraphExtrasService() = default;

    // One single-row statement: INSERT OR REPLACE, or DELETE for an empty value unless kept.
    void _writeRow(TextKind kind, const QString& id, const QString& value, bool keepEmpty = false);
    // Writes, then updates the cache (an empty value removes the entry unless kept).
    void _store(TextKind kind, const QString& id, const QString& value, bool keepEmpty = false);
    void _setNoteKind(TextKind kind, qint64 paragraphId, const QString& text);

    void _repairHyphens(Database& db);
    void _migrateFromPreferences(Database& db);
    void _backfillHumanEdits(Database& db);

    std::shared_ptr<Database> _db;
    ParagraphExtrasCaches _caches;
    // allBookmarks() sorted once per change: every path that changes the bookmark cache drops it.
    mutable std::optional<QList<std::pair<qint64, QString>>> _sortedBookmarks;
};

ParagraphExtrasService& paragraphExtrasService();

} // namespace zelvora
