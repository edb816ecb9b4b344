/*
 * Drives the glossary editors of the scripture research screen against a real settings file and,
 * in most cases, a real lexicon file, then reads both back from disk to see what a save wrote. A
 * case stores a glossary, sets up the lexicon hub, opens an editor for a term, changes the typed
 * values, runs the save and compares the stored text, the lexicon rows and the message on the
 * host. The optional key is shared between fixture and editors: it names the open editor and is
 * empty when none is open. Editor widgets are built anew from the editors' state on request, so a
 * change of state shows in the next widget built. The broadcast scan is replaced by a recorder,
 * and the interface language must be set before an editor opens, because it decides the target
 * glossary and the prefilled text.
 */
#include "db/outside_database.h"
#include "glossary/lexicon/lexicon_fixture.h"
#include "research/cards/cards_fixture.h"
#include "platform/preferences.h"
#include "services/research/cards/sr_gloss.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/temp_home.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/reader/revision/revision_record_cell.h"
#include "ui/research/gloss_broadcast_dialog.h"
#include "ui/research/scripture/sr_gloss_editor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

QString glU8(const char* s) { return QString::fromUtf8(s); }

// These names also stand written out inside the expected messages and lexicon rows further down,
// so renaming a glossary here means changing those literals too.
const QString kGlKoTerms = QStringLiteral("타비르 기본 용어집");
const QString kGlKoNames = QStringLiteral("타비르 음차 규칙");

// Glossaries in a real settings file of a temporary home, a real lexicon hub, and the editors on a
// shown host.
class SrGlossEditorTest : public CardsTest {
  protected:
    // The base set-up runs first, and its preferences are then replaced by a file-backed store;
    // the settings are loaded again so that they read from that store. The editors come last
    // because they take the host, which must already exist.
    void SetUp() override {
        CardsTest::SetUp();
        // The running number gives each case its own folder, so neither a settings file nor a
        // lexicon of an earlier case in the same process is picked up.
        base = TempHome::current()->path() + QStringLiteral("/gl_") + QString::number(++serial);
        QDir().mkpath(base);
        prefsPath = base + QStringLiteral("/prefs.json");
        Preferences::setInstance(std::make_unique<JsonFilePreferences>(prefsPath));
        appSettings().load();
        host = std::make_unique<QWidget>();
        host->resize(900, 700);
        host->show();
        gl = std::make_unique<SrGlossEditors>(key, host.get(), [this] { ++redraws; }, [this]() -> QCoro::Task<> {
            ++reloads;
            co_return;
        });
        // Stands in for the scan behind the broadcast: it records what was offered and returns an
        // empty plan, so the cases check the arguments and not the search.
        glbSetScanForTests([this](QString en, QStringList olds, QString to, QString label) -> QCoro::Task<GlbPlan> {
            offers << QStringList{en, olds.join(u'|'), to, label};
            co_return GlbPlan{};
        });
    }
    // Undoes the set-up in reverse. The recorder goes first because it captures this fixture, and
    // the editors go before the host whose raw pointer they were given.
    void TearDown() override {
        glbSetScanForTests({});
        gl.reset();
        host.reset();
        assets.reset();
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        CardsTest::TearDown();
    }
    // The glossary as the settings file holds it, read by a fresh reader of that file.
    QString storedGlossary(const QString& name) {
        // The flush must come before the swap, since the new reader sees just what is on disk. The
        // new store stays in place afterwards, so later reads through appSettings() in the same
        // case also come from the file.
        Preferences::instance().flush();
        Preferences::setInstance(std::make_unique<JsonFilePreferences>(prefsPath));
        appSettings().load();
        return appSettings().domainGlossaryContent(name);
    }
    // A lexicon file holding the given glossaries, the hub opened on it.
    QString lexicon(const std::vector<lextest::Entry>& entries) {
        // No seeded templates: the hub holds only this file.
        assets = std::make_unique<lextest::LexAssets>(QByteArray("{}"));
        // The file is made before the hub starts on the folder, so that the hub finds it there.
        // The returned path lets a case query or spoil the file directly.
        const QString dir = lextest::hubDir(base);
        const QString path = lextest::makeLex(dir + QStringLiteral("/A.qrvl"), lextest::ident(QStringLiteral("a"), QStringLiteral("1")), entries);
        lextest::initHub(base);
        return path;
    }
    // Asks the sqlite3 program and not the application's own connection, so the result is what was
    // really committed. Columns come back joined by a bar and rows by line breaks, with outer
    // white space trimmed. A failed query fails the test through the exit code.
    static QString rows(const QString& path, const QString& sql) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {path, sql});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // Builds a new editor from the current state and deletes the one before, so pointers into an
    // earlier editor are dead after this call, including calls made through field() or
    // label(editor(), ...).
    QWidget* editor() {
        shown.reset(gl->_glEditor(nullptr));
        shown->resize(600, 400);
        return shown.get();
    }
    // Each call rebuilds the editor. Text set through one field survives the next call because the
    // editor passes it on to the state from which the new widget is filled.
    QLineEdit* field(const char* name) { return editor()->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    // A missing label gives a marker text, which keeps it apart from a label that is present but
    // empty.
    QString label(QWidget* w, const char* name) {
        auto* l = w->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<none>");
    }
    // Runs a save to its end.
    void save() {
        awaitTask(gl->_glSave(), 60000);
    }
    // Reads the last bar under the host and joins its label texts with line breaks; the result is
    // empty when no bar is there.
    QString snack() {
        const auto bars = host->findChildren<TimedSnackBar*>();
        if (bars.isEmpty()) return {};
        QStringList texts;
        for (QLabel* l : bars.last()->findChildren<QLabel*>()) texts << l->text();
        return texts.join(u'\n');
    }
    // The check is computed at the moment of opening, so a glossary must be stored before this
    // call to count. Opening with the key that is already open closes the editor instead.
    void open(const QString& k, const SrTerm& term) { gl->_glOpen(k, term, SrGloss::check(term.en, term.ko)); }

    static inline int serial = 0;
    QString base, prefsPath;
    // Declared before the editors that work on it, so it outlives them.
    std::optional<QString> key;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<SrGlossEditors> gl;
    std::unique_ptr<QWidget> shown;
    std::unique_ptr<lextest::LexAssets> assets;
    int redraws = 0, reloads = 0;
    // One entry for each scan asked for: the term, the old renderings joined by a bar, the new
    // rendering, and the label.
    QList<QStringList> offers;
};

