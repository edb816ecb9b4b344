// The paragraph step of the reconcile pass: translations other devices made reach this library,
// directly when they were made from the text shown here, else as open suggestions.

#include "services/sync/bridge/kqz_bridge_pass.h"

#include "services/shell/signal_wait.h"
#include "services/sync/xid/xid.h"
#include "util/iso_time.h"
#include "util/kill_point.h"

#include <exception>
#include <stdexcept>

namespace zelvora::kqz {

namespace {

struct ReceivedTranslation {
    QString id;
    QString uid;
    QString bookUid;
    QString text;
    QString base;
    QString author;
    QString authorName;
    QString editedAt;
    bool partner = false;
};

QString partnerKey(const QString& author) {
    QString a = author.trimmed();
    while (a.startsWith(u'@'))
        a.remove(0, 1);
    return a.trimmed().toLower();
}

} // namespace

QCoro::Task<> reconcileParagraphs(ReconcilePass& pass) {
    const QString me = KqzBridge::meta(*pass.db, QStringLiteral("dev")).value_or(QString());
    const QHash<QString, QSet<QString>> partners = Xid::sharedBookPartners(*pass.db);

    // What is new, in one read: equal times are dealt with in one order on every device.
    QList<ReceivedTranslation> rows;
    pass.sql().forEach(
        QStringLiteral("SELECT p.id, p.uid, p.book_uid, p.text, p.base, p.author, p.author_name, p.edited_at FROM "
                       "kqz_paras p LEFT JOIN kqz_seen s ON s.id = p.id WHERE p.dev <> ? AND (s.id IS NULL OR "
                       "s.edited_at <> p.edited_at) ORDER BY p.edited_at, p.id"),
        {me}, [&](const SqlCursor& c) {
            ReceivedTranslation r{c.text(0), c.text(1), c.text(2), c.text(3), c.text(4),
                                  c.text(5), c.text(6), c.text(7), false};
            if (!partners.isEmpty()) {
                const auto it = partners.constFind(r.bookUid);
                r.partner = it != partners.constEnd() && it->contains(partnerKey(r.author));
            }
            rows.append(std::move(r));
        });
    if (rows.isEmpty()) co_return;

    // The newest row of the user's own devices per paragraph may stand in for a stale package text.
    QHash<QString, qsizetype> newestOwn;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (!rows.at(i).partner) newestOwn.insert(rows.at(i).uid, i);

    const int chunk = std::max(1, pass.options.paraChunk);
    for (qsizetype start = 0; start < rows.size(); start += chunk) {
        if (start > 0) {
            auto turn = sleepFor(std::chrono::milliseconds(0));
            co_await turn;
        }
        Database& sql = pass.sql();
        std::exception_ptr failure;
        // The marker is set and cleared inside one transaction, never across a wait, so a
        // translation the user saves between chunks is recorded as this device's own.
        sql.transaction([&] {
            sql.exec(QStringLiteral("INSERT INTO kqz_quiet (x) VALUES (1)"));
            const qsizetype end = std::min<qsizetype>(rows.size(), start + chunk);
            for (qsizetype i = start; i < end; ++i) {
                const ReceivedTranslation& r = rows.at(i);
                try {
                    const std::optional<QString> local = KqzBridge::localOf(*pass.db, QStringLiteral("para"), r.uid);
                    if (!local) continue; // applied once the paragraph is here
                    bool ok = false;
                    const qint64 paraId = local->toLongLong(&ok);
                    if (!ok) throw std::runtime_error(("paragraph id is not a number: " + *local).toStdString());
                    const QString cur = pass.noteOf ? pass.noteOf(paraId) : QString();
                    if (r.text != cur && !(r.base.trimmed().isEmpty() && !cur.trimmed().isEmpty() && r.bookUid.isEmpty())) {
                        bool direct = !r.partner && r.base == cur;
                        // Read afresh: the book step of this very pass may have adopted the book.
                        const QString pkgKey = packageTextKey(r.uid);
                        std::optional<QVariantMap> packageText;
                        if (!direct && !r.partner && newestOwn.value(r.uid, -1) == i)
                            packageText = sql.queryOne(QStringLiteral("SELECT v FROM kqz_lstate WHERE k = ?"), {pkgKey});
                        if (packageText && text(packageText->value(QStringLiteral("v"))) == KqzBridge::hashOf(cur))
                            direct = true;
                        if (direct) {
                            if (pass.setNote) pass.setNote(paraId, r.text);
                            sql.exec(QStringLiteral("INSERT INTO paragraph_histories (paragraph_id, field_name, "
                                                    "old_value, new_value, note, changed_at) VALUES (?, 'userNote', "
                                                    "?, ?, ?, ?)"),
                                     {paraId, cur, r.text, QStringLiteral("KQZ01 \u2190 ") + r.authorName,
                                      isoUtcNow()});
                            if (packageText) sql.exec(QStringLiteral("DELETE FROM kqz_lstate WHERE k = ?"), {pkgKey});
                            ++pass.count;
                        } else {
                            SuggestionOptions o;
                            o.at = r.editedAt;
                            if (KqzBridge::addSuggestion(*pass.db, r.author, r.authorName, r.base, r.bookUid, r.text,
                                                         r.uid, o))
                                ++pass.count;
                        }
                    }
                    sql.exec(QStringLiteral("INSERT OR REPLACE INTO kqz_seen (id, edited_at) VALUES (?, ?)"),
                             {r.id, r.editedAt});
                } catch (...) {
                    failure = std::current_exception();
                    break;
                }
            }
            // Rows dealt with before a failure stay dealt with.
            sql.exec(QStringLiteral("DELETE FROM kqz_quiet"));
        });
        killPoint("kqz.paras.chunk");
        if (failure) std::rethrow_exception(failure);
    }
}

} // namespace zelvora::kqz
