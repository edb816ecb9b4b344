#pragma once

#include "services/analysis/paragraph_suggestion_store.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <memory>
#include <optional>

namespace zelvora {

class AppDatabase;

// The paragraphs' suggestion histories, read on a worker ahead of the rows that show them and held
// until the suggestions change: a write to their tables by any writer (the connection counts them),
// a change either overlay announces, a new UI language (the filter follows it) or another
// workspace. A grid row takes what is held and fills in the rest when `ready` comes.
class SuggestionHistoryCache : public QObject {
    Q_OBJECT
  public:
    static SuggestionHistoryCache& instance();

    // What suggestionHistoryFor gives now, when held; never reads the database.
    std::optional<QList<ParagraphSuggestion>> held(qint64 paragraphId);
    // Starts a read of the paragraph on a worker unless it is held, being read, or its read failed
    // since the suggestions last changed.
    void request(qint64 paragraphId);
    // Holds rows read at once by a caller that could wait for them, unless the suggestions were
    // written since the cache last looked.
    void hold(qint64 paragraphId, QList<ParagraphSuggestion> rows);
    // Lets every history go; reads under way are not held when they end.
    void drop();
    bool reading(qint64 paragraphId) const { return _reading.contains(paragraphId); }

  Q_SIGNALS:
    // A history is held now; also when the read failed, with nothing held.
    void ready(qint64 paragraphId);

  private:
    SuggestionHistoryCache();
    // Drops everything when it was read for another database, language or before a write to the
    // suggestions by anyone; false then.
    bool _check();
    void _finish(quint64 gen, qint64 paragraphId, std::optional<QList<ParagraphSuggestion>> rows);

    QHash<qint64, QList<ParagraphSuggestion>> _rows;
    QSet<qint64> _reading;
    QSet<qint64> _failed;
    quint64 _gen = 0;
    quint64 _writes = 0;
    QString _language;
    std::weak_ptr<AppDatabase> _db;
};

} // namespace zelvora
