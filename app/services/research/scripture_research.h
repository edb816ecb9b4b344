#pragma once

#include "services/research/research_db_file.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

namespace zelvora {

// One book of a scripture research database.
struct SrBook {
    QString bookUid;
    QString code;
    QString titleEn;
    QString titleKo;
    // db_info "uuid" of the database that listed it, else the file's path.
    QString dbUuid;

    bool operator==(const SrBook&) const = default;
};

// Scripture Research as the library sees it: whether it is offered at all, the books of the
// attached scripture research databases and the set of library books some research book maps to.
// Reads the hub's open files only; never writes them. Notifies `changed()` when the set of
// library books changes.
class ScriptureResearch : public QObject {
    Q_OBJECT
  public:
    static ScriptureResearch& instance();

    // The hub's switched-on files whose kind is "scripture", in the hub's order.
    QList<RdbFile> files() const;
    // Research is linked (on, a research-kind file on, nothing missing) and a scripture file is on.
    bool hasAny() const;
    // The research books, each uid once, from the first database that lists it. Read anew each call.
    QList<SrBook> books() const;
    // Matches the research books to library books again when the scripture databases changed.
    void refreshBookIds();
    void clearBookMemo();
    const QSet<qint64>& localBookIds() const { return _localBookIds; }
    // The stamp of the scripture databases at the last refresh that changed it.
    QString stamp() const { return _stamp; }

    // The library book a research book stands for: by sync uid, code, base code, then titles.
    std::optional<qint64> _localBook(const SrBook& book);

    // The title normalised for matching: lower case without blanks, underscores, quotes, colons,
    // commas, full stops and hyphens.
    static QString _normTitle(const QString& title);
    // The code without its trailing "_dup…" / "_imp…" parts.
    static QString _baseCode(const QString& code);

  Q_SIGNALS:
    void changed();

  private:
    ScriptureResearch();
    QString _currentStamp() const;
    std::optional<qint64> _localBook0(const SrBook& book);

    QSet<qint64> _localBookIds;
    QString _stamp;
    // Found matches by book uid; a miss is tried again at the next lookup.
    QHash<QString, qint64> _localMemo;
};

ScriptureResearch& scriptureResearch();

} // namespace zelvora
