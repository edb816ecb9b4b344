/*
 * Tests the lexicon database card against real database files in a temporary hub folder. A typical
 * test stores glossaries in the settings, writes databases with addDb(), shows the card with
 * openCard(), then clicks its buttons and answers the confirm sheet. Results are read back from
 * the card's labels and snack bar, the settings, the hub and the files on disk. The hub is a
 * singleton, so SetUp() points it at a folder of the test's own. Work started by a click may end
 * later, so tests wait for the busy flag, a message or a file before they check.
 */
#include "domain_glossary_fixture.h"

#include "glossary/lexicon/lexicon_fixture.h"
#include "ui/glossary/lexicon_db_card.h"
#include "util/locale_table.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora::test {
namespace {

using lextest::Entry;

// Builds numbered lines in the order term, app text, database text. linesOf("a", 2) gives
// a0/app0/db0 and a1/app1/db1.
QList<LexLine> linesOf(const char* prefix, int n) {
    QList<LexLine> out;
    for (int i = 0; i < n; ++i)
        out.append({QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i), QStringLiteral("app%1").arg(i),
                    QStringLiteral("db%1").arg(i)});
    return out;
}

// Reads a JSON file with python3, as another program would.
QString pythonGlossary(const QString& path, const QString& name) {
    // The path and name travel as arguments, so they need no quoting inside the script. Printing
    // with an empty end adds no line break, which lets callers compare the glossary text exactly.
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import json,sys;print(json.load(open(sys.argv[1],encoding='utf-8'))['glossaries'][sys.argv[2]],end='')"),
             path, name});
    p.waitForFinished(20000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Adds a hub folder and a card in a plain host widget to the dialog fixture. The two callbacks
// handed to the card just count, so a test can tell when the card asked for edits to be stored and
// when it reported a change.
class LexCardTest : public DomainGlossaryTest {
  public:
    void SetUp() override {
        DomainGlossaryTest::SetUp();
        // The base SetUp() chose Korean, and the texts expected below are mostly English, so the
        // locale is switched after it.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        LexiconDb::instance().resetSelLang();
        // The folder is named after the running test, so databases and backups of one test can't
        // show up in another. It has to be set before initHub() uses it.
        base = TempHome::current()->path() + QStringLiteral("/card/") +
               QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        lextest::initHub(base);
    }
    void TearDown() override {
        // The host goes first, so the events its destruction leaves behind are drained by the base
        // TearDown(). It takes the card with it, as the card is its child.
        host.reset();
        DomainGlossaryTest::TearDown();
    }

    // Writes a database file named after the uuid, then sets up the hub again so that it lists the
    // new file. Call it before openCard(), which waits for the card's own reading. If the hub
    // doesn't list the uuid, the test is marked failed and an empty LexFile comes back.
    LexFile addDb(const QString& uuid, const std::vector<Entry>& entries, const QString& role = QStringLiteral("glossary"),
                  const QString& lang = QStringLiteral("en")) {
        QMap<QString, QString> info = lextest::ident(uuid, QStringLiteral("20240101120000"), role, lang);
        info.insert(QStringLiteral("name_en"), QStringLiteral("Lexicon ") + uuid);
        lextest::makeLex(lextest::hubDir(base) + QLatin1Char('/') + uuid + QStringLiteral(".qrvl"), info, entries);
        lextest::initHub(base);
        for (const LexFile& f : LexiconDb::instance().files())
            if (f.uuid == uuid) return f;
        ADD_FAILURE() << "not in the hub: " << uuid.toStdString();
        return {};
    }

    // Gives back a card that has read the hub and is expanded, so its rows are visible to
    // inCard(). The host's layout and parent link own the card; callers must not delete it.
    LexiconDbCard* openCard() {
        host = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host.get());
        card = new LexiconDbCard([this] { ++before; }, [this] { ++changedCalls; }, host.get());
        column->addWidget(card);
        column->addStretch(1);
        SnackBarHost::install(host.get());
        host->resize(820, 520);
        // The spy has to exist before show(), or a signal sent during showing would be missed and
        // the wait would run out.
        QSignalSpy reread(&LexiconDb::instance(), &LexiconDb::changed);
        host->show();
        // The card reads the hub again when first shown.
        EXPECT_TRUE(QTest::qWaitFor([&] { return reread.count() > 0; }, 10000));
        settle();
        card->setExpanded(true);
        settle();
        return card;
    }

    // Hidden widgets are passed over, so nullptr can mean either missing or not on show. Tests use
    // that to check that a mark or button is absent.
    template <class T = QWidget> T* inCard(const QString& name) const {
        for (T* w : card->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // Collects the confirm sheet's labels in child order. Callers index with value(), which gives
    // an empty string past the end, so a short sheet fails a comparison instead of crashing the
    // test.
    QStringList confirmLines() const {
        QStringList out;
        for (QLabel* l : host->findChildren<QLabel*>(QStringLiteral("lexCardConfirmLine"))) out << l->text();
        return out;
    }
    QString cardSnack() const {
        SnackBarHost* h = SnackBarHost::of(host.get());
        return h && h->current() ? h->current()->message() : QString();
    }
    // Settles after the flag drops, so that queued redraws and messages are in place before the
    // next check.
    void waitIdle() { EXPECT_TRUE(QTest::qWaitFor([&] { return !card->busy(); }, 10000)); settle(); }

    QString base;
    std::unique_ptr<QWidget> host;
    // Borrowed: the host owns it, or the dialog does in the test that uses the dialog's own card.
    LexiconDbCard* card = nullptr;
    int before = 0;
    int changedCalls = 0;
    // A member, so it is built before SetUp() and lasts until after TearDown().
    lextest::LexAssets noTemplates{QByteArray("{}")};
};

// Covers the text building alone, with no card or hub. An added line leaves the app side empty
// even if the record holds app text, and a removed line ends at the arrow with no trailing space.
TEST(LexCardLinesTest, SamplesAndCountsPerGlossary) {
    const LexLine l{QStringLiteral("Orm"), QStringLiteral("오름"), QStringLiteral("옴")};
    EXPECT_EQ(LexiconDbCard::_sample(l, LexiconDbCard::SampleKind::added), QStringLiteral("Orm:  → 옴"));
    EXPECT_EQ(LexiconDbCard::_sample(l, LexiconDbCard::SampleKind::removed), QStringLiteral("Orm: 오름 →"));
    EXPECT_EQ(LexiconDbCard::_sample(l, LexiconDbCard::SampleKind::changed), QStringLiteral("Orm: 오름 → 옴"));

    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    LexDiff d;
    // Five additions are the most that fit without a remainder line. The other glossary has six
    // changes, so it shows five of them and then "… +1".
    LexGlossDiff five;
    five.name = QStringLiteral("Five");
    five.exists = true;
    five.added = linesOf("a", 5);
    LexGlossDiff six;
    six.name = QStringLiteral("Six");
    // The exists flag isn't set for this one, which is what puts "(new)" behind its name.
    six.changed = linesOf("c", 6);
    six.removed = linesOf("r", 1);
    six.appOnly = {QStringLiteral("x"), QStringLiteral("y")};
    d.glossaries = {five, six};
    d.skipped = 2;
    const QStringList lines = LexiconDbCard::_diffLines(d);
    QStringList expected = {QStringLiteral("Five"), QStringLiteral("Add 5 · Changed 0 · Removed 0 · App-only 0 (kept)")};
    for (int i = 0; i < 5; ++i) expected << QStringLiteral("  a%1:  → db%1").arg(i);
    expected << QStringLiteral("Six  (new)") << QStringLiteral("Add 0 · Changed 6 · Removed 1 · App-only 2 (kept)");
    for (int i = 0; i < 5; ++i) expected << QStringLiteral("  c%1: app%1 → db%1").arg(i);
    // The limit applies to each kind of change separately: r0 is still listed although the changed
    // lines were cut. App-only terms are counted but not listed, and the skipped rows close the
    // whole text.
    expected << QStringLiteral("  … +1") << QStringLiteral("  r0: app0 →")
             << QStringLiteral("Skipped 2 malformed rows (term contains =)");
    EXPECT_EQ(lines, expected);

    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // The first glossary takes indexes 0 to 6: its name, its counts and five samples. The second
    // one's name is therefore at 7 and its counts at 8.
    EXPECT_EQ(LexiconDbCard::_diffLines(d)[7], u8("Six  (새로 만듦)"));
    EXPECT_EQ(LexiconDbCard::_diffLines(d)[8], u8("추가 0 · 바뀜 6 · 지움 1 · 앱에만 있음 2(그대로 둠)"));
}

// The hub isn't empty here: it holds a French database. The card works for English, so it must
// show no row and offer to create an English one.
TEST_F(LexCardTest, LanguageWithoutDatabasesOffersCreation) {
    addDb(QStringLiteral("fr1"), {}, QStringLiteral("glossary"), QStringLiteral("fr"));
    openCard();
    EXPECT_EQ(inCard<QLabel>(QStringLiteral("lexCardSubtitle"))->text(), QStringLiteral("No English lexicon DB — Create DB"));
    EXPECT_EQ(inCard(QStringLiteral("lexCardRow")), nullptr);
    EXPECT_EQ(inCard(QStringLiteral("lexCardHeaderDot")), nullptr);
    auto* create = inCard<QPushButton>(QStringLiteral("lexCardCreate"));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->text(), QStringLiteral("Create English DB"));
    EXPECT_NE(inCard(QStringLiteral("lexCardPick")), nullptr);
    EXPECT_NE(inCard(QStringLiteral("lexCardUndo")), nullptr);

    // In Korean the language's own name leads.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // Nothing on disk has changed, so the signal is sent by hand to make the card look again. The
    // language it works for has moved from English to Korean along with the locale.
    Q_EMIT LexiconDb::instance().changed();
    settle();
    EXPECT_EQ(inCard<QLabel>(QStringLiteral("lexCardSubtitle"))->text(),
              localeNativeName(QStringLiteral("ko")) + u8(" 용어집 DB 없음 — [DB 만들기]"));
    EXPECT_EQ(inCard<QPushButton>(QStringLiteral("lexCardCreate"))->text(), localeNativeName(QStringLiteral("ko")) + u8(" DB 만들기"));
}

// Glossary G already equals its database, so an update has nothing to apply and just records the
// version. Two databases are used to show that the header's mark stays until both are recorded.
TEST_F(LexCardTest, NeverAppliedDatabaseIsMarkedAndRecordClearsTheMarks) {
    appSettings().setDomainGlossary(QStringLiteral("G"), QStringLiteral("A = 1"));
    const LexFile f = addDb(QStringLiteral("lx"), {{QStringLiteral("G"), QStringLiteral("A"), QStringLiteral("1")}});
    addDb(QStringLiteral("tr"), {}, QStringLiteral("translit"));
    openCard();
    EXPECT_EQ(inCard<QLabel>(QStringLiteral("lexCardSubtitle"))->text(), QStringLiteral("New version available — press Update"));
    EXPECT_NE(inCard(QStringLiteral("lexCardHeaderDot")), nullptr);
    EXPECT_EQ(inCard(QStringLiteral("lexCardCreate")), nullptr) << "both roles exist";
    QWidget* row = nullptr;
    // Both rows share one object name, so the uuid property tells them apart.
    for (QWidget* r : card->findChildren<QWidget*>(QStringLiteral("lexCardRow")))
        if (r->isVisible() && r->property("uuid").toString() == QLatin1String("lx")) row = r;
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->findChild<QLabel*>(QStringLiteral("lexCardRowDot")), nullptr);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("lexCardRowInfo"))->text(),
              QStringLiteral("Ver 20240101120000 · applied never · 1 rows"));
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("lexCardRowExt"))->property("fullText").toString(),
              QStringLiteral("No external backup — tap 💾 to choose a location"));
    host->grab().save(shotPath(QStringLiteral("lexicon_db_card_expanded")));

    auto* update = row->findChild<QPushButton*>(QStringLiteral("lexCardUpdate"));
    update->click();
    auto* yes = waitShown<QPushButton>(QStringLiteral("lexCardConfirmYes"));
    ASSERT_NE(yes, nullptr);
    // The button reads "Record" when the compare finds no difference and "Apply" when it finds
    // some.
    EXPECT_EQ(yes->text(), QStringLiteral("Record"));
    EXPECT_EQ(confirmLines().value(0), QStringLiteral("No differences. (Only records version 20240101120000)"));
    EXPECT_EQ(before, 1) << "the edited text is stored before the compare";
    yes->click();
    waitIdle();
    // The applied list maps a database's uuid to the version last recorded, and that is what takes
    // the row's mark away.
    EXPECT_EQ(LexiconDb::instance().applied().value(QStringLiteral("lx")), f.version);
    // Looks the row up afresh on each call, so no pointer from before an update is reused. It
    // gives nullptr for a missing row as well as for a row without a mark.
    const auto rowDot = [this](const char* uuid) -> QLabel* {
        for (QWidget* r : card->findChildren<QWidget*>(QStringLiteral("lexCardRow")))
            if (r->isVisible() && r->property("uuid").toString() == QLatin1String(uuid))
                return r->findChild<QLabel*>(QStringLiteral("lexCardRowDot"));
        return nullptr;
    };
    EXPECT_EQ(rowDot("lx"), nullptr);
    EXPECT_NE(rowDot("tr"), nullptr) << "the transliteration DB still waits";
    EXPECT_NE(inCard(QStringLiteral("lexCardHeaderDot")), nullptr);

    // Recording the second one clears every mark.
    for (QWidget* r : card->findChildren<QWidget*>(QStringLiteral("lexCardRow")))
        if (r->isVisible() && r->property("uuid").toString() == QLatin1String("tr"))
            r->findChild<QPushButton*>(QStringLiteral("lexCardUpdate"))->click();
    yes = waitShown<QPushButton>(QStringLiteral("lexCardConfirmYes"));
    ASSERT_NE(yes, nullptr);
    yes->click();
    waitIdle();
    EXPECT_EQ(inCard<QLabel>(QStringLiteral("lexCardSubtitle"))->text(), QStringLiteral("All up to date"));
    EXPECT_EQ(inCard(QStringLiteral("lexCardHeaderDot")), nullptr);
    EXPECT_EQ(inCard(QStringLiteral("lexCardRowDot")), nullptr);
    // Each recording reports a change once, even though the glossary text stays the same.
    EXPECT_EQ(changedCalls, 2);
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("G")), QStringLiteral("A = 1"));
}

