/*
 * Starts sync peer programs as child processes and checks how they behave when steered from
 * outside. Each HarnessPeer talks to its program over two paths: lines on standard input answered
 * by lines starting with "@@ ", and a command file answered by a state file carrying the same
 * batch id. A test waits for started() before it asks or writes anything, then sends batches with
 * a fresh id each and reads the log and extra parts of the state. Pairing, approval and syncing
 * take an unknown time, so the tests repeat a batch until the wanted state shows up and assert on
 * the last one.
 */
#include "services/sync/dev_harness/dev_harness.h"
#include "support/temp_home.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

using Json = DevHarness::Json;

QString peerBuildDir() {
    return buildDir();
}

// A copy of the peer program with its own HOME and harness folder; line commands for what the
// harness has no operation for (typing an address), command files for the rest.
class HarnessPeer {
  public:
    HarnessPeer(const QString& program, const QString& name, const QString& userId = QStringLiteral("ann.lee")) {
        // The random suffix of eight hex digits keeps two peers with the same name apart. A
        // TempHome must be current when a peer is made, since its path is the base of both
        // folders.
        const QString base = QDir(TempHome::current()->path()).filePath(name + QUuid::createUuid().toString(QUuid::Id128).left(8));
        home = base + QStringLiteral("/home");
        dir = base + QStringLiteral("/harness");
        QDir().mkpath(home);
        QDir().mkpath(dir);
        ::chmod(QFile::encodeName(dir).constData(), 0700);
        // The child gets a copy of this process's environment plus the harness folder. The
        // variable is set for a program without the harness too, so a test can show that it makes
        // no difference there.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(DevHarness::kFolderVariable), dir);
        _process.setProcessEnvironment(env);
        _process.setProgram(QDir(peerBuildDir()).filePath(QStringLiteral("tests/") + program));
        _process.setArguments({QStringLiteral("--home"), home, QStringLiteral("--id"), userId, QStringLiteral("--name"), name});
        // Connected before start() so that no early line is missed. The handler runs while
        // something processes the child's events, such as the waits in started() and ask().
        // canReadLine() leaves a half-received line in the buffer until its end arrives. "@@
        // ready" is stored as "ready"; output without the prefix is dropped.
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] {
            while (_process.canReadLine()) {
                const QString line = QString::fromUtf8(_process.readLine()).trimmed();
                if (line.startsWith(QStringLiteral("@@ "))) _answers.append(line.mid(3));
            }
        });
        _process.start();
    }
    // Asks the program to quit so that it can end by itself, and kills it after five seconds.
    // Waiting again after the kill reaps the child before the QProcess member goes away.
    ~HarnessPeer() {
        if (_process.state() != QProcess::NotRunning) {
            _process.write("quit\n");
            if (!_process.waitForFinished(5000)) {
                _process.kill();
                _process.waitForFinished(5000);
            }
        }
    }
    // Takes the "ready" line off the queue, so call it once and before the first ask(); otherwise
    // "ready" would be returned as the answer to that command. The checks run in order, so a
    // program that fails to start does not cost the 30 second wait.
    bool started() {
        return _process.waitForStarted(10000) && QTest::qWaitFor([this] { return !_answers.isEmpty(); }, 30000) &&
               _answers.takeFirst() == u"ready";
    }
    // Pairs commands with answers purely by order: one line out, the oldest queued line back. A
    // command must therefore print exactly one "@@ " line. Without an answer in 60 seconds the
    // result is "(none)", which makes a comparison in the test fail with a readable value.
    QString ask(const QString& command) {
        _process.write((command + u'\n').toUtf8());
        if (!QTest::qWaitFor([this] { return !_answers.isEmpty(); }, 60000)) return QStringLiteral("(none)");
        return _answers.takeFirst();
    }
    // An empty result means that no token file could be opened, which is how the first test tells
    // a program without the harness from one with it.
    QString token() const {
        QFile file(DevHarness::tokenPath(dir));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }
    // Writes the command under a temporary name and renames it into place, so the reader never
    // finds half a file. QFile::rename does not replace an existing file, so the previous command
    // file has to be consumed before the next batch is written; run() gets there by waiting for
    // the state.
    void write(const Json& ops, int id) const {
        const Json command{{"magic", DevHarness::kMagic.toStdString()}, {"token", token().toStdString()}, {"id", id}, {"ops", ops}};
        QFile file(DevHarness::commandPath(dir) + QStringLiteral(".tmp"));
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::fromStdString(command.dump()));
        file.close();
        QFile::rename(file.fileName(), DevHarness::commandPath(dir));
    }
    // The state file of batch `id`, or null when none came within the limit.
    Json state(int id, int ms = 60000) const {
        Json found;
        const bool came = QTest::qWaitFor(
            [&] {
                // Polled until the file fits. Parsing with exceptions off turns incomplete text
                // into a discarded value, and a state left by an earlier batch has another id;
                // both mean trying again. While batch 3 runs, the file of batch 2 is still there
                // and is passed over.
                QFile file(DevHarness::statePath(dir));
                if (!file.open(QIODevice::ReadOnly)) return false;
                const Json j = Json::parse(file.readAll().toStdString(), nullptr, false);
                if (j.is_discarded() || j["id"] != id) return false;
                found = j;
                return true;
            },
            ms);
        return came ? found : Json(nullptr);
    }
    // The id must differ from the peer's previous one. With a repeated id, state() would accept
    // the old state file at once and return results of the wrong batch.
    Json run(const Json& ops, int id) const {
        write(ops, id);
        return state(id);
    }

    QString home, dir;

  private:
    QProcess _process;
    QStringList _answers;
};

