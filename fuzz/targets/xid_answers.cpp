// What a partner's device answers to this user's exchange: the input's first line is merged into
// an honest hello answer, every later line is the opened reply to the next sealed request (share
// rows, pull pages, file chunks, pushes), sealed here as a real partner would. The exchange must
// end with a result and never throw; without the end proof nothing ends the partnership; files
// land only as the wanted package or its partial copy in the packages folder.
#include "support/fuzz_support.h"

#include "models/app_database.h"
#include "platform/credential_store.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/lan/sync_node.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/xid/xid_engine.h"
#include "support/fake_credential_store.h"
#include "util/json_reader.h"

#include <QDir>
#include <memory>

using namespace zelvora;
using Json = nlohmann::ordered_json;

namespace {

// Both ends use these same bytes: resetAnswersSide stores their base64 in bob's row, and the
// scripted partner makes its hello MAC and session key from them.
const QByteArray kAnswersPairKey(32, 'q');

struct XidAnswersSide {
    QString pkgDir;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SyncStore> store;
    std::unique_ptr<XidEngine> engine;
};

// The side is built on the first call and handed back on later ones. Both statics are plain
// pointers that are never deleted, so no destructor runs at exit and the folder outlives the
// database opened inside it.
XidAnswersSide& answersSide() {
    static fuzz::InputFolder* folder = new fuzz::InputFolder(fuzz::InputFolder::Storage::memory);
    static XidAnswersSide* side = [] {
        // The fake store is set before the database and the engine are made, so neither can start
        // out with another one.
        CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
        auto* s = new XidAnswersSide;
        s->pkgDir = QDir(folder->path()).filePath(QStringLiteral("files/kqz_pkgs"));
        QDir().mkpath(s->pkgDir);
        s->db = AppDatabase::openForPath(QDir(folder->path()).filePath(QStringLiteral("db/tavir_scripture.sqlite")));
        // SQLite then does not wait for the disk at each commit; the rows are rewritten for every
        // input, so nothing here needs to be durable.
        s->db->sql().exec(QStringLiteral("PRAGMA synchronous = OFF"));
        KqzBridge::install(*s->db);
        Xid::install(*s->db);
        const QString pkgDir = s->pkgDir;
        // The callback keeps its own copy of the path and knows one kind, kqz_pkgs; any other kind
        // has no folder.
        s->store = std::make_shared<SyncStore>(s->db->connection(), [pkgDir](const QString& kind) -> std::optional<QString> {
            if (kind == u"kqz_pkgs") return pkgDir;
            return std::nullopt;
        });
        s->store->install(QStringLiteral("dFUZZANSWER01"));
        s->engine = std::make_unique<XidEngine>(s->db, s->store, QStringLiteral("alice"), QStringLiteral("Alice"),
                                                QStringLiteral("dFUZZANSWER01"), QStringLiteral("Fuzz"));
        return s;
    }();
    return *side;
}

// The partnership with bob, one folder he shares with a book whose package is wanted.
void resetAnswersSide(XidAnswersSide& s) {
    Database& sql = s.db->sql();
    // Rows left by one input would make the next run depend on it, so they are replaced by the
    // same small set. Book b1 lies in folder fB, and its package is listed as missing with no
    // tries yet, which gives the exchange a file to ask for.
    sql.execScript(QStringLiteral(
        "DELETE FROM xid_shares; DELETE FROM kqz_folders; DELETE FROM kqz_books; DELETE FROM kqz_paras;"
        "DELETE FROM sync_files_missing; DELETE FROM sync_cursors;"
        "INSERT INTO kqz_folders (uid, root_uid) VALUES ('fB', 'fB');"
        "INSERT INTO kqz_books (uid, folder_uid) VALUES ('b1', 'fB');"
        "INSERT INTO sync_files_missing (kind, name, tries) VALUES ('kqz_pkgs', 'b1.qrvpkg', 0);"));
    XidPartnerWrite w;
    w.status = QStringLiteral("ok");
    w.key = QString::fromLatin1(kAnswersPairKey.toBase64());
    w.name = QStringLiteral("Bob");
    w.myPub = QString::fromLatin1(QByteArray(32, 'm').toBase64());
    w.theirPub = QString::fromLatin1(QByteArray(32, 't').toBase64());
    Xid::putPartner(*s.db, QStringLiteral("bob"), w);
    Xid::putShare(*s.db, QStringLiteral("fB"), false, QStringLiteral("bob"),
                  {QStringLiteral("offered"), QStringLiteral("accepted"), 1, {}});
    // System and hidden entries are removed too, because the check after the exchange lists with
    // the same filters and would blame this input for a file left by an earlier one.
    for (const QString& name : QDir(s.pkgDir).entryList(QDir::Files | QDir::System | QDir::Hidden))
        QFile::remove(QDir(s.pkgDir).filePath(name));
}

// A partner that answers honestly around the scripted replies.
struct AnswersScript {
    QList<Json> lines;
    QString deviceId;
    // Taken from the hello request; the session key is derived from it, so the hello must be
    // answered before any sealed reply.
    QString nc;
    qsizetype next = 1;
};

const QString& answersBobDev() {
    static const QString dev = QStringLiteral("dBOBFUZZ00001");
    return dev;
}

// One value has to serve the hello's "ns", its MAC and the session key, otherwise the honest parts
// would not agree with each other.
const QString& answersNs() {
    static const QString ns = QStringLiteral("servernonceservernonce");
    return ns;
}

Json answersHello(AnswersScript& s, const Json& body) {
    s.nc = XidEngine::_str(body, "nc");
    Json answer = {{"st", "ok"},
                   {"dev", answersBobDev().toStdString()},
                   {"name", "Bob"},
                   {"plat", "Linux"},
                   {"ns", answersNs().toStdString()},
                   {"ep", "epbob1"},
                   {"m", SyncCrypto::mac(kAnswersPairKey, XidEngine::_helloMacText(s.nc, answersNs(), QStringLiteral("alice"),
                                                                                  s.deviceId, answersBobDev()))
                             .toStdString()}};
    // Members of the first line replace honest ones of the same name or are added. {"ep": "x"}
    // leaves everything the MAC was made from as it was, while a new "dev" no longer matches it. A
    // first line that is not an object changes nothing.
    if (!s.lines.isEmpty() && s.lines.first().is_object())
        for (auto it = s.lines.first().begin(); it != s.lines.first().end(); ++it) answer[it.key()] = it.value();
    return answer;
}

Json answersSealed(AnswersScript& s, const QString& path, const Json& body) {
    const QByteArray sessionKey = SyncCrypto::sessionKey(kAnswersPairKey, s.nc, answersNs());
    // The auth step uses up no script line. Its token "tok" is the one that the seal of every
    // later reply is bound to.
    if (path == u"/x1/auth")
        return Json{{"c", SyncCrypto::sealNow(sessionKey, Json{{"st", "ok"}, {"token", "tok"}},
                                              QByteArray("x1|/x1/auth|s|") + answersNs().toUtf8())
                              .toStdString()}};
    // Running out of lines ends in a refusal, so the number of lines in the input bounds the
    // number of scripted replies.
    if (s.next >= s.lines.size()) throw SyncHttpFailure(QString::fromLatin1("HTTP 403"), 403);
    // The request's number goes into the associated data, so the reply is tied to its path, token
    // and number. A missing or non-integer "n" counts as 0.
    const qint64 n = body.contains("n") && body["n"].is_number_integer() ? body["n"].get<qint64>() : 0;
    return Json{{"c", SyncCrypto::sealNow(sessionKey, s.lines.at(s.next++),
                                          XidEngine::_sealAd(path, 's', QString::fromLatin1("tok"), n))
                          .toStdString()}};
}

// The parameters are taken by value because a coroutine keeps them in its own frame, where a
// reference could outlive what it points to.
QCoro::Task<Json> answersPartner(std::shared_ptr<AnswersScript> s, QString path, Json body) {
    if (path == u"/x1/hello") co_return answersHello(*s, body);
    co_return answersSealed(*s, path, body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QList<QByteArray> lines = fuzz::bytesOf(data, size).split('\n');
    JsonReader::Limits limits;
    limits.maxDepth = 64;
    QList<Json> script;
    for (const QByteArray& line : lines) {
        const JsonReader::Result doc = JsonReader::read(line, limits);
        // A line that is not JSON becomes an empty object instead of being dropped, so later lines
        // keep their place in the order of requests.
        script.append(doc.ok() ? doc.value : Json::object());
    }
    XidAnswersSide& side = answersSide();
    resetAnswersSide(side);
    auto script_ = std::make_shared<AnswersScript>();
    script_->lines = script;
    // The hello MAC covers this user's device id, so the script takes it from the engine itself.
    script_->deviceId = side.engine->deviceId();
    const XidPost partner = [script_](QString path, Json body) { return answersPartner(script_, std::move(path), std::move(body)); };
    XidSyncOptions options;
    options.fileChunk = 4096;
    XidResult result;
    try {
        // The partner's 403 is thrown inside the exchange and has to come back as a result; an
        // exception that gets out is a failure.
        result = test::awaitTask(side.engine->syncVia(partner, QStringLiteral("bob"), options), 60000);
    } catch (...) {
        __builtin_trap();
    }
    if (result.status.isEmpty()) __builtin_trap();
    // The fuzzer cannot make the end proof: the partnership stands.
    const std::optional<XidPartner> bob = Xid::partner(*side.db, QStringLiteral("bob"));
    if (!bob || bob->status != u"ok" || bob->key != QString::fromLatin1(kAnswersPairKey.toBase64())) __builtin_trap();
    for (const QString& name : QDir(side.pkgDir).entryList(QDir::Files | QDir::System | QDir::Hidden))
        if (name != u"b1.qrvpkg" && name != u"b1.qrvpkg.xpart") __builtin_trap();
    return 0;
}