// The database agrees on A, differs on B (2 against 3) and brings N0 to N5, so the sheet must
// announce 6 added and 1 changed. The comment line in G is there to show that undo brings back the
// text as it was, not just its terms.
TEST_F(LexCardTest, UpdateAppliesWithABackupAndUndoRestores) {
    appSettings().setDomainGlossary(QStringLiteral("G"), QStringLiteral("# head\nA = 1\nB = 2"));
    std::vector<Entry> entries = {{QStringLiteral("G"), QStringLiteral("A"), QStringLiteral("1")},
                                  {QStringLiteral("G"), QStringLiteral("B"), QStringLiteral("3")}};
    for (int i = 0; i < 6; ++i)
        entries.push_back({QStringLiteral("G"), QStringLiteral("N%1").arg(i), QStringLiteral("n%1").arg(i)});
    addDb(QStringLiteral("lx"), entries);
    openCard();
    EXPECT_EQ(LexiconDb::instance().backupCount(), 0);

    // Undo without a backup says so without asking.
    inCard<QPushButton>(QStringLiteral("lexCardUndo"))->click();
    settle();
    EXPECT_FALSE(anyOverlayOpen());
    EXPECT_EQ(cardSnack(), QStringLiteral("No backup to restore"));

    inCard<QPushButton>(QStringLiteral("lexCardUpdate"))->click();
    auto* yes = waitShown<QPushButton>(QStringLiteral("lexCardConfirmYes"));
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(yes->text(), QStringLiteral("Apply"));
    const QStringList lines = confirmLines();
    // When there are differences, a notice about the backup comes first, so the glossary's name is
    // at index 1 and its counts at 2.
    EXPECT_EQ(lines.value(0), QStringLiteral("Your current glossaries are backed up before applying (undo available)."));
    EXPECT_EQ(lines.value(1), QStringLiteral("G"));
    EXPECT_EQ(lines.value(2), QStringLiteral("Add 6 · Changed 1 · Removed 0 · App-only 0 (kept)"));
    EXPECT_TRUE(lines.contains(QStringLiteral("  … +1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  B: 2 → 3")));
    host->grab().save(shotPath(QStringLiteral("lexicon_db_card_update_confirm")));
    yes->click();
    waitIdle();
    EXPECT_EQ(cardSnack(), QStringLiteral("Applied — add 6 · changed 1 · removed 0 (undo available)"));
    EXPECT_EQ(changedCalls, 1);
    const QString applied = appSettings().domainGlossaryContent(QStringLiteral("G"));
    // N5 is the sixth addition. The sheet lists just five, so finding it here shows that the cut
    // affects the display and not what is applied.
    EXPECT_TRUE(applied.contains(QStringLiteral("N5")));
    // An assertion that stops the test, because the next line takes the first backup from the
    // list.
    ASSERT_EQ(LexiconDb::instance().backupCount(), 1);
    EXPECT_EQ(pythonGlossary(LexiconDb::instance()._backups().first(), QStringLiteral("G")),
              QStringLiteral("# head\nA = 1\nB = 2"));

    inCard<QPushButton>(QStringLiteral("lexCardUndo"))->click();
    yes = waitShown<QPushButton>(QStringLiteral("lexCardConfirmYes"));
    ASSERT_NE(yes, nullptr);
    yes->click();
    waitIdle();
    EXPECT_EQ(cardSnack(), QStringLiteral("Restored"));
    // Undo reports a change just as the update did, so whoever shows the glossaries can reload
    // them.
    EXPECT_EQ(changedCalls, 2);
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("G")), QStringLiteral("# head\nA = 1\nB = 2"));
}

