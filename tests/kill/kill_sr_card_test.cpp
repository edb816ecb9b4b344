/*
 * Kills the process during a card refresh and checks that the overlay row of one paragraph is
 * wholly the old one or wholly the new one. The prepare step stores a recognisable marker row, and
 * a local server gives one fixed answer to the requests, so both states are known in advance. The
 * verify step tells them apart by the run id, then refreshes again and undoes once to show that
 * the row can still be worked with.
 */
#include "support/kill_harness.h"

#include "models/app_database.h"
#include "research/cards/cards_db_file.h"
#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/ai/deep_seek_service.h"
#include "services/research/cards/sr_card_engine.h"
#include "services/research/cards/sr_card_refresh.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/grid/sr_overlay.h"
#include "services/settings/app_settings.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/local_ai_server.h"
#include "support/temp_home.h"

#include <QDir>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

using Json = nlohmann::ordered_json;

// Stored as the paragraph's user note; the refreshed row must carry the hash of this text, not of
// body_ko.
const char* kNewText = "모세가 계약을 맺었다.";
// Serves both as the server's reply and as the expected fields of the new row. Members of an
// ordered_json are compared in order, so the key order here matters too.
const char* kAnswer = R"({"keywords_ko":["계약","모세"],"keywords_detail":[{"en":"covenant","ko":"계약"}],)"
                      R"("meaning_ko":"계약이 맺어지다.","people":[{"en":"Moses","ko":"모세"}]})";
// Differs from the answer in several members, and "note" occurs only here, so a row mixed from
// both equals neither.
const Json& markerFields() {
    static const Json fields = Json::parse(R"({"keywords_ko":["언약","모세"],"keywords_detail":[],"meaning_ko":"표시",)"
                                           R"("people":[{"en":"Moses","ko":"모세"}],"note":"marker"})");
    return fields;
}

qint64 paraId() {
    return database().sql().scalar(QStringLiteral("SELECT id FROM paragraphs WHERE number = '1'")).toLongLong();
}

// Empty when the paragraph has no row. The verify step asserts that there is one before it uses
// the result unchecked further down.
std::optional<SrOverlayRow> cardRow() {
    const auto rows = SrOverlay::forUids(database(), {QStringLiteral("pFit")});
    if (!rows.contains(QStringLiteral("pFit"))) return std::nullopt;
    return rows.value(QStringLiteral("pFit"));
}

QString runId() {
    return database().sql().scalar(QStringLiteral("SELECT run_id FROM sr_overlay WHERE para_uid = 'pFit'")).toString();
}

// The workspace opened with the research hub of the documents folder, the card engine on a
// stand-in of this process.
void openCards(LocalAiServer& server) {
    // The caller owns the server and must keep it alive until its refresh has been awaited,
    // because the settings below point at its address. They are written on every call, since the
    // write and verify steps each make their own server.
    openWorkspaceTitled(QStringLiteral("cards"));
    ResearchDbHub::instance().init(StandardFolders::documents());
    ScriptureResearch::instance().loadUserBooks();
    server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::chat(QString::fromUtf8(kAnswer)); };
    appSettings().setDeepSeekApiUrl(server.url());
    appSettings().setDeepSeekApiKey(QStringLiteral("sk-kill"));
    appSettings().setDeepSeekModel(QStringLiteral("kill-model"));
}

// The card refresh after an accept: the card's overlay row is the one before or the new one
// whole, never fields of one with the hash or undo copy of the other.
TEST(KilledWrite, ResearchCardRefresh) {
    Scenario s;
    s.name = QStringLiteral("sr_card_refresh");
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("cards"));
        AppDatabase& db = database();
        KqzBridge::install(db);
        ParagraphExtrasService::instance().ensureTableAndReload(db);
        const qint64 book = db.sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('gen', 'Genesis', '', 0)"));
        const qint64 pid = db.sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) "
                                                          "VALUES (?, '1', 'Moses made a covenant with God.', ?, 1)"),
                                           {book, QString::fromUtf8("모세가 하나님과 언약을 맺었다.")});
        // The fixed uid is the key under which the overlay row is stored and looked up throughout
        // this test.
        KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(pid), QStringLiteral("pFit"));
        // The accept already stored the new text; the card's row is the marker.
        ParagraphExtrasService::instance().setUserNote(pid, QString::fromUtf8(kNewText));
        // The last argument leaves the row without an undo copy, so an undo copy found later can
        // only come from a refresh.
        SrOverlay::put(db, QStringLiteral("pFit"), QStringLiteral("2"), markerFields(), QStringLiteral("marker"),
                       QStringLiteral("marker/m"), QStringLiteral("marker"), std::nullopt);

        const QString path = QDir(StandardFolders::documents()).filePath(QStringLiteral("cards.qrvr"));
        writeCardsDb(path);
        // A fatal failure inside a helper ends only that helper, so it has to be asked for here
        // before the file is imported.
        if (::testing::Test::HasFatalFailure()) return;
        ResearchDbHub::instance().init(StandardFolders::documents());
        ASSERT_TRUE(awaitTask(ResearchDbHub::instance().importFile(path), 30000));
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        srSetCardEngine(QStringLiteral("primary"));
    };
    s.write = [] {
        LocalAiServer server;
        openCards(server);
        // A failed refresh leaves the step here, so "written" is reported only after a successful
        // one.
        ASSERT_TRUE(awaitTask(srCardRefresh(paraId()), 60000));
        reportStep(QStringLiteral("written"));
    };
    s.verify = [](const Outcome& o) {
        LocalAiServer server;
        openCards(server);
        const std::optional<SrOverlayRow> row = cardRow();
        ASSERT_TRUE(row);
        if (runId() == u"marker") {
            // The marker is acceptable only while the write is unfinished; after a report or a
            // completed run it would mean a lost write.
            EXPECT_FALSE(o.reported(QStringLiteral("written")));
            EXPECT_FALSE(o.completed);
            EXPECT_EQ(row->fields, markerFields());
            EXPECT_FALSE(row->prev);
            EXPECT_EQ(row->baseKoHash, QStringLiteral("marker"));
        } else {
            EXPECT_TRUE(runId().startsWith(u"srcard-")) << runId().toStdString();
            EXPECT_EQ(row->fields, Json::parse(kAnswer));
            // Guards the dereference below. The undo copy must hold the marker's fields, which
            // shows that it was stored together with the new ones.
            ASSERT_TRUE(row->prev);
            EXPECT_EQ(*row->prev, markerFields());
            // Ties the hash to the text the card was made for; the new fields beside the hash
            // "marker" would be a mixed row.
            EXPECT_EQ(row->baseKoHash, _hash(QString::fromUtf8(kNewText)));
        }
        // A real write after the kill: the text's card is up to date or brought up to date, and
        // one undo still gives back the marker.
        ASSERT_TRUE(awaitTask(srCardRefresh(paraId()), 60000));
        EXPECT_EQ(cardRow()->fields, Json::parse(kAnswer));
        // The refresh above may have met a row that was already new. It must not put the answer
        // into the undo copy then, or this would give back the keyword 계약 instead of the marker's
        // 언약.
        ASSERT_TRUE(SrOverlay::restore(database(), QStringLiteral("pFit")));
        EXPECT_EQ(cardRow()->fields, markerFields());
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
