/*
 * Presses the share and backup buttons of the agenda list and checks what arrives at a recording
 * share sheet that stands in for the platform's own. Exports finish asynchronously, so each test
 * that expects a file waits until the recorded requests are no longer empty and then reads the
 * first one. The written archive is opened with the external unzip program, which has to be on the
 * path. The offer title is checked directly, without the list being opened.
 */
#include "agenda/agenda_lists/agenda_list_fixture.h"

#include "platform/plugin_registry.h"
#include "services/backup/minutes_backup.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_plugins.h"
#include "support/temp_home.h"
#include "util/private_temp.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace zelvora::test {
namespace {

// A list with three documents, a recording share sheet and no cross-ID partner.
class BoxExport : public AgendaListFixture {
  protected:
    void SetUp() override {
        // The base fixture comes first: put() and the list further down build on what it sets up.
        AgendaListFixture::SetUp();
        FakeFileDialogs::install();
        // The same object is registered and kept in the field, so a test reads from it the
        // requests that the screen sends through the registry.
        PluginRegistry::instance().registerPlugin(shares = new RecordingShareSheet);
        Preferences::instance().setString(MinutesBackup::kLastAutoKey, QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
        // All three carry the same timestamp, so the date gives no order among them. The later
        // test therefore compares with list->docs() and not with a fixed order. The ids used below
        // follow the titles: "Three" is d-Three.
        for (const char* t : {"One", "Two", "Three"}) put(u8("agenda"), QString::fromLatin1(t), u8("2026-03-01T10:00:00.000"));
    }
    // The registry is a singleton and outlives the test, so it is emptied here before the next
    // SetUp registers a new share sheet.
    void TearDown() override {
        PluginRegistry::instance().clear();
        AgendaListFixture::TearDown();
    }
    // Hidden bars may still be children of the window, so they are skipped. With several visible
    // the last one found wins, and with none the result is empty.
    QString lastSnack() const {
        QString seen;
        for (TimedSnackBar* b : window->findChildren<TimedSnackBar*>())
            if (b->isVisible()) seen = b->message();
        return seen;
    }

    TempHome home;
    RecordingShareSheet* shares = nullptr;
};

TEST_F(BoxExport, NothingSelectedTurnsOnSelectionAndAsksForAPickFirst) {
    openList(u8("agenda"));
    // Without this check the expectation after the click could pass on a list that was selecting
    // from the start.
    ASSERT_FALSE(list->selecting());
    click(u8("agendaListShare"));
    EXPECT_TRUE(list->selecting());
    EXPECT_EQ(lastSnack(), l10n().tr(u8("wqmPickFirst")));
    EXPECT_TRUE(shares->requests.isEmpty());
}

TEST_F(BoxExport, WithoutAPartnerTheSelectedDocumentsGoOutAsABoxAndTheSelectionEnds) {
    // The list holds no bodies; the box carries them as stored.
    sql().exec(u8("UPDATE agenda_docs SET delta_ko = '[{\"insert\":\"본문 ' || title || '\\n\"}]', delta_en = 'en ' || title"));
    openList(u8("agenda"));
    // The long press starts the selection with Three and the tap adds One, so the order of
    // choosing is known and can be told apart from the order of the list.
    list->longPressDoc(u8("d-Three"));
    list->tapDoc(u8("d-One"));
    ASSERT_EQ(list->selected().size(), 2);
    click(u8("agendaListShare"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shares->requests.isEmpty(); }, 10000));
    const ShareRequest r = shares->requests.first();
    ASSERT_EQ(r.paths.size(), 1);
    EXPECT_EQ(QFileInfo(r.paths.first()).suffix(), u8("qrvtpkg")) << "agenda documents of one kind";
    EXPECT_EQ(r.subject, QFileInfo(r.paths.first()).fileName());
    QProcess unzip;
    // With -p the entry goes to standard output without file names around it, so the output can be
    // parsed as JSON as it is.
    unzip.start(u8("unzip"), {u8("-p"), r.paths.first(), u8("wqm_box.json")});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    const Json manifest = Json::parse(unzip.readAllStandardOutput().toStdString());
    std::vector<std::string> titles;
    for (const Json& t : manifest["sections"]["tasks"]) {
        titles.push_back(t["title"].get<std::string>());
        // value() with a default turns a missing key into a plain mismatch instead of an
        // exception.
        EXPECT_EQ(t.value("deltaKo", ""), "[{\"insert\":\"본문 " + titles.back() + "\\n\"}]");
        EXPECT_EQ(t.value("deltaEn", ""), "en " + titles.back());
    }
    // The shown order of the list, not the order of tapping.
    std::vector<std::string> shown;
    for (const AgendaDocHead& d : list->docs())
        if (d.id != u8("d-Two")) shown.push_back(d.title.toStdString());
    EXPECT_EQ(titles, shown);
    // The snack bar gets its own wait, because the request can be recorded before the message
    // shows. The state of the selection is read after that, once the export has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastSnack() == l10n().tr(u8("wqmExported")) + u8(" · 2"); }, 10000)) << lastSnack().toStdString();
    EXPECT_FALSE(list->selecting());
    EXPECT_TRUE(list->selected().isEmpty());
}

TEST_F(BoxExport, AnOfferOfSeveralIsNamedByTheFirstAndHowManyMore) {
    const QList<AgendaDocHead> three{{u8("a"), u8("agenda"), u8("Budget"), {}}, {u8("b"), u8("agenda"), u8("B"), {}},
                                     {u8("c"), u8("agenda"), u8("C"), {}}};
    struct Case {
        const char* lang;
        qsizetype count;
        const char* title;
    };
    const Case cases[] = {{"ko", 3, "Budget 외 2개"}, {"en", 3, "Budget and 2 more"}, {"ko", 1, "Budget"}, {"en", 1, "Budget"}};
    for (const Case& c : cases) {
        l10n().setLocaleByCode(QString::fromLatin1(c.lang));
        // mid(0, count) cuts the offer to size. With 3 documents the title names the first and
        // counts the other 3 - 1 = 2; with 1 it is the bare title in both languages.
        EXPECT_EQ(AgendaListScreen::_offerTitle(three.mid(0, c.count)), QString::fromUtf8(c.title)) << c.lang << c.count;
    }
}

TEST_F(BoxExport, TheAnalysisExportIsWrittenIntoTheProcesssOwnFolder) {
    put(u8("minutes"), u8("Minutes_a"), u8("2026-03-01T10:00:00.000"));
    openList(u8("minutes"));
    click(u8("minutes-backup"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inSheet<QAbstractButton>(u8("minutesBackupExport")) != nullptr; }, 5000));
    QTest::mouseClick(inSheet<QAbstractButton>(u8("minutesBackupExport")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shares->requests.isEmpty(); }, 10000));
    const QFileInfo written(shares->requests.first().paths.value(0));
    EXPECT_EQ(written.absolutePath(), QFileInfo(privateTempFolder()).absoluteFilePath());
    // The mask leaves just the read bits of group and others, and both must be clear; what the
    // owner may do is not looked at.
    EXPECT_EQ(QFileInfo(written.absolutePath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    QProcess test;
    // With -t unzip checks the archive without unpacking it, and exit code 0 means it found no
    // error.
    test.start(u8("unzip"), {u8("-t"), written.absoluteFilePath()});
    ASSERT_TRUE(test.waitForFinished(30000));
    EXPECT_EQ(test.exitCode(), 0) << test.readAllStandardOutput().toStdString();
}

} // namespace
} // namespace zelvora::test