TEST_F(SrGlossEditorTest, ChipShowsTheGlossaryStateAndItsTapTogglesTheEditor) {
    glossary(kGlKoTerms, glU8("Covenant = 성약, 언약"));
    struct Case {
        const char* en;
        const char* ko;
        const char* chip;  // empty: no chip
    };
    // With the line "Covenant = 성약, 언약", a card saying 성약 agrees and gets no chip; 계약 is neither
    // rendering, so the chip names the first one, 성약; Grace has no line at all and gets the chip
    // for a missing term.
    const Case cases[] = {
        {"Covenant", "성약", ""},
        {"Covenant", "계약", "\u21C4 용어집: 성약"},
        {"Grace", "은총", "\uFF0B 용어집에 없음"},
    };
    for (const Case& c : cases) {
        const SrTerm term{glU8(c.en), glU8(c.ko), {}, {}};
        std::unique_ptr<QWidget> chip(gl->_glChip(QStringLiteral("r|u|") + term.en, term, SrGloss::check(term.en, term.ko), nullptr));
        if (!*c.chip) {
            EXPECT_EQ(chip, nullptr) << c.ko;
            continue;
        }
        ASSERT_NE(chip, nullptr) << c.ko;
        auto* button = qobject_cast<QAbstractButton*>(chip.get());
        EXPECT_EQ(button->text(), glU8(c.chip));
        button->click();
        EXPECT_EQ(key, QStringLiteral("r|u|") + term.en);
        // Drawn heavier while its editor is open; the same tap closes it.
        std::unique_ptr<QWidget> again(gl->_glChip(*key, term, SrGloss::check(term.en, term.ko), nullptr));
        qobject_cast<QAbstractButton*>(again.get())->click();
        EXPECT_FALSE(key.has_value());
    }
    // No glossary in this UI language: no chip at all.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // The glossary stored above does not serve the English interface, so even an unknown term
    // gives neither a chip nor a "missing" answer.
    EXPECT_EQ(gl->_glChip(QStringLiteral("k"), SrTerm{glU8("Grace"), {}, {}, {}}, SrGloss::check(glU8("Grace"), {}), nullptr), nullptr);
    EXPECT_FALSE(SrGlossEditors::_glMissing(glU8("Grace")));
}