// The database differs from G, so there is something to apply. No backup may appear either: one is
// made after the user agrees, not when the sheet opens.
TEST_F(LexCardTest, CancelledUpdateChangesNothing) {
    appSettings().setDomainGlossary(QStringLiteral("G"), QStringLiteral("A = 1"));
    addDb(QStringLiteral("lx"), {{QStringLiteral("G"), QStringLiteral("A"), QStringLiteral("2")}});
    openCard();
    inCard<QPushButton>(QStringLiteral("lexCardUpdate"))->click();
    auto* no = waitShown<QPushButton>(QStringLiteral("lexCardConfirmNo"));
    ASSERT_NE(no, nullptr);
    no->click();
    settle();
    EXPECT_FALSE(card->busy());
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("G")), QStringLiteral("A = 1"));
    EXPECT_EQ(LexiconDb::instance().backupCount(), 0);
    EXPECT_EQ(changedCalls, 0);
}

TEST_F(LexCardTest, PickedBackupFileMustBeQrvlInAnyCase) {
    const LexFile f = addDb(QStringLiteral("lx"), {});
    openCard();
    struct Case {
        QStringList answer;
        // Empty means that no message is expected, and "*" stands for an accepted file whose
        // message isn't compared word for word.
        QString message;
    };
    const QString outside = TempHome::current()->path() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    const QString upper = outside + QStringLiteral("/COPY.QRVL");
    // A real copy of the database, so the hub can read the uuid "lx" from it and link it to the
    // right entry.
    QFile::copy(f.path, upper);
    // An empty answer plays a cancelled file dialog. The accepted file has to come last, because
    // the other cases check that no link exists yet.
    const QList<Case> cases = {
        {{}, QString()},
        {{outside + QStringLiteral("/notes.txt")}, QStringLiteral("Pick a .qrvl file")},
        {{upper}, QStringLiteral("*")},
    };
    for (const Case& c : cases) {
        // A message left from the previous case would be read as the result of this one, so it is
        // closed first.
        if (SnackBarHost* h = SnackBarHost::of(host.get()); h && h->current()) h->current()->close();
        settle();
        files->openAnswer = c.answer;
        const int beforeCalls = before;
        inCard<QPushButton>(QStringLiteral("lexCardPick"))->click();
        waitIdle();
        // The edit is stored before the file dialog is answered, so the count rises by one even on
        // cancel or a wrong file.
        EXPECT_EQ(before, beforeCalls + 1);
        EXPECT_EQ(files->openExtensions, QStringList{QStringLiteral("qrvl")});
        if (c.message == QLatin1String("*")) {
            // Accepted: the hub links it (its own message), whatever the case of the extension.
            EXPECT_FALSE(cardSnack().isEmpty());
            EXPECT_NE(cardSnack(), QStringLiteral("Pick a .qrvl file"));
            EXPECT_EQ(QFileInfo(LexiconDb::instance().ext().value(QStringLiteral("lx"))).fileName(), QStringLiteral("COPY.QRVL"));
        } else {
            EXPECT_EQ(cardSnack(), c.message) << c.answer.value(0).toStdString();
            EXPECT_TRUE(LexiconDb::instance().ext().value(QStringLiteral("lx")).isEmpty());
        }
    }
}

