#pragma once

#include "models/mail_header_item.h"

#include <QList>
#include <QString>
#include <utility>
#include <vector>

namespace zelvora {

// The unified list, merged as its accounts' answers come in: each answer is sorted, matched
// against the rows on screen and merged into the rows so far when it arrives, so the last one
// leaves little to do. Whatever order the answers come in, the rows and their order are those
// mailMergeNewestFirst makes of the accounts' lists in the accounts' order.
class MailUnifiedMerge {
  public:
    // Where a row's date puts it, newest first: a valid date by its moment, then an invalid
    // one, then none; the order QDateTime's comparison gives, worked out once per row.
    struct Age {
        int rank = 2;
        qint64 ms = 0;
        bool operator==(const Age&) const = default;
    };
    // One account's answer made ready to merge: its rows as its server listed them, and the same
    // rows newest first beside their ages. Plain values that share nothing with the rows on
    // screen, so any thread may make them and hand them over whole.
    struct Prepared {
        QList<MailHeaderItem> rows;
        QList<MailHeaderItem> sorted;
        std::vector<Age> ages;
    };
    static Prepared prepare(QList<MailHeaderItem> rows);

    explicit MailUnifiedMerge(qsizetype accounts);

    // Account `index`'s rows as its server listed them, all stamped with `accountId`; a row equal
    // to one of `shown` is that shown object, as mpRefs gives it. An account's second answer is
    // ignored.
    void add(qsizetype index, const QString& accountId, const QList<MailHeaderItem>& rows, const QList<MailHeaderRef>& shown);
    void add(qsizetype index, const QString& accountId, Prepared rows, const QList<MailHeaderRef>& shown);
    // Matches the rows again of the accounts that were matched against another list than `shown`.
    void rematch(const QList<MailHeaderRef>& shown);

    // All rows so far, newest first, undated after dated.
    const QList<MailHeaderRef>& refs() const { return _refs; }
    // The same rows as values.
    const QList<MailHeaderItem>& rows() const { return _rows; }
    // The rows as values, taken out: the merge holds none of them after.
    QList<MailHeaderItem> takeRows() { return std::exchange(_rows, {}); }
    // An account's rows as its server listed them; empty before its answer.
    const QList<MailHeaderItem>& accountRows(qsizetype index) const { return _parts[size_t(index)].rows; }

  private:
    static Age _ageOf(const MailHeaderItem& h);
    static bool _newer(const Age& a, const Age& b) { return a.rank != b.rank ? a.rank < b.rank : a.ms > b.ms; }
    struct Part {
        QString id;
        QList<MailHeaderItem> rows;
        std::vector<Age> ages; // newest first
        QList<MailHeaderRef> matchedAgainst;
        bool in = false;
    };
    // Where a merged row comes from: its account and its place among that account's rows,
    // newest first.
    struct Place {
        int account;
        int at;
    };
    bool _before(const Place& a, const Place& b) const;
    static QList<MailHeaderRef> _shownOf(const QList<MailHeaderRef>& shown, const QString& accountId);

    std::vector<Part> _parts;
    std::vector<Place> _places;
    QList<MailHeaderRef> _refs;
    QList<MailHeaderItem> _rows;
};

} // namespace zelvora