TEST_F(SrGlossEditorTest, KoreanCorrectionPrefillsEveryRenderingAndOffersTheBroadcast) {
    glossary(kGlKoTerms, glU8("Grace = 은총\nCovenant = 성약, 언약\n"));
    const QString path = lexicon({{kGlKoTerms, QStringLiteral("Covenant"), glU8("성약, 언약")}});
    // The card says 계약, which the line lacks, so the prefill is the line's two renderings followed
    // by the card's: "성약, 언약, 계약". Saving it untouched would add to the line without dropping a
    // rendering.
    open(QStringLiteral("r|u1|Covenant"), SrTerm{glU8("Covenant"), glU8("계약"), {}, {}});
    EXPECT_EQ(field("srGlKo")->text(), glU8("성약, 언약, 계약"));
    EXPECT_EQ(field("srGlEn")->text(), glU8("Covenant"));
    EXPECT_EQ(label(editor(), "srGlCurrent"), glU8("현재 줄: Covenant = 성약, 언약"));
    EXPECT_EQ(label(editor(), "srGlTarget"), glU8("→ ") + kGlKoTerms);
    EXPECT_EQ(label(editor(), "srGlLex"), glU8("외장 용어집 DB: 타비르 기본 용어집 → 용어집 a"));
    // Another chip moves the editor there with its own term.
    open(QStringLiteral("r|u1|Grace"), SrTerm{glU8("Grace"), glU8("은혜"), {}, {}});
    EXPECT_EQ(field("srGlKo")->text(), glU8("은총, 은혜"));
    open(QStringLiteral("r|u1|Covenant"), SrTerm{glU8("Covenant"), glU8("계약"), {}, {}});

    // Trimming the ends leaves "성약 ,  언약": the spaces around the inner comma stay, and the stored
    // line, the lexicon value and the message are all expected to keep them.
    field("srGlKo")->setText(glU8("  성약 ,  언약  "));
    field("srGlNote")->setText(glU8(" 옛 번역 "));
    // Not awaited here, because the save stays suspended until its broadcast dialog is answered. A
    // QCoro task starts running at the call, so the test can wait for the dialog, press its button
    // and then await the end.
    QCoro::Task<> saving = gl->_glSave();
    // The broadcast offers the new standard for the old rendering on the card only.
    QTRY_COMPARE_WITH_TIMEOUT(offers.size(), 1, 15000);
    // The old rendering offered is the card's 계약 alone, not 언약, which is still in the new line.
    // The replacement is the first rendering typed, 성약, while the label carries the whole line.
    EXPECT_EQ(offers[0], (QStringList{glU8("Covenant"), glU8("계약"), glU8("성약"), kGlKoTerms + glU8(" | Covenant = 성약 ,  언약")}));
    QPushButton* later = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((later = host->findChild<QPushButton*>(QStringLiteral("glbLater"))) && later->isVisible(), 15000);
    later->click();
    awaitTask(std::move(saving), 60000);
    EXPECT_FALSE(key.has_value());
    // The line keeps the rendering as typed, trimmed at both ends; the replaced line keeps its place.
    EXPECT_EQ(storedGlossary(kGlKoTerms), glU8("Grace = 은총\nCovenant = 성약 ,  언약\n"));
    EXPECT_EQ(rows(path, QStringLiteral("SELECT value, note, deleted FROM lx_entry WHERE term='Covenant'")), glU8("성약 ,  언약|옛 번역|0"));
    EXPECT_EQ(rows(path, QStringLiteral("SELECT DISTINCT reason FROM lx_history")), glU8("Scripture Research 용어집 추가"));
    EXPECT_TRUE(snack().contains(glU8("용어집에 저장됨 — Covenant = 성약 ,  언약 (타비르 기본 용어집)"))) << snack().toStdString();
    EXPECT_EQ(offers.size(), 1);
}

// With the English interface the card's Korean rendering is not prefilled and no former rendering
// is remembered, which leaves nothing for a broadcast to replace.
TEST_F(SrGlossEditorTest, EnglishInterfaceOpensEmptyAndOffersNoBroadcast) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    glossary(QStringLiteral("Names translit"), glU8("Moses = Moses"), QStringLiteral("en"));
    glossary(QStringLiteral("Terms"), glU8("Grace = grace"), QStringLiteral("en"));
    const QString path = lexicon({{QStringLiteral("Terms"), QStringLiteral("Grace"), QStringLiteral("grace")}});
    open(QStringLiteral("r|u|Law"), SrTerm{glU8("Law"), glU8("율법"), {}, {}});
    EXPECT_EQ(field("srGlKo")->text(), QString());
    EXPECT_TRUE(gl->_glKoWas.isEmpty());
    // Both kinds exist: both are offered, the default one picked; a pick moves the target.
    QWidget* e = editor();
    auto* proper = e->findChild<QAbstractButton*>(QStringLiteral("srGlKind_proper"));
    ASSERT_NE(proper, nullptr);
    ASSERT_NE(e->findChild<QAbstractButton*>(QStringLiteral("srGlKind_glossary")), nullptr);
    EXPECT_EQ(label(e, "srGlLex"), glU8("External lexicon DB: Terms → 용어집 a"));
    // The click changes the kind in the state; the labels are then read from a newly built editor.
    // The lexicon file has entries for "Terms" alone, so the other glossary is reported as missing
    // there.
    proper->click();
    EXPECT_EQ(gl->_glKind, QStringLiteral("proper"));
    EXPECT_EQ(label(editor(), "srGlTarget"), glU8("→ Names translit"));
    EXPECT_EQ(label(editor(), "srGlLex"), glU8("External lexicon DB: no “Names translit” — where missing, only the app glossary is updated"));
    // Puts the target back to "Terms" through the state, so the save below writes to a glossary
    // that the lexicon file also holds.
    gl->_glKind = QStringLiteral("glossary");
    field("srGlKo")->setText(glU8("law"));
    save();
    EXPECT_EQ(storedGlossary(QStringLiteral("Terms")), glU8("Grace = grace\nLaw = law"));
    EXPECT_EQ(rows(path, QStringLiteral("SELECT value FROM lx_entry WHERE term='Law'")), glU8("law"));
    EXPECT_TRUE(snack().contains(glU8("Saved to the glossary — Law = law (Terms)"))) << snack().toStdString();
    // Lets the event loop run once, so that a scan queued by the save would be recorded before the
    // list is checked for being empty.
    QTest::qWait(0);
    EXPECT_TRUE(offers.isEmpty());
}

