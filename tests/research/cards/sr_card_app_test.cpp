/*
 * Runs the whole application path from accepting a proposal in the reader to the refreshed
 * research card. The fixture joins one library paragraph, one open suggestion and one card through
 * the uid "pFit", and a local server plays the AI service. The first test accepts the proposal,
 * follows the card from busy to ok and reads the result from the file that the rules panel
 * exports. The second turns the automatic refresh off in that panel and checks that accepting
 * still works while the card stays as it was. Both drive real widgets, so they wait on conditions
 * and drain events between steps.
 */
#include "cards_db_file.h"
#include "shell/home/home_fixture.h"

#include "models/app_database.h"
#include "platform/standard_folders.h"
#include "platform/credential_store.h"
#include "services/ai/deep_seek_service.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/rev_engine.h"
#include "services/analysis/rev_engine_call.h"
#include "services/research/cards/sr_card_engine.h"
#include "services/research/cards/sr_card_refresh.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/cards/sr_card_auto.h"
#include "services/research/grid/sr_overlay.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/reader/mobile_reader.h"
#include "ui/reader/paragraph_cell.h"
#include "ui/reader/suggestions/analysis_review_card.h"
#include "ui/settings/ai_settings_dialog.h"
#include "ui/settings/rev_rules_panel.h"
#include "ui/shell/navigator.h"
#include "util/json_text.h"

#include <QAbstractButton>
#include <QFile>
#include <QPushButton>
#include "support/qtry.h"

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// The sentences differ in one word, 언약 against 계약. Both Korean keywords of the server's canned
// answer, 계약 and 모세, occur in the new sentence, but 계약 doesn't occur in the old one.
const char* kOldKo = "모세가 하나님과 언약을 맺었다.";
const char* kNewKo = "모세가 하나님과 계약을 맺었다.";

