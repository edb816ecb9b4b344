/*
 * Reads a stored draft into a plain value, leniently, so that one damaged column does not lose the
 * whole draft. Each column goes through a helper that answers with a fallback where it cannot read
 * the value; the time goes through the function shared with the other mail records. The remaining
 * methods copy a draft under a new id, split address texts and write the attachment list in the
 * form that fromRow reads back.
 */
#include "models/mail_local_draft.h"

#include "models/mail_local_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace zelvora {

namespace {

// A column missing from the map counts as null and takes the fallback. A stored empty text is not
// null and is kept, so an empty mode does not become "create".
QString mldText(const QVariantMap& row, const char* column, const QString& fallback = {}) {
    const QVariant v = row.value(QString::fromLatin1(column));
    return v.isNull() ? fallback : v.toString();
}

QStringList mldAttachments(const QVariant& value) {
    if (value.isNull()) return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
    QStringList paths;
    for (const QJsonValue& v : doc.array()) {
        if (v.isString()) {
            paths.append(v.toString());
            continue;
        }
        // A number or a nested value in its JSON text: the list element, brackets cut off.
        const QByteArray one = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        // QJsonDocument holds only an array or an object at its top, hence the one-element list.
        // For {"a":1} the text is [{"a":1}], 9 bytes long, and the middle 7 are kept.
        paths.append(QString::fromUtf8(one.mid(1, one.size() - 2)));
    }
    return paths;
}

std::optional<qint64> mldUid(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    default:
        break;
    }
    bool ok = false;
    // Takes numbers stored as text: " 42 " gives 42, while "42a", "42.5" and an empty text give
    // none. The ok flag keeps a failed conversion from passing as uid 0.
    const qint64 n = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

MailLocalDraft MailLocalDraft::fromRow(const QVariantMap& row) {
    MailLocalDraft d;
    d.id = mldText(row, "id");
    d.accountId = mldText(row, "account_id");
    d.mode = mldText(row, "mode", QStringLiteral("create"));
    d.to = mldText(row, "to_addrs");
    d.cc = mldText(row, "cc_addrs");
    d.subject = mldText(row, "subject");
    d.body = mldText(row, "body");
    d.attachments = mldAttachments(row.value(QStringLiteral("attachments_json")));
    d.signatureId = mldText(row, "signature_id");
    d.sigBlock = mldText(row, "sig_block");
    d.quoteAnchor = mldText(row, "quote_anchor");
    d.serverUid = mldUid(row.value(QStringLiteral("server_uid")));
    d.serverMailbox = mldText(row, "server_mailbox");
    d.syncState = mldText(row, "sync_state", QStringLiteral("pending"));
    d.updatedAt = mailStoredTime(row.value(QStringLiteral("updated_at")));
    return d;
}

// Everything but the id and the sync state is carried over, the server uid, server mailbox and
// update time included; a caller who wants those cleared has to do it on the copy.
MailLocalDraft MailLocalDraft::copyWith(const QString& newId, const QString& newSyncState) const {
    MailLocalDraft d = *this;
    d.id = newId;
    d.syncState = newSyncState;
    return d;
}

QStringList MailLocalDraft::_split(const QString& text) {
    QStringList out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        // The loop runs one step past the last character so that the end of the text closes the
        // final piece like a separator; testing i < n first keeps at() within range. "a; b,,"
        // yields "a" and "b", and the two empty pieces are dropped.
        if (i < n && text.at(i) != QLatin1Char(',') && text.at(i) != QLatin1Char(';')) continue;
        const QString piece = text.mid(start, i - start).trimmed();
        if (!piece.isEmpty()) out.append(piece);
        start = i + 1;
    }
    return out;
}

QString MailLocalDraft::attachmentsJson(const QStringList& paths) {
    // An empty list is written as "[]", which reads back as no attachments.
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact));
}

} // namespace zelvora