TEST_F(SrGlossEditorTest, ATermOrRenderingThatCannotBeOneRuleLineIsRefusedAndNothingIsWritten) {
    glossary(kGlKoTerms, glU8("Grace = 은총"));
    const QString path = lexicon({{kGlKoTerms, QStringLiteral("Grace"), glU8("은총")}});
    // A hash of the whole file shows that a refused save changes not a single byte, which a query
    // on the rows could miss.
    const QByteArray before = lextest::sha(path);
    struct Case {
        QString en, ko;
    };
    // A glossary is stored as one "term = rendering" rule per line. An equals sign in the term
    // would move the split, and a line break in either part would start a second rule:
    // "율법\r\nGrace = 악" would bring in its own line for Grace. Tabs, other control characters, the
    // Unicode line separator and blank parts are refused as well.
    const Case cases[] = {
        {glU8("Law = x"), glU8("율법")},
        {glU8("Law\nGrace"), glU8("율법")},
        {glU8("Law"), glU8("율법\r\nGrace = 악")},
        {glU8("Law"), glU8("율\t법")},
        {glU8("Law\u0001"), glU8("율법")},
        {glU8("Law"), glU8("율법\u2028은총")},
        {glU8("Law"), glU8("  ")},
        {QString(), glU8("율법")},
    };
    for (const Case& c : cases) {
        open(QStringLiteral("r|u|Law"), SrTerm{glU8("Law"), {}, {}, {}});
        // Sets the state directly, so the refusal is proved to come from the save itself and not
        // from what an input field lets through.
        gl->_glEnCtl = c.en;
        gl->_glKoCtl = c.ko;
        save();
        EXPECT_EQ(gl->_glErr, glU8("형식: 영어 용어와 표기를 모두 넣으세요(용어에 = 없이)")) << c.en.toStdString() << " " << c.ko.toStdString();
        // A refused save leaves the editor open with its error shown, so the user can correct the
        // text.
        EXPECT_EQ(key, QStringLiteral("r|u|Law"));
        EXPECT_EQ(label(editor(), "srGlErr"), *gl->_glErr);
        gl->_glOpen(QStringLiteral("r|u|Law"), {}, {});  // closes
    }
    EXPECT_EQ(storedGlossary(kGlKoTerms), glU8("Grace = 은총"));
    EXPECT_EQ(lextest::sha(path), before);
    // Thousands of characters make one long line, written whole.
    open(QStringLiteral("r|u|Long"), SrTerm{QString(5000, u'L'), {}, {}, {}});
    // This character takes one QChar but three bytes in UTF-8, so the rendering is 12000 bytes
    // long. SQLite's length() counts characters of text, hence the expected 4000.
    gl->_glKoCtl = QString(4000, QChar(0xAC00));
    save();
    EXPECT_EQ(storedGlossary(kGlKoTerms), glU8("Grace = 은총\n") + QString(5000, u'L') + QStringLiteral(" = ") + QString(4000, QChar(0xAC00)));
    EXPECT_EQ(rows(path, QStringLiteral("SELECT length(term), length(value) FROM lx_entry WHERE term LIKE 'LLL%'")), QStringLiteral("5000|4000"));
}