TEST_F(LexCardTest, DetachAsksAndDropsTheRow) {
    const LexFile f = addDb(QStringLiteral("lx"), {});
    openCard();
    ASSERT_NE(inCard(QStringLiteral("lexCardRow")), nullptr);
    inCard<QToolButton>(QStringLiteral("lexCardDetach"))->click();
    auto* no = waitShown<QPushButton>(QStringLiteral("lexCardConfirmNo"));
    ASSERT_NE(no, nullptr);
    no->click();
    settle();
    // Answering no must leave the file in the hub. The button is then pressed again for the yes
    // branch.
    EXPECT_TRUE(QFileInfo::exists(f.path));
    inCard<QToolButton>(QStringLiteral("lexCardDetach"))->click();
    auto* yes = waitShown<QPushButton>(QStringLiteral("lexCardConfirmYes"));
    ASSERT_NE(yes, nullptr);
    yes->click();
    // Waits for the row to vanish, not for the busy flag, since the row is what the user sees go.
    // After that the file must be gone from its old path too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inCard(QStringLiteral("lexCardRow")) == nullptr; }, 15000));
    EXPECT_FALSE(QFileInfo::exists(f.path));
    EXPECT_EQ(inCard<QLabel>(QStringLiteral("lexCardSubtitle"))->text(), QStringLiteral("No English lexicon DB — Create DB"));
}