// The home page in its window with a library book whose paragraph has a research card on the
// real hub and an open analysis proposal, the card engine on the AI stand-in.
class CardInTheAppTest : public HomeFixture {
  protected:
    // The base fixture runs first, because the steps after it use the preferences, credential
    // store and session database. The cast expects the credential store to be the fake one at this
    // point.
    void SetUp() override {
        HomeFixture::SetUp();
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance())
            ->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-test"));
        // Removing this key and pointing the DeepSeek address at the local server leaves the
        // seeded test key and the canned answers for the "primary" engine chosen below.
        CredentialStore::instance().remove(QStringLiteral("rev_anthropic_key"));
        appSettings().load();
        appSettings().setDeepSeekApiUrl(server.url());
        appSettings().setDeepSeekModel(QStringLiteral("test-model"));
        revSetTimeoutForTests(std::chrono::seconds(30));
        db = sessionDatabase();
        ASSERT_NE(db, nullptr);
        KqzBridge::install(*db);
        const qint64 book = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
        pid = ScriptureRepository::instance().addParagraph(QStringLiteral("Moses made a covenant with God."), QString::fromUtf8(kOldKo),
                                                           book, std::nullopt, QStringLiteral("1"), 0);
        // Ties the database's own paragraph number to the uid "pFit", which the suggestion row,
        // the card state and the overlay row are looked up by.
        KqzBridge::ensureUid(*db, QStringLiteral("para"), QString::number(pid), QStringLiteral("pFit"));
        // The base column holds the paragraph's present Korean text and the text column the
        // proposed one, so the open proposal matches the paragraph it is meant to change.
        db->sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                                      "created_at, status, note) VALUES ('s1', 'pFit', '', ?, ?, 'qrv-intelligence', "
                                      "'QRV Intelligence', '2026-05-01T10:20:30Z', 'open', ?)"),
                       {QString::fromUtf8(kNewKo), QString::fromUtf8(kOldKo), QStringLiteral("언약을 계약으로\n\u27E6R\u27E7[]")});
        // The research hub of the documents folder, which the home page starts on.
        const QString hub = StandardFolders::documents();
        // The folder has to exist before the database file is written into it. The import is a
        // task, so it is awaited before the user books are loaded.
        QDir().mkpath(hub);
        ResearchDbHub::instance().init(hub);
        writeCardsDb(hub + QStringLiteral("/cards.qrvr"));
        ASSERT_TRUE(awaitTask(ResearchDbHub::instance().importFile(hub + QStringLiteral("/cards.qrvr")), 30000));
        ScriptureResearch::instance().loadUserBooks();
        // The card state and the automatic switch are shared by the whole process, so they are put
        // into a known condition here: no entries, switch on.
        srCardState().set({});
        srCardSetAuto(true);
        srSetCardEngine(QStringLiteral("primary"));
        // Requests without an answer of their own get this fixed one, so the exported fields can
        // be compared with literal values.
        server.fallback = [](const LocalAiServer::Request&) {
            return LocalAiServer::chat(QString::fromUtf8(R"({"keywords_ko":["계약","모세"],"keywords_detail":[{"en":"covenant","ko":"계약"}],)"
                                                         R"("meaning_ko":"계약이 맺어지다.","people":[{"en":"Moses","ko":"모세"}]})"));
        };
    }
    void TearDown() override {
        revSetTimeoutForTests(std::nullopt);
        // The documents folder outlives the test in one process: the research file it attached
        // and the hub's copy and settings go, so the next test writes and attaches its own.
        ResearchDbHub::instance().resetForTests();
        const QString docs = StandardFolders::documents();
        QFile::remove(docs + QStringLiteral("/cards.qrvr"));
        QDir(docs + QStringLiteral("/research_db")).removeRecursively();
        HomeFixture::TearDown();
    }

    // Null when there is no face, no reader, or no paragraph cell in the first row. Waiting
    // conditions call this again on each try instead of keeping a cell, since a redraw may replace
    // the widget.
    ParagraphCell* firstCell() const {
        MobileReader* reader = face() ? face()->reader() : nullptr;
        return reader ? qobject_cast<ParagraphCell*>(reader->listView()->cellWidget(0)) : nullptr;
    }
    // Empty while the card state has no entry for the paragraph.
    QString state() const { return srCardState().value().value(QStringLiteral("pFit")); }

    // The rules panel's overlay export, through the AI settings; the items of the file it wrote.
    Json exportFromTheRulesPanel() {
        // Failures are reported with EXPECT and an early return, because the ASSERT macros of
        // GoogleTest work only in functions that return void.
        Navigator::current()->openSettingsPage(QStringLiteral("ai"));
        drainEvents();
        auto* dialog = home->window()->findChild<AiSettingsDialog*>();
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return {};
        RevRulesPanel* panel = dialog->rulesPanel();
        QPushButton* button = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (button = panel->findChild<QPushButton*>(QStringLiteral("revExportOverlay"))); }, 20000));
        if (!button) return {};
        QTest::mouseClick(button, Qt::LeftButton);
        // The panel reports the result as a text, then ": ", then the path. Waiting for busy to
        // end as well keeps the file from being read while the export is still running.
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel->state().message.contains(QLatin1String(": ")) && !panel->state().busy; }, 20000));
        const QString message = panel->state().message;
        // Section 1 to the end is everything after the first separator, so "Saved: /tmp/a: b.json"
        // would give "/tmp/a: b.json". Native separators are turned back into slashes for Qt.
        const QString path = QDir::fromNativeSeparators(message.section(QStringLiteral(": "), 1));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << message.toStdString();
        const Json written = JsonText::parse(QString::fromUtf8(file.readAll()));
        // Closes the settings overlay so that it doesn't cover the page for whatever the test does
        // next.
        for (auto* o : home->window()->findChildren<ModalOverlay*>()) o->finish();
        drainEvents();
        return written.value("items", Json::array());
    }

    LocalAiServer server;
    std::shared_ptr<AppDatabase> db;
    qint64 pid = 0;
};