// The app glossary and the lexicon file are separate stores: when the lexicon write fails, the
// glossary line must still be saved, and the message must report both the success and the failure.
TEST_F(SrGlossEditorTest, LexiconFilesThatCannotBeWrittenLeaveTheGlossarySavedAndSaySo) {
    glossary(kGlKoTerms, glU8("Grace = 은총"));
    const QString path = lexicon({{kGlKoTerms, QStringLiteral("Grace"), glU8("은총")}});
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> mend;
        const char* expect;  // in the message's lexicon line
    };
    // Lives outside the cases because one function starts the process and another ends it, and the
    // lock must hold for the whole save in between.
    std::unique_ptr<QProcess> locker;
    // A directory where the write's journal goes makes the file unwritable even for root, whom
    // file modes do not stop.
    const QString journal = path + QStringLiteral("-journal");
    const Case cases[] = {
        {"read-only", [&] { QFile::setPermissions(path, QFileDevice::ReadOwner); QDir().mkpath(journal); },
         [&] { QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner); QDir().rmdir(journal); },
         "용어 DB 쓰기 실패"},
        {"locked",
         [&] {
             // The save fails as it would after SQLite's whole busy wait, only sooner.
             setOutsideBusyWaitMsForTests(50);
             locker = std::make_unique<QProcess>();
             locker->start(QStringLiteral("sqlite3"), {path});
             ASSERT_TRUE(locker->waitForStarted());
             // BEGIN EXCLUSIVE prints nothing, so the SELECT after it serves as the signal: once
             // its output arrives, the lock is held and the save may start. The transaction stays
             // open while the program waits for more input.
             locker->write("BEGIN EXCLUSIVE; SELECT 'held';\n");
             ASSERT_TRUE(locker->waitForReadyRead(15000));
         },
         [&] {
             locker->write("ROLLBACK;\n.quit\n");
             locker->closeWriteChannel();
             // Waiting for the process to end ensures the lock is gone before the hub and the row
             // query open the file.
             locker->waitForFinished(15000);
             setOutsideBusyWaitMsForTests(OpenOptions{}.busyTimeoutMs);
         },
         "용어 DB 쓰기 실패"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own term, Term1 and Term2, so the line saved by the first case cannot
        // satisfy the checks of the second.
        const QString term = QStringLiteral("Term%1").arg(++n);
        open(QStringLiteral("r|u|") + term, SrTerm{term, {}, {}, {}});
        gl->_glKoCtl = glU8("말");
        c.spoil();
        save();
        // Must come before the checks, since rows() has to be able to read the file to show that
        // the term did not get in.
        c.mend();
        // The hub leaves out a file it could not read until it is opened again.
        lextest::initHub(base);
        EXPECT_TRUE(storedGlossary(kGlKoTerms).endsWith(term + glU8(" = 말"))) << c.what;
        EXPECT_TRUE(snack().contains(glU8(c.expect))) << c.what << ": " << snack().toStdString();
        EXPECT_TRUE(snack().contains(glU8("용어집에 저장됨 — ") + term)) << c.what;
        EXPECT_EQ(rows(path, QStringLiteral("SELECT count(*) FROM lx_entry WHERE term='%1'").arg(term)), QStringLiteral("0")) << c.what;
    }
    // A file gone since the hub listed it.
    QFile::remove(path);
    open(QStringLiteral("r|u|Gone"), SrTerm{QStringLiteral("Gone"), {}, {}, {}});
    gl->_glKoCtl = glU8("감");
    save();
    EXPECT_TRUE(storedGlossary(kGlKoTerms).endsWith(glU8("Gone = 감")));
    EXPECT_FALSE(snack().isEmpty());
    // Accepts two outcomes: the file stays gone, or a file is there without the term. The query
    // runs just when the file exists, as sqlite3 would otherwise fail on it.
    EXPECT_FALSE(QFile::exists(path) && rows(path, QStringLiteral("SELECT count(*) FROM lx_entry WHERE term='Gone'")) != u"0");
}

// The stored glossary is not one for the English interface, so the target is a dash and no kind is
// offered. Unlike a refusal for bad text, this save reports the reason and closes the editor.
TEST_F(SrGlossEditorTest, WithoutAGlossaryForTheInterfaceLanguageNothingIsWritten) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    glossary(kGlKoTerms, glU8("Grace = 은총"));
    open(QStringLiteral("r|u|Law"), SrTerm{glU8("Law"), {}, {}, {}});
    QWidget* e = editor();
    EXPECT_EQ(label(e, "srGlTarget"), glU8("→ —"));
    EXPECT_TRUE(e->findChild<QWidget*>(QStringLiteral("srGlKinds"))->findChildren<QAbstractButton*>().isEmpty());
    gl->_glKoCtl = glU8("law");
    save();
    EXPECT_EQ(snack(), glU8("No glossary for this UI language"));
    EXPECT_EQ(storedGlossary(kGlKoTerms), glU8("Grace = 은총"));
    EXPECT_FALSE(key.has_value());
}