// The app has A = 1 and a term of its own, while the database has A = 2. The export must hold the
// app's text, so A=1 and Only=mine are expected, written without spaces around the equals sign.
TEST_F(LexCardTest, ExportAndSaveStoreTheEditFirstAndReport) {
    appSettings().setDomainGlossary(QStringLiteral("G"), QStringLiteral("A = 1\nOnly = mine"));
    const LexFile f = addDb(QStringLiteral("lx"), {{QStringLiteral("G"), QStringLiteral("A"), QStringLiteral("2")}});
    openCard();
    inCard<QToolButton>(QStringLiteral("lexCardExport"))->click();
    // The busy flag can't be waited on here because exporting doesn't set it; the message marks
    // the end and also carries the path read below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardSnack().startsWith(QStringLiteral("Exported: ")); }, 10000)) << cardSnack().toStdString();
    EXPECT_EQ(before, 1);
    EXPECT_FALSE(card->busy()) << "export leaves the busy flag alone";
    const QString path = cardSnack().mid(QStringLiteral("Exported: ").size());
    const QString written = QString::fromUtf8(lextest::bytes(path));
    EXPECT_TRUE(written.startsWith(QStringLiteral("# LEXDB01")));
    EXPECT_TRUE(written.contains(QStringLiteral("Only=mine")));
    EXPECT_TRUE(written.contains(QStringLiteral("A=1")));

    // Saving asks for a place; a cancelled dialog writes nothing.
    files->saveAnswer.clear();
    inCard<QToolButton>(QStringLiteral("lexCardBackup"))->click();
    settle();
    // The edit is stored before the user is asked for a place, so even this cancelled save counts.
    EXPECT_EQ(before, 2);
    EXPECT_EQ(files->saveAsked, 1);
    EXPECT_TRUE(LexiconDb::instance().ext().value(f.uuid).isEmpty());
    // The name has no extension on purpose: the card must add .qrvl itself. The folder is made
    // beforehand so that a missing folder can't be the reason for a failure.
    const QString target = TempHome::current()->path() + QStringLiteral("/saved/copy");
    QDir().mkpath(QFileInfo(target).absolutePath());
    files->saveAnswer = target;
    inCard<QToolButton>(QStringLiteral("lexCardBackup"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(target + QStringLiteral(".qrvl")); }, 10000));
    // The link to the copy is waited for separately, because the file can exist before the hub has
    // noted it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !LexiconDb::instance().ext().value(f.uuid).isEmpty(); }, 10000));
}

