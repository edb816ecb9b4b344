/*
 * Builds the world the broadcast and re-fix tests run in: a fresh session database with two books,
 * a new hub folder, and glossary rules that replace the rendering "성전". Tests add paragraphs and
 * proposals through small helpers, run the service under test, then read back the suggestion table
 * and the JSONL backup file. The session database, the hub and the foreign owner lookup are
 * process-wide, so setup and teardown reset what a test may have left in them. A derived fixture
 * adds a small library in which each paragraph holds the old rendering in a different place.
 */
#pragma once

#include "broadcast_print.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "services/analysis/rev_engine_call.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/grid/sr_overlay.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace zelvora::test {

// A session workspace with two books of paragraphs whose kqz uids are those of a research
// database's cards on the real hub, the rule glossaries through the settings, a Korean interface.
class BroadcastTest : public CardsTest {
  protected:
    using Json = nlohmann::ordered_json;

    void SetUp() override {
        CardsTest::SetUp();
        // The second rule's rendering itself contains "성전", so a text can hold those letters
        // inside a rendering that already agrees with the glossary, as "성전 터" does in sEdit.
        glossary(kKoGlossary, u8("Temple = 예배소\nTemple court = 성전 터"));
        // The lookup is static and a test may install one that claims paragraphs for a partner.
        // Clearing it here and again in TearDown keeps it out of the next test.
        ParagraphSuggestionStore::setForeignOwnerLookup(nullptr);
        db = openFreshSessionDatabase();
        KqzBridge::install(*db);
        ListDbSyncService::instance().ensureTableAndReload(*db);
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
        // A new folder name for each test keeps the hub, which is a singleton, from finding
        // databases imported by an earlier one.
        hubFolder = QDir(TempHome::current()->path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(hubFolder);
        ResearchDbHub::instance().init(hubFolder);
        gen = book(QStringLiteral("gen"), QStringLiteral("Genesis"), u8("창세기"));
        exo = book(QStringLiteral("exo"), QStringLiteral("Exodus"), u8("출애굽기"));
        // Tests count the backup's lines or check that the file does not exist, so they have to
        // start without one.
        QFile::remove(backupPath());
    }
    void TearDown() override {
        ParagraphSuggestionStore::setForeignOwnerLookup(nullptr);
        // The session lets go of the database before the base fixture tears down; the `db` member
        // still holds its own reference until the fixture is destroyed.
        setSessionDatabase(nullptr);
        CardsTest::TearDown();
    }

    // Adds a book and gives it the uid "b-" plus its code, so "gen" becomes "b-gen", the book uid
    // that propose() files under.
    qint64 book(const QString& code, const QString& en, const QString& ko) {
        const qint64 id = db->sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"), {code, en, ko});
        KqzBridge::ensureUid(*db, QStringLiteral("book"), QString::number(id), QStringLiteral("b-") + code);
        return id;
    }
    // Adds a paragraph with an empty English body and no chapter, then registers the given uid for
    // it. propose() looks that uid up, so the paragraph has to exist before its proposals.
    qint64 para(qint64 bookId, int n, const QString& ko, const QString& uid) {
        const qint64 id = db->sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, chapter_id, number, body_en, "
                                                          "body_ko, order_index) VALUES (?, NULL, ?, '', ?, ?)"),
                                           {bookId, QString::number(n), ko, n});
        KqzBridge::ensureUid(*db, QStringLiteral("para"), QString::number(id), uid);
        return id;
    }
    // An analysis proposal as the suggestion store writes it.
    void propose(const QString& sid, qint64 pid, const QString& text, const QString& base, const QString& head,
                 const Json& items, const QString& status = QStringLiteral("open")) {
        SuggestionOptions o;
        o.sid = sid;
        o.status = status;
        o.note = head;
        o.rationale = items;
        // An open proposal has no decision, so the three decided fields are filled in just for the
        // other states.
        if (status != u"open") {
            o.decidedAt = QStringLiteral("2026-01-02T03:04:05.000Z");
            o.decidedBy = QStringLiteral("me");
            o.decidedName = QStringLiteral("Me");
        }
        // Proposals are filed by paragraph uid, not by row id. The book uid below is fixed to
        // "b-gen", also for a paragraph of Exodus.
        const QString paraUid = KqzBridge::uidOf(*db, QStringLiteral("para"), pid).value_or(QString());
        // A failed assertion leaves just this helper; the calling test goes on.
        ASSERT_TRUE(KqzBridge::addSuggestion(*db, QStringLiteral("ai"), QStringLiteral("AI"), base, QStringLiteral("b-gen"),
                                             text, paraUid, o));
    }
    static Json item(const char* old, const char* replacement) {
        return Json{{"type", 3}, {"old", old}, {"new", replacement}, {"en", "Temple"}};
    }
    // A missing sid gives an empty map, whose values read as empty strings, so a test comparing a
    // text fails instead of crashing.
    QVariantMap row(const QString& sid) {
        return db->sql().queryOne(QStringLiteral("SELECT * FROM kqz_suggestions WHERE sid = ?"), {sid}).value_or(QVariantMap());
    }
    // The fixed order by sid lets a test compare two snapshots of the table with a plain ==.
    QList<QVariantMap> rows() { return db->sql().query(QStringLiteral("SELECT * FROM kqz_suggestions ORDER BY sid")); }
    void attachCards() {
        // The fixture's SQL becomes a database file in the hub folder first, so that the load that
        // follows has it to find.
        importResearchSql(QStringLiteral("tests/research/broadcast/fixtures/temple.sql"),
                          hubFolder + QStringLiteral("/temple.qrvr"));
        ScriptureResearch::instance().loadUserBooks();
    }
    static QString backupPath() { return QDir(revDataDir()).filePath(QStringLiteral("revision_refix_backup.jsonl")); }
    // The backup file's lines as python3 reads them: each object's keys in order and its values.
    static QList<std::pair<QStringList, Json>> backupLines() {
        QProcess py;
        // The script prints one [keys, object] pair per line. It drops the piece after the last
        // newline, so a final line that lacks its newline would not be reported.
        py.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json,sys\n"
                                 "for l in open(sys.argv[1],encoding='utf-8').read().split('\\n')[:-1]:\n"
                                 "  o=json.loads(l)\n"
                                 "  print(json.dumps([list(o.keys()),o],ensure_ascii=False))\n"),
                  backupPath()});
        py.waitForFinished(60000);
        QList<std::pair<QStringList, Json>> out;
        // A missing or malformed file makes the script fail; that is recorded as a test failure
        // and the list comes back empty.
        if (py.exitCode() != 0) {
            ADD_FAILURE() << py.readAllStandardError().toStdString();
            return out;
        }
        for (const QByteArray& line : py.readAllStandardOutput().split('\n')) {
            // The newline after the last printed pair leaves an empty piece, which is not JSON.
            if (line.isEmpty()) continue;
            const Json j = Json::parse(line.toStdString());
            QStringList keys;
            for (const auto& k : j[0]) keys << QString::fromStdString(k.get<std::string>());
            out.push_back({keys, j[1]});
        }
        return out;
    }

    std::shared_ptr<AppDatabase> db;
    QString hubFolder;
    qint64 gen = 0;
    qint64 exo = 0;
};