TEST_F(SrGlossEditorTest, BatchWritesEachGlossaryOnceAndCountsTheSkippedRows) {
    glossary(kGlKoTerms, glU8("Grace = 은총"));
    glossary(kGlKoNames, glU8("Moses = 모세"));
    const QString path = lexicon({{kGlKoTerms, QStringLiteral("Grace"), glU8("은총")}, {kGlKoNames, QStringLiteral("Moses"), glU8("모세")}});
    // Four rows for four outcomes: Law goes to the terms, Aaron is moved to the names, Mercy has
    // no rendering, and Hope is deselected below.
    const QList<SrTerm> terms{{glU8("Law"), glU8(" 율법 "), {}, {}},
                              {glU8("Aaron"), glU8("아론"), {}, {}},
                              {glU8("Mercy"), QString(), {}, {}},
                              {glU8("Hope"), glU8("소망"), {}, {}}};
    gl->_glOpenBatch(QStringLiteral("r|u|*"), terms);
    ASSERT_EQ(gl->_glBatch.size(), 4);
    EXPECT_EQ(gl->_glBatch[0].ko, glU8("율법"));
    EXPECT_EQ(gl->_glBatch[1].kind, SrGloss::defaultKind(glU8("Aaron")));
    // Set by hand, so that Aaron's target does not depend on the default that was guessed for it.
    gl->_glBatch[1].kind = QStringLiteral("proper");
    gl->_glBatch[3].selected = false;
    shown.reset(gl->_glBatchEditor(nullptr));
    EXPECT_EQ(shown->findChildren<QCheckBox*>().size(), 4);
    // The button counts the selected rows, three, although Mercy is still without a rendering. The
    // save then writes two and reports one skipped; the deselected Hope appears in neither number.
    EXPECT_EQ(shown->findChild<QPushButton*>(QStringLiteral("srGlUpdate"))->text(), glU8("\u2611 용어집 + 외장 용어집 DB 업데이트 (3)"));
    EXPECT_EQ(label(shown.get(), "srGlLex"), glU8("외장 용어집 DB: 타비르 기본 용어집 → 용어집 a / 타비르 음차 규칙 → 용어집 a"));
    awaitTask(gl->_glSaveBatch(), 60000);
    EXPECT_FALSE(key.has_value());
    EXPECT_TRUE(gl->_glBatch.isEmpty());
    EXPECT_EQ(storedGlossary(kGlKoTerms), glU8("Grace = 은총\nLaw = 율법"));
    // Read straight from the settings, which storedGlossary() has just reloaded from the file.
    EXPECT_EQ(appSettings().domainGlossaryContent(kGlKoNames), glU8("Moses = 모세\nAaron = 아론"));
    // Row order shows that the new rows came after the two existing ones, with the terms glossary
    // written before the names.
    EXPECT_EQ(rows(path, QStringLiteral("SELECT glossary || ':' || term || '=' || value FROM lx_entry ORDER BY rowid")),
              glU8("타비르 기본 용어집:Grace=은총\n타비르 음차 규칙:Moses=모세\n타비르 기본 용어집:Law=율법\n타비르 음차 규칙:Aaron=아론"));
    EXPECT_EQ(snack(), glU8("용어집에 2개 저장됨 · 빈 줄 1개 건너뜀\n"
                            "타비르 기본 용어집: 용어 DB 에도 반영했습니다(추가 1 · 수정 0 · DB 1개)\n"
                            "타비르 음차 규칙: 용어 DB 에도 반영했습니다(추가 1 · 수정 0 · DB 1개)"));

    // The same opener twice closes it and drops the rows.
    gl->_glOpenBatch(QStringLiteral("r|u|*"), terms);
    gl->_glOpenBatch(QStringLiteral("r|u|*"), terms);
    EXPECT_FALSE(key.has_value());
    EXPECT_TRUE(gl->_glBatch.isEmpty());
}

