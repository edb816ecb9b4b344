// One request to a sync node, as a peer on the network would send it: the first line is the path,
// the rest the body. A body that begins with "@sealed\n" is the payload of a sealed request, sealed
// under a session the target opened itself, so the handlers behind the seal see the bytes too.
#include "support/fuzz_support.h"

#include "models/app_database.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/lan/sync_http_server.h"
#include "services/sync/lan/sync_node.h"
#include "support/temp_home.h"
#include "util/json_reader.h"

#include <QDir>
#include <memory>

using namespace zelvora;

namespace {

using Json = nlohmann::ordered_json;

// Sends one request per input to a sync node that lives as long as the process. The input is split
// into path and body; a marked body is first sealed under a session from fuzzOpenSession, then
// everything goes through the node's _handle. What one input stores in the node's database is
// still there for the next. The answer must come in time, with one of three statuses, and as a
// JSON object when it is 200.
const QString kServer = QStringLiteral("dSERVERSERVER");
const QString kClient = QStringLiteral("dCLIENTCLIENT");

// token, sessionKey and n belong together: n numbers the requests sealed under the current session
// and starts again at 0 with a new one.
struct FuzzNode {
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SyncStore> store;
    std::unique_ptr<SyncNode> node;
    QString token;
    QByteArray sessionKey;
    qint64 n = 0;
};

// Calls handleRequest directly, without the HTTP wrapping the fuzzed requests get, and waits up to
// 60 seconds. Only the handshake uses it.
std::optional<Json> fuzzAsk(SyncNode& node, const QString& path, const Json& body) {
    return test::awaitTask(node.handleRequest(path, body, QHostAddress(QStringLiteral("127.0.0.1"))), 60000);
}

// Hello and auth as a member device, for the session the sealed inputs use.
bool fuzzOpenSession(FuzzNode& f) {
    // The key and gid are read from the node itself, so both sides of the handshake start from the
    // same group. The order is fixed: the share goes out with hello, finish needs the pb that
    // comes back, and the confirmation and session key are used only after finish has succeeded.
    SyncHandshake hs = SyncHandshake::client(f.node->key);
    Json hello = Json::object();
    hello["gid"] = f.node->gid.toStdString();
    hello["dev"] = kClient.toStdString();
    hello["nc"] = "fuzz-nonce";
    hello["pa"] = hs.share().toStdString();
    const std::optional<Json> answer = fuzzAsk(*f.node, QStringLiteral("/v1/hello"), hello);
    if (!answer) return false;
    const QString ns = QString::fromStdString((*answer)["ns"].get<std::string>());
    if (!hs.finish(f.node->gid, kClient, kServer, QString::fromStdString((*answer)["pb"].get<std::string>())))
        return false;
    Json auth = Json::object();
    auth["dev"] = kClient.toStdString();
    auth["ns"] = ns.toStdString();
    auth["m"] = hs.confirmation().toStdString();
    const std::optional<Json> authAnswer = fuzzAsk(*f.node, QStringLiteral("/v1/auth"), auth);
    if (!authAnswer) return false;
    // The token arrives sealed in c. It opens only with the session key and the same ns the node
    // gave in its hello answer.
    const Json admitted = SyncCrypto::openNow(hs.sessionKey(), QString::fromStdString((*authAnswer)["c"].get<std::string>()),
                                              SyncNode::authAd(ns));
    f.token = QString::fromStdString(admitted["token"].get<std::string>());
    f.sessionKey = hs.sessionKey();
    return true;
}

FuzzNode& fuzzNode() {
    static FuzzNode f = [] {
        fuzz::setUpProcess();
        FuzzNode made;
        const QString dir = QDir(test::TempHome::current()->path()).filePath(QStringLiteral("sync-request"));
        made.db = AppDatabase::openForPath(dir + QStringLiteral("/db/tavir_scripture.sqlite"));
        KqzBridge::install(*made.db);
        // IF NOT EXISTS lets this run whether or not opening the database or installing the bridge
        // has already made a table of that name.
        made.db->sql().execScript(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS contacts (id TEXT PRIMARY KEY, display_name TEXT NOT NULL DEFAULT '', "
            "photo_path TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '');"
            "CREATE TABLE IF NOT EXISTS contact_groups (id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '');"
            "CREATE TABLE IF NOT EXISTS contact_group_members (contact_id TEXT NOT NULL, group_id TEXT NOT NULL, "
            "PRIMARY KEY (contact_id, group_id));"
            "CREATE TABLE IF NOT EXISTS finance_entries (id TEXT PRIMARY KEY, receipts_json TEXT NOT NULL DEFAULT '[]');"
            "CREATE TABLE IF NOT EXISTS app_lists (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL, d TEXT NOT NULL DEFAULT '')"));
        const QString files = dir + QStringLiteral("/files/");
        QDir().mkpath(files + QStringLiteral("receipts"));
        made.store = std::make_shared<SyncStore>(made.db->connection(), [files](const QString& kind) -> std::optional<QString> {
            if (kind != u"receipts" && kind != u"contact_photos" && kind != u"kqz_pkgs") return std::nullopt;
            return files + kind;
        });
        // The tables are in place before the store is installed over them. kClient is then entered
        // as a member, the device fuzzOpenSession signs in as.
        made.store->install(kServer);
        made.store->setMeta(QStringLiteral("role"), QStringLiteral("owner"));
        made.store->putMember(kClient, QStringLiteral("client"), QStringLiteral("Linux"), kServer);
        made.db->sql().exec(QStringLiteral("INSERT OR IGNORE INTO contacts (id, display_name) VALUES ('c1', 'Ann')"));
        made.node = std::make_unique<SyncNode>(kServer, QStringLiteral("server"), SyncCrypto::groupTag(QStringLiteral("fuzz.user")),
                                               QByteArray(32, 'k'), false, made.store);
        return made;
    }();
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzNode& f = fuzzNode();
    const QByteArray input = fuzz::bytesOf(data, size);
    // The input /v1/hello, a line break and {} gives that path and the body {}. Without a line
    // break the whole input is the path and the body stays empty.
    const qsizetype cut = input.indexOf('\n');
    const QString path = QString::fromLatin1(cut < 0 ? input : input.left(cut));
    QByteArray body = cut < 0 ? QByteArray() : input.mid(cut + 1);
    if (body.startsWith("@sealed\n")) {
        // Sessions do not outlive their time, so a long run opens new ones.
        if (f.token.isEmpty() || f.n > 200) {
            // The test is n > 200 before counting up, so a session carries at most 201 sealed
            // requests; the next one finds n at 201 and opens a new session.
            f.n = 0;
            if (!fuzzOpenSession(f)) __builtin_trap();
        }
        JsonReader::Limits limits;
        limits.maxDepth = 64;
        // The marker with its line break is 8 bytes, so the JSON begins at offset 8. Text that
        // does not parse leaves before n is raised, so no number is skipped.
        const JsonReader::Result inner = JsonReader::read(body.mid(8), limits);
        if (!inner.ok()) return 0;
        f.n += 1;
        Json sealed = Json::object();
        sealed["token"] = f.token.toStdString();
        sealed["n"] = f.n;
        // The path, token and number are bound into the seal, so they must be the very values sent
        // in the open; n is therefore raised before this.
        sealed["c"] = SyncCrypto::sealNow(f.sessionKey, inner.value, SyncNode::requestAd(path, f.token, f.n)).toStdString();
        body = QByteArray::fromStdString(sealed.dump());
    }
    SyncHttpRequest request;
    request.method = "POST";
    request.path = path;
    request.body = body;
    request.remote = QHostAddress(QStringLiteral("127.0.0.1"));
    SyncHttpAnswer answer;
    try {
        answer = test::awaitTask(f.node->_handle(request), 60000);
    } catch (const test::TaskTimedOut&) {
        // A request still unanswered after 60 seconds counts as a hang. Other exceptions are not
        // caught here and end the process.
        __builtin_trap();
    }
    // Every request is answered, refused or turned away as malformed; nothing else.
    if (answer.status != 200 && answer.status != 400 && answer.status != 403) __builtin_trap();
    // Only a 200 has its body checked; 400 and 403 may carry anything.
    if (answer.status == 200) {
        const JsonReader::Result out = JsonReader::read(answer.body, JsonReader::Limits{});
        if (!out.ok() || !out.value.is_object()) __builtin_trap();
    }
    return 0;
}
