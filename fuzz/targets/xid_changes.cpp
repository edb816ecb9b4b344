// What a partner sends: a JSON document whose "shares" go through the share merge and whose
// "changes" go through the acceptance check, against a small library with one received and one
// owned share. Neither may fail; the merge never makes a share this user's own nor touches a
// partner row, and an accepted change always names an active share, is an update with a row of
// a table that may cross, and keeps its key equal to the row id.
#include "xid_fuzz_side.h"

#include "util/json_reader.h"
#include "util/json_text.h"

using namespace zelvora;
using Json = nlohmann::ordered_json;

namespace {

void resetXidRows(AppDatabase& db) {
    db.sql().execScript(QStringLiteral(
        "DELETE FROM xid_shares; DELETE FROM xid_partners; DELETE FROM kqz_folders; DELETE FROM kqz_books;"
        "DELETE FROM kqz_paras; DELETE FROM kqz_suggestions;"
        "INSERT INTO xid_partners (pid, name, status) VALUES ('bob', 'Bob', 'ok');"
        "INSERT INTO kqz_folders (uid, parent_uid) VALUES ('fS', ''), ('fS1', 'fS'), ('fMine', ''), ('fO', "
        "'');"
        "INSERT INTO kqz_books (uid, folder_uid) VALUES ('bS', 'fS1'), ('bMine', 'fMine'), ('bO', 'fO');"
        "INSERT INTO kqz_paras (id, uid, book_uid, author) VALUES ('pOwn', 'u1', 'bO', 'alice');"
        "INSERT INTO xid_shares (id, partner, folder_uid, mine, owner_state, recv_state, sent) VALUES"
        " ('bob|fS', 'bob', 'fS', 0, 'offered', 'accepted', 1), ('bob|fO', 'bob', 'fO', 1, 'offered', "
        "'accepted', 1),"
        " ('bob|fX', 'bob', 'fX', 0, 'stopped', 'accepted', 1);"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    JsonReader::Limits limits;
    limits.maxDepth = 64;
    const JsonReader::Result doc = JsonReader::read(fuzz::bytesOf(data, size), limits);
    if (!doc.ok()) return 0;
    fuzz::XidFuzzSide& side = fuzz::xidFuzzSide();
    resetXidRows(*side.db);
    Database& sql = side.db->sql();
    try {
        const Json* shares = doc.value.is_object() ? JsonText::member(doc.value, "shares") : nullptr;
        side.engine->_mergeShares(QStringLiteral("bob"), shares ? *shares : doc.value);
        if (sql.scalar(QStringLiteral("SELECT COUNT(*) FROM xid_shares WHERE mine = 1")).toLongLong() != 1)
            __builtin_trap();
        if (sql.scalar(QStringLiteral("SELECT status FROM xid_partners WHERE pid = 'bob'")).toString() !=
            u"ok")
            __builtin_trap();
        if (sql.scalar(QStringLiteral("SELECT COUNT(*) FROM xid_shares WHERE partner <> 'bob'"))
                .toLongLong() != 0)
            __builtin_trap();

        resetXidRows(*side.db);
        const XidCtx ctx = side.engine->_ctx(QStringLiteral("bob"));
        const Json* changes = doc.value.is_object() ? JsonText::member(doc.value, "changes") : nullptr;
        const Json& list = changes ? *changes : doc.value;
        if (!list.is_array()) return 0;
        for (const Json& object : list) {
            const std::optional<SyncChange> c = side.engine->_acceptIncoming(ctx, object);
            if (!c) continue;
            const QString x = XidEngine::_str(object, "x");
            if (!ctx.shares.contains(x) || c->op != u"u" || !c->row || !c->row->is_object() ||
                !XidEngine::_xTables().contains(c->table))
                __builtin_trap();
            const char* key =
                c->table == u"kqz_paras" || c->table == u"community_events" || c->table == u"agenda_docs"
                    ? "id"
                : c->table == u"kqz_suggestions" ? "sid"
                                                 : "uid";
            if (XidEngine::_str(*c->row, key) != c->rid) __builtin_trap();
        }
    } catch (const std::exception&) {
        // Nothing a partner sends may make the checks throw.
        __builtin_trap();
    }
    return 0;
}