// One bad row refuses the whole batch: in the Korean cases the first row, Law, could be saved
// alone, yet nothing is written and all rows stay for correction.
TEST_F(SrGlossEditorTest, BatchRefusesRowsThatCannotBeSavedAndWritesNothing) {
    glossary(kGlKoTerms, glU8("Grace = 은총"));
    const QString path = lexicon({{kGlKoTerms, QStringLiteral("Grace"), glU8("은총")}});
    const QByteArray before = lextest::sha(path);
    struct Case {
        const char* lang;
        QList<SrTerm> terms;
        const char* err;
    };
    const Case cases[] = {
        // Renderings start empty outside the Korean UI.
        {"en", {{glU8("Law"), glU8("율법"), {}, {}}, {glU8("Hope"), glU8("소망"), {}, {}}},
         "Nothing to add — check rows and fill both term and rendering"},
        {"ko", {{glU8("Law"), glU8("율법"), {}, {}}, {glU8("Hope"), glU8("소\n망"), {}, {}}},
         "형식: 영어 용어와 표기를 모두 넣으세요(용어에 = 없이)"},
        {"ko", {{glU8("Law"), glU8("율법"), {}, {}}, {glU8("Ho\u0007pe"), glU8("소망"), {}, {}}},
         "형식: 영어 용어와 표기를 모두 넣으세요(용어에 = 없이)"},
    };
    for (const Case& c : cases) {
        L10nService::instance().setLocaleByCode(glU8(c.lang));
        // Gives the English case a glossary to write to, so its refusal is about the empty
        // renderings and not about a missing target.
        if (glU8(c.lang) == u"en") glossary(QStringLiteral("Terms"), glU8("Grace = grace"), QStringLiteral("en"));
        gl->_glOpenBatch(QStringLiteral("r|u|*"), c.terms);
        awaitTask(gl->_glSaveBatch(), 60000);
        EXPECT_EQ(gl->_glErr, glU8(c.err)) << c.lang;
        EXPECT_EQ(gl->_glBatch.size(), c.terms.size());
        // Opening with the same key closes the batch; without it the next case's opening would
        // close the editor instead of filling it.
        gl->_glOpenBatch(QStringLiteral("r|u|*"), {});
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(storedGlossary(kGlKoTerms), glU8("Grace = 은총"));
    EXPECT_EQ(lextest::sha(path), before);
}

TEST_F(SrGlossEditorTest, AnalysisHooksOpenTheEditorUnderTheirItemAndAreClearedOnlyByTheirScreen) {
    glossary(kGlKoTerms, glU8("Covenant = 성약"));
    // The spaces around the term are deliberate: the first key below holds it trimmed, while the
    // second keeps it exactly as the item has it.
    const nlohmann::ordered_json item = {{"en", " Covenant "}, {"old", "계약"}, {"new", "성약"}};
    const nlohmann::ordered_json other = {{"en", "Grace"}, {"new", "은총"}};
    EXPECT_EQ(SrGlossEditors::_ratAt(item, 7), glU8("v|7|Covenant"));
    EXPECT_EQ(SrGlossEditors::_ratKey(item, 7), glU8("vg|7| Covenant |계약|"));
    // An item without an old rendering leaves that part empty, which gives two bars in a row at
    // the end.
    EXPECT_EQ(SrGlossEditors::_ratKey(other, 7), glU8("vg|7|Grace||"));
    gl->installHooks();
    ASSERT_TRUE(srRatHooks().ratTap && srRatHooks().ratGloss && srRatHooks().ratGlossTap && srRatHooks().glMissing);
    srRatHooks().ratTap(item, 7);
    EXPECT_EQ(key, glU8("v|7|Covenant"));
    EXPECT_EQ(gl->_glEnCtl, glU8("Covenant"));
    std::unique_ptr<QWidget> under(srRatHooks().ratGloss(item, 18, 7));
    EXPECT_NE(under, nullptr);
    // The editor appears under an item just when the open key matches both that item and the
    // number passed. A different item gives nothing, and neither does the same item with 8 in
    // place of 7.
    EXPECT_EQ(std::unique_ptr<QWidget>(srRatHooks().ratGloss(other, 18, 7)), nullptr);
    EXPECT_EQ(std::unique_ptr<QWidget>(srRatHooks().ratGloss(item, 18, 8)), nullptr);
    // A term of the item opens it under the same item.
    srRatHooks().ratGlossTap(item, 7, glU8("Ark"), glU8("궤"));
    // The key is the item's own prefix, "vg|7| Covenant |계약|", with the tapped term appended. That
    // is how the editor for another term, Ark, still lands under this item.
    EXPECT_EQ(key, glU8("vg|7| Covenant |계약|Ark"));
    EXPECT_NE(std::unique_ptr<QWidget>(srRatHooks().ratGloss(item, 18, 7)), nullptr);
    EXPECT_TRUE(srRatHooks().glMissing(glU8("Ark")));
    EXPECT_FALSE(srRatHooks().glMissing(glU8("Covenant")));

    // A second screen set its hooks since: the first one's end leaves them.
    std::optional<QString> otherKey;
    {
        // The hooks are shared by all editors, so installing the second set replaces the first.
        // Clearing from the first must then leave them alone, and a tap must reach the second
        // one's key.
        SrGlossEditors second(otherKey, host.get(), {}, {});
        second.installHooks();
        gl->clearHooks();
        EXPECT_TRUE(srRatHooks().ratTap && srRatHooks().ratGloss && srRatHooks().ratGlossTap && srRatHooks().glMissing);
        srRatHooks().ratTap(other, 3);
        EXPECT_EQ(otherKey, glU8("v|3|Grace"));
    }
    // The second editors were destroyed at the end of the block and took their hooks with them, so
    // no hook is left that refers to a dead object.
    EXPECT_FALSE(srRatHooks().ratTap || srRatHooks().ratGloss || srRatHooks().ratGlossTap || srRatHooks().glMissing);
}

TEST_F(SrGlossEditorTest, WhileASaveRunsEveryControlWaitsAndASecondSaveDoesNothing) {
    glossary(kGlKoTerms, glU8("Grace = 은총"));
    glossary(kGlKoNames, glU8("Moses = 모세"));
    // Both glossaries exist here, so the kind buttons are offered and the click below has
    // something to try to change.
    open(QStringLiteral("r|u|Law"), SrTerm{glU8("Law"), glU8("율법"), {}, {}});
    // The state a running save holds from before the rule write until its end.
    gl->_glBusy = true;
    // Built after the busy state is set, because the controls take their enabled state from it
    // when the editor is made.
    QWidget* e = editor();
    for (const char* name : {"srGlEn", "srGlKo", "srGlNote"}) EXPECT_FALSE(e->findChild<QLineEdit*>(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_FALSE(e->findChild<QPushButton*>(QStringLiteral("srGlUpdate"))->isEnabled());
    EXPECT_FALSE(e->findChild<QPushButton*>(QStringLiteral("srGlCancel"))->isEnabled());
    EXPECT_NE(e->findChild<QWidget*>(QStringLiteral("srGlSpinner")), nullptr);
    e->findChild<QAbstractButton*>(QStringLiteral("srGlKind_proper"))->click();
    EXPECT_EQ(gl->_glKind, QStringLiteral("glossary"));
    // Returns without writing and without clearing the busy state, so the batch checks below run
    // under the same condition.
    awaitTask(gl->_glSave(), 15000);
    EXPECT_EQ(storedGlossary(kGlKoTerms), glU8("Grace = 은총"));
    // Opening a batch still works during a save and moves the key, but saving it writes nothing
    // and leaves the batch open, as the last check shows.
    gl->_glOpenBatch(QStringLiteral("r|u|*"), {SrTerm{glU8("Hope"), glU8("소망"), {}, {}}});
    shown.reset(gl->_glBatchEditor(nullptr));
    EXPECT_FALSE(shown->findChild<QCheckBox*>(QStringLiteral("srGlTick"))->isEnabled());
    EXPECT_FALSE(shown->findChild<QAbstractButton*>(QStringLiteral("srGlAll"))->isEnabled());
    awaitTask(gl->_glSaveBatch(), 15000);
    EXPECT_EQ(storedGlossary(kGlKoTerms), glU8("Grace = 은총"));
    EXPECT_EQ(key, QStringLiteral("r|u|*"));
}

// With one glossary there is no choice of kind. Once the names glossary is added, a newly built
// editor shows one selector for each of the two rows.
TEST_F(SrGlossEditorTest, BatchRowsOfferKindsOnlyWhenBothExistAndSelectAllFlips) {
    glossary(kGlKoTerms, glU8("Grace = 은총"));
    const QList<SrTerm> terms{{glU8("Law"), glU8("율법"), {}, {}}, {glU8("Hope"), glU8("소망"), {}, {}}};
    gl->_glOpenBatch(QStringLiteral("r|u|*"), terms);
    shown.reset(gl->_glBatchEditor(nullptr));
    EXPECT_EQ(shown->findChild<QWidget*>(QStringLiteral("srGlKinds")), nullptr);
    auto* all = shown->findChild<QAbstractButton*>(QStringLiteral("srGlAll"));
    EXPECT_EQ(all->text(), glU8("모두 해제"));
    // Both rows start selected, so the button offers to clear them and one click turns both off.
    // The rebuilt editor then offers to select all and locks the fields of the unselected rows.
    all->click();
    EXPECT_FALSE(gl->_glBatch[0].selected || gl->_glBatch[1].selected);
    shown.reset(gl->_glBatchEditor(nullptr));
    EXPECT_EQ(shown->findChild<QAbstractButton*>(QStringLiteral("srGlAll"))->text(), glU8("모두 선택"));
    EXPECT_FALSE(shown->findChild<QLineEdit*>(QStringLiteral("srGlBatchEn"))->isEnabled());
    // Two boxes share this name and findChild returns the first, so the tick belongs to row 0.
    shown->findChild<QCheckBox*>(QStringLiteral("srGlTick"))->click();
    EXPECT_TRUE(gl->_glBatch[0].selected);
    glossary(kGlKoNames, glU8("Moses = 모세"));
    shown.reset(gl->_glBatchEditor(nullptr));
    EXPECT_EQ(shown->findChildren<QWidget*>(QStringLiteral("srGlKinds")).size(), 2);
    EXPECT_EQ(label(shown.get(), "srGlBatchTarget"), glU8("→ ") + kGlKoTerms);
    // Opening the single editor drops the batch.
    open(QStringLiteral("r|u|Law"), terms[0]);
    EXPECT_TRUE(gl->_glBatch.isEmpty());
}

TEST_F(SrGlossEditorTest, TheRevisionListsNotInGlossaryItemOpensTheEditorUnderThatItem) {
    glossary(kGlKoTerms, glU8("Covenant = 성약"));
    gl->installHooks();
    // Ark is missing from the glossary and Covenant is in it with the same rendering, so the first
    // item is the one with something to add.
    const QList<nlohmann::ordered_json> items{{{"type", 3}, {"en", "Ark"}, {"old", "상자"}, {"new", "궤"}},
                                              {{"type", 3}, {"en", "Covenant"}, {"old", "계약"}, {"new", "성약"}}};
    RevRow row;
    row.sid = QStringLiteral("s1");
    row.items = items;
    QWidget list;
    // Builds the whole list again and counts the entries that contain an editor, so a change of
    // the key shows up in the next call. The widgets made are owned by the list parent and go with
    // it.
    auto editorsIn = [&] {
        int n = 0;
        for (QWidget* w : revRationaleList(items, items, 7, row, &list)) n += w->findChild<QWidget*>(QStringLiteral("srGlEditor")) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(editorsIn(), 0);
    RevItemLines lines({items[0]}, items, 7, row, &list);
    lines.open(0, QStringLiteral("missing"));
    // The key is the item's prefix "vg|7|Ark|상자|" plus the term Ark, and the rendering is filled
    // from the item's new value, 궤.
    EXPECT_EQ(key, glU8("vg|7|Ark|상자|Ark"));
    EXPECT_EQ(gl->_glKoCtl, glU8("궤"));
    EXPECT_EQ(editorsIn(), 1);
    QList<QWidget*> made = revRationaleList(items, items, 7, row, &list);
    // The editor follows the first item's line, not the second's.
    ASSERT_EQ(made.size(), 4);
    EXPECT_NE(made[2]->findChild<QWidget*>(QStringLiteral("srGlEditor")), nullptr);
    // Takes the hooks away while the editors they call still exist, so later cases start without
    // them.
    gl->clearHooks();
}

} // namespace
} // namespace zelvora::test