TEST_F(LexCardTest, DamagedDatabaseFailsTheCompareAndLeavesGlossaries) {
    appSettings().setDomainGlossary(QStringLiteral("G"), QStringLiteral("A = 1"));
    const LexFile f = addDb(QStringLiteral("lx"), {{QStringLiteral("G"), QStringLiteral("A"), QStringLiteral("2")}});
    openCard();
    // Damaged after the card has opened, so the hub has already listed the database and the
    // failure comes from the compare that Update starts.
    lextest::writeBytes(f.path, QByteArray("not a database at all").repeated(64));
    inCard<QPushButton>(QStringLiteral("lexCardUpdate"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardSnack().startsWith(QStringLiteral("Compare failed: ")); }, 10000))
        << cardSnack().toStdString();
    EXPECT_FALSE(anyOverlayOpen());
    EXPECT_FALSE(card->busy());
    // A failed compare must give the button back, or the user couldn't try again.
    EXPECT_TRUE(inCard<QPushButton>(QStringLiteral("lexCardUpdate"))->isEnabled());
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("G")), QStringLiteral("A = 1"));
    EXPECT_EQ(LexiconDb::instance().backupCount(), 0);
}

TEST_F(LexCardTest, UndoOfABackupThatDoesNotDecodeChangesNothing) {
    appSettings().setDomainGlossary(QStringLiteral("G"), QStringLiteral("A = 1"));
    addDb(QStringLiteral("lx"), {});
    // Written by hand in the form of a backup. The hub counts it although the content isn't JSON,
    // so Undo still asks and fails just after the yes.
    lextest::writeBytes(lextest::hubDir(base) + QStringLiteral("/backup_99999999999999.json"), QByteArray("{ not json"));
    openCard();
    ASSERT_EQ(LexiconDb::instance().backupCount(), 1);
    inCard<QPushButton>(QStringLiteral("lexCardUndo"))->click();
    auto* yes = waitShown<QPushButton>(QStringLiteral("lexCardConfirmYes"));
    ASSERT_NE(yes, nullptr);
    yes->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardSnack().startsWith(QStringLiteral("Undo failed: ")); }, 10000))
        << cardSnack().toStdString();
    EXPECT_FALSE(card->busy());
    EXPECT_EQ(changedCalls, 0);
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("G")), QStringLiteral("A = 1"));
}

