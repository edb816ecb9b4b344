// A request any device may post under "/x1/": the input's first line is the path, the rest its
// JSON body. Answering must never fail; a body not addressed to this user's group tag gets no
// answer, only "/x1/req" may add a partner row and only as "incoming", and nothing makes an
// existing partner's key or status change.
#include "xid_fuzz_side.h"

#include "services/sync/sync_crypto.h"
#include "util/json_reader.h"
#include "util/json_text.h"

using namespace zelvora;
using Json = nlohmann::ordered_json;

namespace {

// Every partner row but one.
QString partnerState(Database& sql, const QString& except) {
    QString out;
    for (const QVariantMap& r : sql.query(
             QStringLiteral("SELECT pid, status, their_pub FROM xid_partners WHERE pid <> ? ORDER BY pid"),
             {except}))
        out += r.value(QStringLiteral("pid")).toString() + u'=' +
               r.value(QStringLiteral("status")).toString() + u'/' +
               r.value(QStringLiteral("their_pub")).toString() + u';';
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QByteArray input = fuzz::bytesOf(data, size);
    const qsizetype cut = input.indexOf('\n');
    const QString path = QString::fromUtf8(cut < 0 ? input : input.left(cut));
    JsonReader::Limits limits;
    limits.maxDepth = 64;
    const JsonReader::Result doc = JsonReader::read(cut < 0 ? QByteArray() : input.mid(cut + 1), limits);
    if (!doc.ok()) return 0;
    fuzz::XidFuzzSide& side = fuzz::xidFuzzSide();
    Database& sql = side.db->sql();
    sql.execScript(QStringLiteral(
        "DELETE FROM xid_partners; DELETE FROM xid_shares;"
        "INSERT INTO xid_partners (pid, name, status, their_pub) VALUES ('bob', 'Bob', 'ok', 'BOBPUB'),"
        " ('dee', 'Dee', 'declined', 'DEEPUB');"
        "INSERT INTO xid_shares (id, partner, folder_uid, mine, owner_state, recv_state) VALUES"
        " ('bob|fO', 'bob', 'fO', 1, 'offered', 'accepted');"));
    // A partner request may add or renew the row of its sender, and only that one.
    const QString from =
        path == u"/x1/req" ? SyncCrypto::normalizeId(XidEngine::_str(doc.value, "from")) : QString();
    const QString before = partnerState(sql, from);
    const QString bob = partnerState(sql, QString());
    const QString shares =
        sql.scalar(QStringLiteral("SELECT group_concat(id || owner_state || recv_state) FROM xid_shares"))
            .toString();
    std::optional<Json> answer;
    try {
        answer = test::awaitTask(side.engine->handle(path, doc.value, QStringLiteral("10.9.9.9")), 60000);
    } catch (...) {
        // handle() turns every failure into no answer.
        __builtin_trap();
    }
    const bool addressed = XidEngine::_str(doc.value, "to") == side.engine->myGroupTag();
    if (answer && !addressed && (path == u"/x1/req" || path == u"/x1/hello")) __builtin_trap();
    // Without a session nothing may change the shares, and only a request adds a waiting row.
    if (sql.scalar(QStringLiteral("SELECT group_concat(id || owner_state || recv_state) FROM xid_shares"))
            .toString() != shares)
        __builtin_trap();
    if (partnerState(sql, from) != before) __builtin_trap();
    if (partnerState(sql, QString()) != bob) {
        // Bob is "ok": another key never changes him, so any change is a new or renewed request.
        const std::optional<XidPartner> row = Xid::partner(*side.db, from);
        if (!row || row->status != u"incoming" || from == u"bob") __builtin_trap();
    }
    return 0;
}
