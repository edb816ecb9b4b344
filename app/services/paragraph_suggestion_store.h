#pragma once

#include "services/kqz_bridge.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace zelvora {

// One row of kqz_suggestions with the local id of its paragraph.
struct ParagraphSuggestion {
    QString id;
    qint64 paragraphId = 0;
    QString paraUid;
    QString bookUid;
    QString status;
    QString textBefore;
    QString textAfter;
    QString author;
    QString authorName;
    QString createdAt;
    QString decidedBy;
    QString decidedName;
    QString decidedAt;
    QString note;

    bool operator==(const ParagraphSuggestion&) const = default;
};

// What the reader shows for one book.
struct ReaderSuggestionState {
    QHash<qint64, int> openCounts;
    QHash<qint64, QString> latestOpen;
    QSet<qint64> decided;
    // Per paragraph, of its analysis suggestions other than "kept": the oldest open one, else the
    // newest.
    QHash<qint64, ParagraphSuggestion> analysisRows;
};

// The reader's view of the paragraph suggestions in the session database; writes go through
// KqzBridge.
class ParagraphSuggestionStore {
  public:
    static ParagraphSuggestionStore& instance();

    // Throws StateError when the session database cannot be read.
    ReaderSuggestionState readerStateForBook(qint64 bookId);
    static ReaderSuggestionState readerStateForBook(AppDatabase& db, qint64 bookId);

    // Analysis suggestions of the book's paragraphs, oldest first, "kept" ones left out.
    static QList<ParagraphSuggestion> analysisRowsForBook(AppDatabase& db, qint64 bookId);

    // --- the reader's analysis review ---
    // Per paragraph of the book the analysis proposal the reader shows: the oldest open one, else
    // the newest of another status; "kept" rows never. The tables are made when missing.
    static QHash<qint64, ParagraphSuggestion> shownAnalysisRows(AppDatabase& db, qint64 bookId);
    // On the session database; throws StateError when it cannot be read.
    QHash<qint64, ParagraphSuggestion> shownAnalysisRows(qint64 bookId);

  private:
    ParagraphSuggestionStore() = default;
};

} // namespace zelvora
