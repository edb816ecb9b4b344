#pragma once

#include "db/stored_utf8.h"
#include "models/agenda_doc.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zelvora {

class Database;

// The stored UTF-8 of the id, title and time of each head of a list, in the list's order, in one
// block, and the room the next read of the list fills. Only the repository reads it.
class AgendaHeadBytes {
  public:
    qsizetype size() const { return qsizetype(_rows.size()); }

  private:
    friend class AgendaDocRepository;
    struct Row {
        qsizetype at;
        int id;
        int title;
        int time;
    };
    // A new head given the texts of the known head `from`: its id, its kind where it is the same,
    // and its title and time where they are the same.
    struct Given {
        qsizetype to;
        qsizetype from;
        bool kind;
        bool title;
        bool time;
    };
    // The bytes of a list's rows: the first `used` of `data`, which only grows, so that a read
    // writes its rows' bytes without first clearing the room for them.
    struct Block {
        std::vector<char> data;
        size_t used = 0;
    };
    std::vector<Row> _rows;
    Block _bytes;
    // Kept from one read to the next, each read filling what the one before let go: blocks of
    // thousands of rows made afresh each time met the system's new pages, which cost more than
    // the reading itself.
    std::vector<Row> _nextRows;
    Block _nextBytes;
    std::vector<Given> _given;
    QList<AgendaDocHead> _nextList;
};

// The owner of agenda_docs and agenda_trash in the session database. Keeps no rows and notifies
// nobody: screens reload after their own writes. Every operation but `ensureTables` raises the
// database's errors, and raises StateError while no session database is bound.
class AgendaDocRepository {
  public:
    static AgendaDocRepository& instance();

    // Creates both tables, then (once per run) deletes trash rows removed more than 30 days ago.
    // Never raises.
    void ensureTables();
    // The documents of a kind with their bodies, newest save first: for those that read every body.
    QList<AgendaDoc> byKind(const QString& kind);
    // The same rows without their bodies, in the same order: what a list shows before its rows.
    // A head of `*known` (the list read before, in its order) whose row is read again gives the
    // new head its texts where they are the same, moved out of `*known`, which is then only fit
    // to be dropped: a list reloaded after a save makes strings for what changed, and copies none.
    // When the read fails, `*known` is left as it was.
    QList<AgendaDocHead> headsByKind(const QString& kind, QList<AgendaDocHead>* known = nullptr);
    // The same, with `*bytes` holding the stored bytes of `*known`'s texts (as the last read of
    // this kind left them): each row is compared with those bytes, which lie in one block, not
    // with thousands of strings spread over the heap that a save's disk wait leaves out of the
    // cache. A read that succeeds leaves the new list's bytes in `*bytes`; one that fails leaves
    // both as they were. Bytes that do not describe `*known` are not used.
    QList<AgendaDocHead> headsByKind(const QString& kind, QList<AgendaDocHead>* known, AgendaHeadBytes* bytes);
    // The documents of these ids with their bodies, in the order given, in one read; an id that is
    // not stored is left out.
    QList<AgendaDoc> byIds(const QStringList& ids);
    std::optional<AgendaDoc> byId(const QString& id);
    // Stamps the row with the time of the write, never the record's own.
    void upsert(const AgendaDoc& doc);
    // The same for many documents in one transaction on `db`, which may be used from a worker;
    // the tables must exist.
    static void upsertAll(Database& db, const QList<AgendaDoc>& docs);
    // The same for documents whose texts are UTF-8: stored as their decoded texts would be.
    static void upsertAll(Database& db, const QList<AgendaDocUtf8>& docs);
    // Moves a document to the trash, or back; either both tables change or neither does.
    void remove(const QString& id);
    void restore(const QString& id);
    QList<AgendaDoc> trashByKind(const QString& kind);
    void purge(const QString& id);

    static AgendaDoc _rowToDoc(const QVariantMap& row);
    // The stored time form: local, milliseconds, and three more digits when the microseconds are
    // not zero.
    static QString timeText(qint64 microsSinceEpoch);
    static QString nowText();

    bool purgeStarted() const { return _purgeStarted; }
    // A new run, as far as the purge is concerned.
    void resetPurgeForTests() { _purgeStarted = false; }

  private:
    AgendaDocRepository() = default;
    bool _purgeStarted = false;
};

AgendaDocRepository& agendaDocRepository();

// The documents of a kind as stored, in byKind's order, for a reader that shows a few of many:
// the cells stay the stored UTF-8 of one buffer, and a document is made where one is opened.
struct AgendaDocsStored {
    struct Row {
        StoredUtf8 id;
        StoredUtf8 title;
        StoredUtf8 deltaKo;
        StoredUtf8 deltaEn;
        StoredUtf8 updatedAt;
    };
    QString kind;
    QByteArray utf8;
    std::vector<Row> rows;

    QString text(const StoredUtf8& cell) const { return cell.text(utf8); }
    // The row as byKind reads it, with the time given (byKind's, read from the row's time text).
    AgendaDoc doc(const Row& row, const QDateTime& updatedAt) const;
};

// Raises as byKind does.
AgendaDocsStored agendaDocsStored(const QString& kind);

} // namespace zelvora