// Follows one accept through all its stages: chip, review card, saved note, engine call, card
// state, exported item and database row.
TEST_F(CardInTheAppTest, AnAcceptInTheReadersReviewRefreshesTheCardThatTheRulesPanelExports) {
    showHome(QSize(1280, 860));
    goScripture();
    openFromBrowser(0);
    ASSERT_NE(face()->reader(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return face()->reader()->isLoaded(); }, 20000));
    drainEvents();
    ParagraphCell* cell = firstCell();
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->analysisChip(), nullptr);
    QTest::mouseClick(cell->analysisChip(), Qt::LeftButton);
    drainEvents();
    QPushButton* accept = nullptr;
    // The button is created some time after the click on the chip, so the condition both looks for
    // it and keeps the pointer for the later click.
    QTRY_VERIFY_WITH_TIMEOUT((accept = firstCell() ? firstCell()->findChild<QPushButton*>(QStringLiteral("revAccept")) : nullptr), 20000);

    // The engine holds its answer: the accept is done while the card is busy.
    QStringList seen;
    // The connection ends with the test: the card state outlives it, and later tests change it.
    QObject scope;
    // Notes a state only when it differs from the last one noted, so the notifications busy, busy,
    // ok give the list busy, ok. An unexpected state in between would stay visible in the final
    // comparison.
    QObject::connect(&srCardState(), &ChangeNotifier::changed, &scope, [&] {
        if (seen.isEmpty() || seen.last() != state()) seen << state();
    });
    // Holding has to be on before the click. Otherwise the answer could arrive first and the busy
    // state might be over before it is checked.
    server.setHolding(true);
    QTest::mouseClick(accept, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(server.held() == 1, 30000);
    // The accepted text is already stored while the server still holds its answer, which shows
    // that accepting doesn't wait for the engine.
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(pid), QString::fromUtf8(kNewKo));
    EXPECT_EQ(state(), QStringLiteral("busy"));
    // Holding is turned off before the release, so a further request would be answered at once and
    // not leave the card waiting.
    server.setHolding(false);
    server.release();
    QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("ok"), 30000);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("busy"), QStringLiteral("ok")}));
    drainEvents();

    const Json items = exportFromTheRulesPanel();
    const auto item = std::find_if(items.begin(), items.end(), [](const Json& i) { return i.value("para_uid", "") == "pFit"; });
    ASSERT_NE(item, items.end()) << items.dump();
    EXPECT_EQ((*item)["fields"]["keywords_ko"], Json::parse(R"(["계약","모세"])"));
    EXPECT_EQ((*item)["fields"]["meaning_ko"], "계약이 맺어지다.");
    // The hash must be that of the accepted sentence. A hash of kOldKo would mean that the card
    // was refreshed against the text before the accept.
    EXPECT_EQ(QString::fromStdString((*item).value("base_ko_hash", "")), _hash(QString::fromUtf8(kNewKo)));
    // The expected model name is put together from the live engine list as provider, slash, model,
    // so it follows the settings made in SetUp.
    QString model;
    for (const RevEngine& e : revEngines(revisionRules().ensure()))
        if (e.id == u"primary") model = e.provider + QLatin1Char('/') + e.target.model;
    EXPECT_EQ(QString::fromStdString((*item).value("model", "")), model);
    // The export leaves the run id out; the row holds it.
    EXPECT_FALSE(item->contains("run_id"));
    EXPECT_TRUE(db->sql().scalar(QStringLiteral("SELECT run_id FROM sr_overlay WHERE para_uid = 'pFit'")).toString().startsWith(u"srcard-"));
}

// Switches the refresh off through the panel's own button, then accepts the proposal in the same
// way as the test above.
TEST_F(CardInTheAppTest, WithTheRulesPanelsSwitchOffAnAcceptLeavesTheCardAlone) {
    showHome(QSize(1280, 860));
    Navigator::current()->openSettingsPage(QStringLiteral("ai"));
    drainEvents();
    auto* dialog = home->window()->findChild<AiSettingsDialog*>();
    ASSERT_NE(dialog, nullptr);
    QAbstractButton* toggle = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((toggle = dialog->rulesPanel()->findChild<QAbstractButton*>(QStringLiteral("revCardAuto"))), 20000);
    // SetUp turned the refresh on. The starting position is asserted because a click only flips
    // the switch, and from off it would turn the refresh on.
    ASSERT_TRUE(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    drainEvents();
    EXPECT_FALSE(srCardAutoOn());
    for (auto* o : home->window()->findChildren<ModalOverlay*>()) o->finish();
    drainEvents();

    goScripture();
    openFromBrowser(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return face()->reader() && face()->reader()->isLoaded(); }, 20000));
    drainEvents();
    ASSERT_TRUE(firstCell() && firstCell()->analysisChip());
    QTest::mouseClick(firstCell()->analysisChip(), Qt::LeftButton);
    drainEvents();
    QPushButton* accept = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((accept = firstCell() ? firstCell()->findChild<QPushButton*>(QStringLiteral("revAccept")) : nullptr), 20000);
    QTest::mouseClick(accept, Qt::LeftButton);
    // Waits for both effects of the accept, the stored note and the suggestion's status. Checking
    // for an untouched card before they are complete would prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(ParagraphExtrasService::instance().userNoteOf(pid), QString::fromUtf8(kNewKo), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(db->sql().scalar(QStringLiteral("SELECT status FROM kqz_suggestions WHERE sid = 's1'")).toString(),
                              QStringLiteral("accepted"), 20000);
    drainEvents();
    // Looks for a refresh in three places: no state entry, no request to the server and no overlay
    // row for the paragraph.
    EXPECT_TRUE(srCardState().value().isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(SrOverlay::forUids(*db, {QStringLiteral("pFit")}).isEmpty());
}

} // namespace
} // namespace zelvora::test