// Uses the card inside the real dialog instead of one in a plain host. The target is English to
// match the locale this fixture sets.
TEST_F(LexCardTest, DialogStoresItsEditBeforeUpdateAndReloadsAfter) {
    add(QStringLiteral("G"), QStringLiteral("A = 1"), QStringLiteral("en"));
    addDb(QStringLiteral("lx"), {{QStringLiteral("G"), QStringLiteral("A"), QStringLiteral("1")},
                                 {QStringLiteral("G"), QStringLiteral("C"), QStringLiteral("3")}});
    open(QStringLiteral("G"));
    SnackBarHost::install(dialog.get());
    // From here inCard() searches the dialog's card. confirmLines() and cardSnack() read from the
    // host, which this test doesn't have, so they can't be used.
    card = dialog->lexCard();
    ASSERT_NE(card, nullptr);
    host.reset();
    card->setExpanded(true);
    settle();
    // Typed but not saved: B exists just in the editor until Update is pressed.
    dialog->editor()->setPlainText(QStringLiteral("A = 1\nB = 2"));
    QPushButton* update = nullptr;
    (void)QTest::qWaitFor([&] { return (update = inCard<QPushButton>(QStringLiteral("lexCardUpdate"))) != nullptr; }, 5000);
    ASSERT_NE(update, nullptr);
    update->click();
    auto* yes = waitShown<QPushButton>(QStringLiteral("lexCardConfirmYes"));
    ASSERT_NE(yes, nullptr);
    // Checked while the sheet is still open, so the edit must have been stored before the compare
    // and not as part of applying.
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("G")), QStringLiteral("A = 1\nB = 2"))
        << "the dialog's edit was stored first";
    yes->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card->busy(); }, 10000));
    settle();
    const QString stored = appSettings().domainGlossaryContent(QStringLiteral("G"));
    EXPECT_TRUE(stored.contains(QStringLiteral("C")));
    // The editor must show the merged text and count as unedited; otherwise a later save could
    // write the old text over the new terms.
    EXPECT_EQ(dialog->editor()->toPlainText(), stored);
    EXPECT_FALSE(dialog->isDirty());
    dialog->grab().save(shotPath(QStringLiteral("domain_glossary_dialog_with_card")));
}

} // namespace
} // namespace zelvora::test
