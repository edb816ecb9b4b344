#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace zelvora {

// One message row of a mail list; the fields are named by their keys in the list cache.
struct MailHeaderItem {
    std::optional<QString> mid;
    std::optional<qint64> uid;
    std::optional<qint64> seq;
    QString fn;
    QString fa;
    QString s;
    std::optional<QDateTime> d;
    bool att = false;
    bool r = false;
    qint64 sz = 0;
    QString tn;
    QString ta;
    std::optional<QString> acc;
    std::optional<QString> box;
    int fl = -1;

    // Writes only what is set: nulls, false, 0, empty recipient texts and -1 are left out.
    QJsonObject toJson() const;
    // Defaults for missing members; a member of the wrong kind throws std::invalid_argument;
    // a date that does not parse reads as null.
    static MailHeaderItem fromJson(const QJsonObject& o);
    bool operator==(const MailHeaderItem&) const = default;
};

// All rows of the lists, newest first; undated rows after the dated ones.
QList<MailHeaderItem> mailMergeNewestFirst(const QList<QList<MailHeaderItem>>& lists);
// The flag colour of a message's flags: -1 without \Flagged, else 0..6 from "$MailFlagBit0"–"2".
int mailFlagFromFlags(const std::optional<QStringList>& flags);

// Headers are told apart by identity: a changed header is a new object that replaces the old one.
using MailHeaderRef = std::shared_ptr<const MailHeaderItem>;

} // namespace zelvora