// Paragraphs of both books with open, accepted and lost proposals and user translations around
// the old rendering "성전".
class BroadcastLibraryTest : public BroadcastTest {
  protected:
    void SetUp() override {
        BroadcastTest::SetUp();
        // pB and pF hold "성전" in their body alone, with no proposal, so a change there needs a new
        // proposal.
        pA = para(gen, 1, u8("성전은 크다."), QStringLiteral("pA"));
        pB = para(gen, 2, u8("성전의 문지기가 섰다."), QStringLiteral("pB"));
        pC = para(gen, 3, u8("바다가 갈라졌다."), QStringLiteral("pC"));
        pD = para(gen, 4, u8("성전이다."), QStringLiteral("pD"));
        pE = para(gen, 5, u8("성전이다."), QStringLiteral("pE"));
        pF = para(exo, 1, u8("성전과 뜰"), QStringLiteral("pF"));
        // sEdit holds the old rendering in its text, its base and its item, while sFresh has it in
        // the text but not in the base.
        propose(QStringLiteral("sEdit"), pA, u8("성전은 크고 성전 터에 선다."), u8("성전은 크다."), u8("분석"),
                Json::array({item("집은", "성전은")}));
        propose(QStringLiteral("sFresh"), pA, u8("성전으로 간다."), u8("집으로 간다."), u8("새로"), Json::array());
        // The accepted text has no "성전" but the user's translation does, so pC is the case where
        // an accepted proposal has to reopen.
        ParagraphExtrasService::instance().setUserNote(pC, u8("성전으로 간다."));
        propose(QStringLiteral("sAcc"), pC, u8("집으로 간다."), u8("바다가 갈라졌다."), u8("수락한 분석"),
                Json::array({item("바다가", "집으로")}), QStringLiteral("accepted"));
        // pD's body has the old rendering but its open proposal has already dropped it; pE is the
        // same with a user translation in place of the proposal.
        propose(QStringLiteral("sOther"), pD, u8("집이다."), u8("성전이다."), u8("다른"), Json::array());
        ParagraphExtrasService::instance().setUserNote(pE, u8("집이다."));
        // A proposal whose paragraph uid the id table does not know is no one's.
        db->sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                                      "created_at, status, decided_by, decided_name, decided_at, note) VALUES ('sLost', "
                                      "'nowhere', '', '성전은', '성전은', 'a', 'A', '2026', 'open', '', '', '', ?)"),
                       {u8("떠돌이\n⟦R⟧[]")});
    }

  public:
    // Public because the case lambdas of the overlay tests are not members and read these ids
    // through a fixture reference.
    qint64 pA = 0, pB = 0, pC = 0, pD = 0, pE = 0, pF = 0;
};

} // namespace zelvora::test