// A null state from a timeout counts as a failure. An empty log counts as success, since no entry
// contradicts it.
bool allOk(const Json& state) {
    if (!state.is_object()) return false;
    for (const Json& e : state["log"])
        if (!e["ok"].get<bool>()) return false;
    return true;
}

// The synced top-level folder "Shared" of a state file, null when it has not arrived.
Json sharedRoot(const Json& state) {
    if (!state.is_object()) return nullptr;
    for (const Json& root : state["state"]["roots"])
        if (root["name"] == "Shared") return root;
    return nullptr;
}

// Returns standard output only. A tool that cannot be run gives an empty string, so a check that
// something is absent needs a companion check that something else is present.
QString commandOutput(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(HarnessPeer, OnlyTheHarnessBuildAnswersCommandFiles) {
    HarnessPeer plain(QStringLiteral("sync_peer"), QStringLiteral("Plain"));
    HarnessPeer steered(QStringLiteral("sync_peer_harness"), QStringLiteral("Steered"));
    ASSERT_TRUE(plain.started());
    ASSERT_TRUE(steered.started());
    EXPECT_TRUE(plain.token().isEmpty());
    ASSERT_FALSE(steered.token().isEmpty());
    const Json ops = Json::array({Json{{"op", "addFolder"}, {"path", "Shared"}}, Json{{"op", "syncInfo"}}});
    // The plain peer gets its batch first. The full round trip of the steered peer that follows is
    // the time in which the plain one could have reacted to the file.
    plain.write(ops, 1);
    const Json state = steered.run(ops, 1);
    ASSERT_TRUE(allOk(state)) << state.dump();
    EXPECT_EQ(state["extra"]["sync"]["device"], "Steered");
    // The harness removes a command file it has taken, which also clears the way for the rename of
    // the next batch.
    EXPECT_FALSE(QFile::exists(DevHarness::commandPath(steered.dir)));
    // The program without the harness never read its command file.
    EXPECT_TRUE(QFile::exists(DevHarness::commandPath(plain.dir)));
    EXPECT_FALSE(QFile::exists(DevHarness::statePath(plain.dir)));
    // Nothing of the harness is in the application or the plain peer.
    const QString build = peerBuildDir();
    EXPECT_FALSE(commandOutput(QStringLiteral("nm"), {QStringLiteral("-C"), QStringLiteral("-D"), build + QStringLiteral("/data/libapp.so")})
                     .contains(QStringLiteral("DevHarness")));
    const QString plainNeeds = commandOutput(QStringLiteral("readelf"), {QStringLiteral("-d"), build + QStringLiteral("/tests/sync_peer")});
    // Shows that readelf really listed the needed libraries, so the missing dev_harness below is
    // not just empty output.
    EXPECT_TRUE(plainNeeds.contains(QStringLiteral("libapp.so")));
    EXPECT_FALSE(plainNeeds.contains(QStringLiteral("dev_harness")));
}

TEST(HarnessPeer, TwoProgramsFormAGroupAndSyncADesignatedFolder) {
    HarnessPeer a(QStringLiteral("sync_peer_harness"), QStringLiteral("Desk"));
    HarnessPeer b(QStringLiteral("sync_peer_harness"), QStringLiteral("Laptop"));
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(b.started());
    // The operations run as one batch and build on each other: the folder is added before the book
    // that goes into it and before it is designated.
    ASSERT_TRUE(allOk(a.run(Json::array({Json{{"op", "setId"}, {"id", "ann.lee"}}, Json{{"op", "syncCreate"}, {"pass", "seven blue hills"}},
                                         Json{{"op", "addFolder"}, {"path", "Shared"}},
                                         Json{{"op", "addBook"}, {"title", "Hymns"}, {"folder", "Shared"}},
                                         Json{{"op", "designate"}, {"path", "Shared"}}}),
                              1)));
    ASSERT_TRUE(allOk(b.run(Json::array({Json{{"op", "setId"}, {"id", "ann.lee"}}, Json{{"op", "syncJoin"}, {"pass", "seven blue hills"}}}), 1)));
    // The port is known only to the running program, so it is asked for and typed into B as an
    // address. "pending" means that B still waits for A's approval.
    const QString port = a.ask(QStringLiteral("port"));
    ASSERT_EQ(b.ask(QStringLiteral("connect 127.0.0.1 : ") + port), QStringLiteral("pending"));
    // A approves whoever waits, until B is a member.
    Json info;
    // Ids start at 2 because batch 1 was used above. The request may reach A after any round, so
    // each round approves again and then looks at the member list.
    for (int round = 2; round < 40; ++round) {
        info = a.run(Json::array({Json{{"op", "syncApproveAll"}}, Json{{"op", "syncInfo"}}}), round);
        if (info["extra"]["sync"]["members"].dump().find("Laptop") != std::string::npos) break;
    }
    // The loop also ends when its rounds run out, so the condition is checked once more here.
    ASSERT_NE(info["extra"]["sync"]["members"].dump().find("Laptop"), std::string::npos) << info.dump();
    // B syncs until the folder and its book have arrived.
    Json arrived;
    for (int round = 2; round < 30; ++round) {
        arrived = b.run(Json::array({Json{{"op", "sync"}}, Json{{"op", "bookState"}, {"book", "Hymns"}}, Json{{"op", "syncInfo"}}}), round);
        // log[1] is the result of bookState, the second operation of the batch. The book and its
        // folder may show up in different rounds, so both are required before stopping.
        if (arrived["log"][1]["ok"] == true && sharedRoot(arrived).is_object()) break;
    }
    ASSERT_EQ(arrived["log"][1]["ok"], true) << arrived.dump();
    EXPECT_EQ(arrived["extra"]["sync"]["role"], "member");
    // The test passes addBook no text, so this paragraph is the one it expects the harness to give
    // a new book, seen here after its way from A to B.
    EXPECT_EQ(arrived["extra"]["book"]["paras"][0]["text"], "시험 문단");
    const Json shared = sharedRoot(arrived);
    ASSERT_TRUE(shared.is_object()) << arrived["state"].dump();
    EXPECT_EQ(shared["books"], Json::array({"Hymns"}));
    EXPECT_TRUE(shared["parent"].is_string());
}

// Runs batches `ops` on `peer` until `good` holds for a state file, at most `tries` times; the last.
Json runUntil(HarnessPeer& peer, int& id, const Json& ops, const std::function<bool(const Json&)>& good, int tries = 40) {
    Json state;
    for (int i = 0; i < tries; ++i) {
        // The id is raised before use and by reference, so the caller's counter holds the last id
        // sent. With a counter of 2 the first try uses 3, and the caller goes on with ++id
        // afterwards.
        state = peer.run(ops, ++id);
        // A timed-out try is null and never reaches `good`, which may therefore index into the
        // state freely. The caller has to test the returned state again, as it may be the last
        // failed try.
        if (state.is_object() && good(state)) break;
    }
    return state;
}

// Matches a part of an entry, so a test can name just the fields it cares about, such as
// "|mine=false|". Entries that are not strings are skipped, and a null list gives false.
bool listHas(const Json& list, const std::string& text) {
    for (const Json& entry : list)
        if (entry.is_string() && entry.get<std::string>().find(text) != std::string::npos) return true;
    return false;
}

TEST(HarnessPeer, PartnersOfTwoIdsShareAnOfferedFolder) {
    HarnessPeer a(QStringLiteral("sync_peer_harness"), QStringLiteral("Ann desk"), QStringLiteral("ann.lee"));
    HarnessPeer b(QStringLiteral("sync_peer_harness"), QStringLiteral("Bo laptop"), QStringLiteral("bo.kim"));
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(b.started());
    int aBatch = 0, bBatch = 0;
    for (HarnessPeer* p : {&a, &b}) {
        // Rounds run only when a batch asks for them.
        ASSERT_EQ(p->ask(QStringLiteral("edit 0")), QStringLiteral("ok"));
        ASSERT_EQ(p->ask(QStringLiteral("all 0")), QStringLiteral("ok"));
    }
    ASSERT_TRUE(allOk(a.run(Json::array({Json{{"op", "syncCreate"}, {"pass", "seven blue hills"}}}), ++aBatch)));
    ASSERT_TRUE(allOk(b.run(Json::array({Json{{"op", "syncCreate"}, {"pass", "seven blue hills"}}}), ++bBatch)));
    // A port of "0" means that the peer is not listening yet. The ports are needed below, where
    // each side is told where to find the other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.ask(QStringLiteral("port")) != u"0" && b.ask(QStringLiteral("port")) != u"0"; }, 60000));
    const QString aId = a.ask(QStringLiteral("id")), bId = b.ask(QStringLiteral("id"));

    const Json asked = a.run(Json::array({Json{{"op", "xidRequest"}, {"partner", "bo.kim"}}}), ++aBatch);
    ASSERT_TRUE(allOk(asked)) << asked.dump();
    EXPECT_TRUE(asked["extra"]["xidRequest"].is_null()) << asked.dump();
    // Gives A the device id and port of B by hand, in the form "xdev <partner> <device id>
    // <port>". B gets the same for A after it has accepted.
    ASSERT_EQ(a.ask(QStringLiteral("xdev bo.kim ") + bId + u' ' + b.ask(QStringLiteral("port"))), QStringLiteral("ok"));
    const Json incoming = runUntil(b, bBatch, Json::array({Json{{"op", "xidInfo"}}}),
                                   [](const Json& s) { return listHas(s["extra"]["xid"]["partners"], "ann.lee|incoming"); });
    ASSERT_TRUE(listHas(incoming["extra"]["xid"]["partners"], "ann.lee|incoming")) << incoming.dump();
    // Accepting makes sense only once the request is listed as incoming, hence the wait before it.
    ASSERT_TRUE(allOk(b.run(Json::array({Json{{"op", "xidAccept"}, {"partner", "ann.lee"}}}), ++bBatch)));
    ASSERT_EQ(b.ask(QStringLiteral("xdev ann.lee ") + aId + u' ' + a.ask(QStringLiteral("port"))), QStringLiteral("ok"));
    const Json paired = runUntil(a, aBatch, Json::array({Json{{"op", "xidSync"}}, Json{{"op", "xidInfo"}}}),
                                 [](const Json& s) { return listHas(s["extra"]["xid"]["partners"], "bo.kim|ok"); });
    ASSERT_TRUE(listHas(paired["extra"]["xid"]["partners"], "bo.kim|ok")) << paired.dump();

    ASSERT_TRUE(allOk(a.run(Json::array({Json{{"op", "addFolder"}, {"path", "Shared"}}, Json{{"op", "addBook"}, {"title", "Psalm"}, {"folder", "Shared"}}}),
                            ++aBatch)));
    // The library scan that the new folder starts may give it its sync id at the same moment as
    // the offer does, and the offer then fails on the id's key: it is asked again.
    const Json offered = runUntil(a, aBatch, Json::array({Json{{"op", "xidOffer"}, {"path", "Shared"}, {"partner", "bo.kim"}}, Json{{"op", "xidInfo"}}}),
                                  [](const Json& s) { return allOk(s); }, 5);
    ASSERT_TRUE(allOk(offered)) << offered.dump();
    EXPECT_TRUE(offered["extra"]["xidOffer"].is_null());
    EXPECT_TRUE(listHas(offered["extra"]["xid"]["shares"], "|Shared|mine=true|")) << offered.dump();
    // The offer may arrive in any round, so every round syncs and answers again. The loop looks
    // only at log[3], the bookState result, because earlier rounds are expected to miss the book.
    const Json arrived = runUntil(b, bBatch,
                                  Json::array({Json{{"op", "xidSync"}}, Json{{"op", "xidAnswerAll"}, {"partner", "ann.lee"}},
                                               Json{{"op", "xidInfo"}}, Json{{"op", "bookState"}, {"book", "Psalm"}}}),
                                  [](const Json& s) { return s["log"][3]["ok"] == true; });
    ASSERT_EQ(arrived["log"][3]["ok"], true) << arrived.dump();
    EXPECT_EQ(arrived["extra"]["book"]["paras"][0]["text"], "시험 문단");
    // The same share is seen from both ends: A listed it with mine=true, B lists it under its
    // partner with mine=false.
    EXPECT_TRUE(listHas(arrived["extra"]["xid"]["shares"], "ann.lee|")) << arrived.dump();
    EXPECT_TRUE(listHas(arrived["extra"]["xid"]["shares"], "|mine=false|")) << arrived.dump();
}

} // namespace
} // namespace zelvora::test
