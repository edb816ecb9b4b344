/*
 * Drives the lexicon editor's widgets much as a user would, then checks both what they show and
 * what the database holds. The fixture writes a new SQLite file for a test, the test opens a
 * LexiconEditorPage on its path, and q looks into the same file from outside the page. A
 * successful write shows on the page after a reload, so tests wait for the new state or for the
 * toasted signal before they look. Locale, settings and LexiconDb are shared by the process, so
 * tests set the parts they rely on. Some tests also save pictures, which are compared with
 * nothing.
 */
#include "lexicon_cli.h"

#include "services/glossary/lexicon/lexicon_db.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "ui/glossary/domain_glossary_editor.h"
#include "ui/glossary/glossary_picker.h"
#include "ui/glossary/lexicon_editor_cards.h"
#include "ui/glossary/lexicon_editor_detail.h"
#include "ui/glossary/lexicon_editor_host.h"
#include "ui/glossary/lexicon_editor_lang.h"
#include "ui/glossary/lexicon_editor_page.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/chip_style.h"
#include "util/locale_table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::lexedtest;

namespace {

QString shot(QWidget* w, const QString& name) {
    const QString dir = test::buildDir() + QStringLiteral("/lexicon_editor_shots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(path);
    return path;
}

// Layout, queued signals and delayed deletions need several turns of the event loop, as one
// handled event can post the next. qWait also carries out pending deleteLater calls, which the
// checks for vanished widgets rely on.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
}

// Tobberin has a rule in two glossaries. In the first, the rule value 톱바린 and the sound value 톱버린
// differ on purpose, which is what the mismatch check needs. The lx_doc row gives the page a rule
// document to show.
const QString kRules = QStringLiteral(
    "CREATE TABLE lx_rule (glossary TEXT, term TEXT, src TEXT, rule_value TEXT, idiom_value TEXT, alt_value TEXT,"
    " method TEXT, cls TEXT, explain TEXT, sound_value TEXT, sound_note TEXT, sound_explain TEXT, decided_at TEXT,"
    " decided_by TEXT);"
    "INSERT INTO lx_rule VALUES ('타비르 음차 규칙', 'Tobberin', 'new', '톱바린', '토베린', '', 'rule', 'P',"
    " '■ 표기\n소리별 근거:\n· Tob → (받침)  (규칙 3)\n끝 줄  (Vesk 3-1 확정)', '톱버린', '짧게', '소리별: Tob → (받침) · rin → 린',"
    " NULL, NULL);"
    "INSERT INTO lx_rule VALUES ('G2', 'Tobberin', '', '톱바린2', '', '', 'idiom', '', '', '톱바린', '', '', NULL, NULL);"
    "CREATE TABLE lx_doc (id INTEGER PRIMARY KEY, name TEXT, note TEXT, kind TEXT, added_at TEXT, data BLOB);"
    "INSERT INTO lx_doc VALUES (1, 'r7.pdf', 'Rev 7 + extra', 'rule', '2024', X'255044462D');");

// The scores are a percentage, a word and a fraction, so the page has to bring them to one scale
// before it can apply a minimum. The noise row has status new like the others but is not shown:
// SQL counts 4 where the page lists 3.
const QString kNew = QStringLiteral(
    "CREATE TABLE lx_new (id TEXT, glossary TEXT, term TEXT, value TEXT, category TEXT, confidence, n INTEGER,"
    " srcs TEXT, observed_ko TEXT, examples TEXT, note TEXT, variant_of TEXT, status TEXT, decided_at TEXT,"
    " decided_by TEXT, ver TEXT);"
    "INSERT INTO lx_new (id, glossary, term, value, category, confidence, n, status) VALUES"
    " ('n1', '', 'Tobberin', '톱바린', 'name', 85, 4, 'new'),"
    " ('n2', 'G2', 'Orm', '오름', 'place', 'medium', 2, 'new'),"
    " ('n3', '', 'Sarn', '사른', 'name', 0.5, 9, 'new'),"
    " ('n4', '', 'Noise', '노이즈', 'noise', 90, 1, 'new');");

class LexEditorPageTest : public ::testing::Test {
  protected:
    // Creates E0 to E29, with even numbers in the transliteration glossary and odd ones in G2,
    // plus T1. E3 is deleted, which leaves 14 live entries in G2 and 30 in total. The day is 10 +
    // i % 18, so it stays between 10 and 27 and has two digits.
    void SetUp() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        QString entries;
        for (int i = 0; i < 30; ++i)
            entries += QStringLiteral("INSERT INTO lx_entry VALUES ('E%1', '%2', 'Term%1', '값%1', %3, '2024-01-%4T10:00:00', NULL, NULL, NULL, NULL);")
                           .arg(i)
                           .arg(i % 2 ? QStringLiteral("G2") : QStringLiteral("타비르 음차 규칙"))
                           .arg(i == 3 ? 1 : 0)
                           .arg(10 + i % 18);
        entries += QStringLiteral("INSERT INTO lx_entry VALUES ('T1', '타비르 음차 규칙', 'Tobberin', '톱바린', 0, '2025-01-01T00:00:00', NULL, NULL, 'CSV', NULL);");
        // The name of the running test is part of the file name, so tests do not write to one
        // another's database.
        _path = freshLex(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                             QStringLiteral("_Glossary"),
                         QStringLiteral("INSERT INTO db_info VALUES ('name_en', 'Tavir glossary');") + entries + kRules + kNew);
    }
    // Queries the file through the helper and not through the page, so a check sees what was
    // stored and not what the page has in memory.
    QString q(const QString& sql) { return cli(_path, sql); }
    QString _path;
};

TEST_F(LexEditorPageTest, WidePageListsFiltersAndShowsTheDetail) {
    LexiconEditorPage page(_path, std::nullopt, [] {});
    page.resize(1280, 820);
    page.show();
    settle();
    ASSERT_FALSE(page.loadError());
    EXPECT_TRUE(page.isWide());
    EXPECT_EQ(page.view().size(), 30);  // one deleted
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("lexEditorTitle"))->text(), QStringLiteral("Tavir glossary"));
    EXPECT_TRUE(page.findChild<QLabel*>(QStringLiteral("lexInfoLine"))->text().endsWith(QStringLiteral("Entries 30")));
    page.setQuery(QStringLiteral("TERM1"));
    EXPECT_EQ(page.view().size(), 11);  // Term1, Term10..Term19
    // Counts ignore the search: G2 has 15 entries less the deleted E3, although the view is
    // narrowed to 11 rows.
    EXPECT_EQ(page.glossaryCounts().value(QStringLiteral("G2")), 14);
    page.setQuery({});
    page.setGlossaryFilter(QStringLiteral("G2"));
    EXPECT_EQ(page.view().size(), 14);
    page.setGlossaryFilter(std::nullopt);
    page.openRow(QStringLiteral("T1"));
    settle();
    auto* cards = page.findChild<LexRuleSoundCards*>();
    ASSERT_TRUE(cards);
    // T1 belongs to the glossary whose rule value and sound value differ.
    EXPECT_TRUE(cards->mismatch());
    EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("lexRevInfo")));
    EXPECT_TRUE(page.findChild<QPushButton*>(QStringLiteral("lexSweep")) == nullptr);  // not a Korean lexicon
    shot(&page, QStringLiteral("wide_list_detail"));
    // A selected entry that the search hides stays open.
    page.setQuery(QStringLiteral("zzz"));
    settle();
    EXPECT_TRUE(page.findChild<LexEntryDetail*>());
}

TEST_F(LexEditorPageTest, DetailAddsEditsAndRestoresThroughTheWriter) {
    // The page opens with G2 as its glossary, and that is where the new term is stored.
    LexiconEditorPage page(_path, QStringLiteral("G2"), [] {});
    page.resize(1280, 820);
    page.show();
    page.startNewTerm();
    settle();
    auto* detail = page.findChild<LexEntryDetail*>();
    ASSERT_TRUE(detail);
    detail->findChild<QLineEdit*>(QStringLiteral("lexDetailTermField"))->setText(QStringLiteral("Term2"));
    detail->findChild<QPlainTextEdit*>(QStringLiteral("lexDetailValue"))->setPlainText(QStringLiteral("새값"));
    // Term2 lives in the other glossary; in G2 it is a new term.
    const qsizetype before = page.loaded().rows.size();
    detail->save();
    // The page reloads after the write; only then does it hold the new entry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.loaded().rows.size() == before + 1; }, 20000));
    settle();
    // Both the entry and its history row must be there, since an addition writes the two together.
    EXPECT_EQ(q(QStringLiteral("SELECT value FROM lx_entry WHERE glossary='G2' AND term='Term2';")), QStringLiteral("새값"));
    EXPECT_EQ(q(QStringLiteral("SELECT op FROM lx_history WHERE term='Term2';")), QStringLiteral("add"));
    // Adding the deleted namesake offers to restore it.
    page.startNewTerm();
    settle();
    // The form is looked up again because starting a new term can replace the widget the old
    // pointer referred to.
    detail = page.findChild<LexEntryDetail*>();
    // Answers yes in place of the question box, which would otherwise wait for a click and block
    // the test.
    detail->ask = [](QWidget*, const QString&) { return true; };
    // Term3 is the deleted E3 of this same glossary, so saving it collides with that row.
    detail->findChild<QLineEdit*>(QStringLiteral("lexDetailTermField"))->setText(QStringLiteral("Term3"));
    detail->findChild<QPlainTextEdit*>(QStringLiteral("lexDetailValue"))->setPlainText(QStringLiteral("x"));
    detail->save();
    // The selection moving to E3 shows that the old row was brought back under its own id and no
    // second one was added.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.selectedId() == std::optional<QString>(QStringLiteral("E3")); }, 20000));
    settle();
    EXPECT_EQ(q(QStringLiteral("SELECT deleted FROM lx_entry WHERE id='E3';")), QStringLiteral("0"));
    // An untouched form is no change.
    detail = page.findChild<LexEntryDetail*>();
    ASSERT_TRUE(detail);
    detail->save();
    // The message is read straight after save with no wait, so the case without changes has to be
    // settled within the call.
    EXPECT_EQ(detail->lastMessage(), QStringLiteral("No changes"));
}

TEST_F(LexEditorPageTest, NewModeConfirmsAndKeepsStateOnFailure) {
    LexiconEditorPage page(_path, std::nullopt, [] {});
    page.resize(1280, 820);
    page.show();
    settle();
    ASSERT_TRUE(page.findChild<QPushButton*>(QStringLiteral("lexChipNew")));
    page.enterNewMode();
    EXPECT_EQ(page.newViewRows().size(), 3);
    // At 0.8 the list shows n1 alone, with 85 percent; medium counts as 0.6 and n3 has 0.5.
    // Lowering the minimum afterwards must not widen the selection, so one target remains.
    page.setNewMinConf(0.8);
    page.selectAllShown();
    page.setNewMinConf(0);
    EXPECT_EQ(page.newTargets().size(), 1);
    page.setNewSelected(QStringLiteral("n3"), true);
    // The typed value replaces the proposal 사른 in the preview and in the stored entry, and both
    // are checked below.
    page.setNewEdit(QStringLiteral("n3"), QStringLiteral("사아른"));
    page.openNew(QStringLiteral("n1"));
    settle();
    EXPECT_TRUE(page.findChild<LexNewDetail*>());
    shot(&page, QStringLiteral("new_mode"));

    // A write that fails half-way: nothing changes, selection and typed values stay.
    q(QStringLiteral("ALTER TABLE lx_history RENAME TO lx_history_gone;"));
    QString preview;
    // Stands in for the confirmation box: it keeps the text the user would see and agrees.
    page.ask = [&preview](QWidget*, const QString&, const QString& text, const QString&) {
        preview = text;
        return true;
    };
    page.confirmNew();
    EXPECT_TRUE(page.lastMessage().startsWith(QStringLiteral("Save failed (nothing changed)"))) << page.lastMessage().toStdString();
    EXPECT_EQ(page.newTargets().size(), 2);
    EXPECT_EQ(page.newEdits().value(QStringLiteral("n3")), QStringLiteral("사아른"));
    EXPECT_TRUE(preview.contains(QStringLiteral("Sarn = 사아른\n")));
    // The four rows include the noise candidate. Together with the missing Sarn entry this shows
    // that the part of the write done before the failure was undone.
    EXPECT_EQ(q(QStringLiteral("SELECT count(*) FROM lx_new WHERE status='new';")), QStringLiteral("4"));
    EXPECT_EQ(q(QStringLiteral("SELECT count(*) FROM lx_entry WHERE term='Sarn';")), QStringLiteral("0"));
    q(QStringLiteral("ALTER TABLE lx_history_gone RENAME TO lx_history;"));

    // The page reloads after the write and then says so; until then it still shows the old rows.
    QSignalSpy said(&page, &LexiconEditorPage::toasted);
    page.confirmNew();
    // QSignalSpy::wait reports just the signals that arrive while it waits, so one that came
    // during the call has to be looked for first.
    ASSERT_TRUE(!said.isEmpty() || said.wait(20000));
    // takeFirst also empties the spy, so the wait after rejectNew cannot be satisfied by this
    // message.
    EXPECT_TRUE(said.takeFirst().at(0).toString().startsWith(QStringLiteral("Saved 2"))) << page.lastMessage().toStdString();
    settle();
    EXPECT_EQ(q(QStringLiteral("SELECT status FROM lx_new WHERE id IN ('n1','n3') ORDER BY id;")), QStringLiteral("confirmed\nconfirmed"));
    EXPECT_EQ(q(QStringLiteral("SELECT value FROM lx_entry WHERE term='Sarn';")), QStringLiteral("사아른"));
    // One history row for each confirmed candidate. The fixture put T1 in with plain SQL, so that
    // entry brought no history of its own.
    EXPECT_EQ(q(QStringLiteral("SELECT count(*) FROM lx_history WHERE term IN ('Sarn','Tobberin');")), QStringLiteral("2"));
    EXPECT_EQ(q(QStringLiteral("SELECT method FROM lx_rule WHERE glossary='타비르 음차 규칙';")), QStringLiteral("rule"));
    EXPECT_EQ(q(QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
    // n2 is left. The noise row still has status new in the file but is not loaded.
    EXPECT_EQ(page.loaded().newRows.size(), 1);
    EXPECT_TRUE(page.newEdits().isEmpty());

    page.setNewSelected(QStringLiteral("n2"), true);
    page.rejectNew();
    ASSERT_TRUE(!said.isEmpty() || said.wait(20000));
    EXPECT_EQ(said.takeFirst().at(0).toString(), QStringLiteral("Discarded 1"));
    settle();
    EXPECT_EQ(q(QStringLiteral("SELECT status FROM lx_new WHERE id='n2';")), QStringLiteral("rejected"));
    // Discarding changes the status of the candidate and creates no entry.
    EXPECT_EQ(q(QStringLiteral("SELECT count(*) FROM lx_entry WHERE term='Orm';")), QStringLiteral("0"));
    // No candidates left: New mode ends and its chip goes.
    EXPECT_FALSE(page.newMode());
    EXPECT_FALSE(page.findChild<QPushButton*>(QStringLiteral("lexChipNew")));
}

TEST_F(LexEditorPageTest, UnreadableFileDisablesTheActions) {
    const QString junk = test::TempHome::current()->path() + QStringLiteral("/junk.qrvl");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2048, 'j'));
    // Closing flushes the bytes, so the page finds the complete junk file and not an empty one.
    f.close();
    LexiconEditorPage page(junk, std::nullopt, [] {});
    page.resize(1000, 600);
    page.show();
    settle();
    ASSERT_TRUE(page.loadError());
    EXPECT_FALSE(page.findChild<QPushButton*>(QStringLiteral("lexNewTerm"))->isEnabled());
    // The language chip has to keep working, as it does not depend on the file that failed to
    // open.
    EXPECT_TRUE(page.findChild<QPushButton*>(QStringLiteral("lexLangChip"))->isEnabled());
    EXPECT_TRUE(page.findChild<QLabel*>(QStringLiteral("lexLoadError"))->text().startsWith(QStringLiteral("Cannot open the lexicon DB\n")));
}

TEST_F(LexEditorPageTest, NarrowPageAndHostEmptyPage) {
    LexiconEditorPage page(_path, std::nullopt, {});
    page.resize(600, 800);
    page.show();
    settle();
    EXPECT_FALSE(page.isWide());
    // The pane exists on a narrow page too and is merely hidden, so the lookup still finds it.
    EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("lexDetailPane"))->isVisible());
    shot(&page, QStringLiteral("narrow"));

    LexiconEditorHost host(QStringLiteral("translit"), std::nullopt, [] {});
    host.resize(700, 500);
    host.show();
    settle();
    // The empty page appears if no transliteration lexicon is found, which depends on the
    // databases at hand, so the checks run just in that case.
    if (!LexiconDb::instance().fileFor(QStringLiteral("translit"))) {
        EXPECT_TRUE(host.findChild<QPushButton*>(QStringLiteral("lexHostCreate")));
        EXPECT_TRUE(host.findChild<QWidget*>(QStringLiteral("lexHostClose")));
        shot(&host, QStringLiteral("host_empty"));
    }
}

TEST_F(LexEditorPageTest, APickedDomainGlossaryTakesTheBodyUntilItsEditorCloses) {
    appSettings().load();
    for (const QString& n : {QStringLiteral("PickA"), QStringLiteral("PickB")}) {
        appSettings().setDomainGlossary(n, QStringLiteral("Tobberin = 톱바린\nOrm = 오름"));
        appSettings().setDomainGlossaryLangs(n, QStringLiteral("en"), QStringLiteral("ko"));
    }
    // Runs at a wide and a narrow width, since the page lays out its body differently and the
    // editor has to take it over in both.
    for (const int width : {1280, 600}) {
        LexiconEditorPage page(_path, std::nullopt, [] {});
        page.resize(width, 820);
        page.show();
        settle();
        auto* translate = page.findChild<GlossaryFeaturePicker*>(QStringLiteral("lexPicker_translate"));
        ASSERT_TRUE(translate) << width;
        ASSERT_TRUE(page.findChild<GlossaryFeaturePicker*>(QStringLiteral("lexPicker_refine"))) << width;
        EXPECT_TRUE(translate->isVisibleTo(&page)) << width;
        // What the picker hands on, as its menu entry would.
        page.editGlossary(QStringLiteral("PickA"));
        settle();
        auto* editor = page.findChild<DomainGlossaryEditor*>();
        ASSERT_TRUE(editor && editor->isVisible()) << width;
        EXPECT_EQ(editor->name(), QStringLiteral("PickA"));
        // The info line belongs to the lexicon view, so its absence shows that the editor has
        // replaced the body and does not sit beside it.
        EXPECT_FALSE(page.findChild<QLabel*>(QStringLiteral("lexInfoLine"))->isVisible());
        // QPointer turns null when the editor is destroyed. A plain pointer would keep its old
        // address and could not show that the first editor is gone.
        const QPointer<DomainGlossaryEditor> first = editor;
        page.editGlossary(QStringLiteral("PickB"));
        settle();
        EXPECT_TRUE(first.isNull()) << "another name gets a fresh editor";
        // The earlier pointer refers to a deleted widget by now and must be fetched again before
        // use.
        editor = page.findChild<DomainGlossaryEditor*>();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->name(), QStringLiteral("PickB"));
        // Its own close returns to the lexicon view.
        QTest::mouseClick(editor->findChild<QToolButton*>(QStringLiteral("dgEdClose")), Qt::LeftButton);
        settle();
        EXPECT_FALSE(page.editingGlossary().has_value());
        EXPECT_EQ(page.findChild<DomainGlossaryEditor*>(), nullptr);
        EXPECT_TRUE(page.findChild<QLabel*>(QStringLiteral("lexInfoLine"))->isVisible());
    }
    // Takes the two glossaries out of the shared settings again, so later tests do not find them.
    for (const QString& n : {QStringLiteral("PickA"), QStringLiteral("PickB")}) appSettings().removeDomainGlossary(n);
}

// The ground is the chip's commonest colour in a band through its middle; the text is the pixel
// of that band farthest from it. Anti-aliasing only lowers what is measured, never raises it.
double measuredContrast(QAbstractButton* chip) {
    const QImage img = chip->grab().toImage();
    // Colours are counted with the alpha bits forced on, so one colour is not split over several
    // keys.
    QHash<QRgb, int> seen;
    // For a chip 40 pixels high the band runs from row 12 up to but not including row 28. That and
    // the 12 pixels left out at either side keep the border and rounded corners out of the count.
    const int top = img.height() * 3 / 10, bottom = img.height() * 7 / 10;
    for (int y = top; y < bottom; ++y)
        for (int x = 12; x < img.width() - 12; ++x) ++seen[img.pixel(x, y) | 0xFF000000u];
    QRgb ground = 0;
    int most = -1;
    for (auto it = seen.constBegin(); it != seen.constEnd(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    // 1 is the contrast of a colour with itself. A chip with no visible text, or one too narrow to
    // leave pixels in the band, therefore returns 1 and fails the caller's limit.
    double best = 1;
    for (auto it = seen.constBegin(); it != seen.constEnd(); ++it) best = std::max(best, contrastRatio(QColor(it.key()), QColor(ground)));
    return best;
}

TEST_F(LexEditorPageTest, ChipsReadInEveryTheme) {
    struct Case {
        const char* name;
        AppTheme theme;
    };
    const std::vector<Case> themes = {{"light", buildLightTheme()}, {"dark", buildDarkTheme()}, {"sepia", buildSepiaTheme()}, {"eink", buildEinkTheme()}};
    for (const Case& t : themes) {
        // The page and the extra chip are children of host, so they are destroyed with it at the
        // end of the round and the next theme starts with new widgets.
        QWidget host;
        applyTheme(&host, t.theme);
        host.resize(1280, 820);
        auto* page = new LexiconEditorPage(_path, QStringLiteral("G2"), [] {}, &host);
        page->resize(1280, 820);
        host.show();
        settle();
        // The search below takes names that start with lexChip or lexPicker_, which the language
        // chip's name does not, so one is made here and put in the list by hand.
        auto* lang = new LexLangChip(&host);
        lang->move(10, 780);
        lang->show();
        settle();
        QList<QAbstractButton*> chips{lang};
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
            if ((b->objectName().startsWith(QStringLiteral("lexChip")) || b->objectName().startsWith(QStringLiteral("lexPicker_"))) &&
                b->isVisible())
                chips << b;
        // Guards against a pass that measured next to nothing, for instance after a change of
        // object names.
        ASSERT_GE(chips.size(), 9) << t.name;
        // A checked chip has its own colours, so the test has to have measured at least one in
        // each theme.
        bool sawChecked = false;
        for (QAbstractButton* c : chips) {
            sawChecked = sawChecked || c->isChecked();
            const double ratio = measuredContrast(c);
            EXPECT_GE(ratio, 4.5) << t.name << " " << c->objectName().toStdString() << " '" << c->text().toStdString()
                                  << "' checked=" << c->isChecked();
        }
        EXPECT_TRUE(sawChecked) << t.name;
        const QString dir = test::buildDir() + QStringLiteral("/test-shots");
        QDir().mkpath(dir);
        host.grab().save(dir + QStringLiteral("/lexicon_chips_") + QString::fromLatin1(t.name) + QStringLiteral(".png"));
    }
}

TEST(LexLangPicker, OrderAndCounting) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    const LexLangChoice c = lexLangChoice(QStringLiteral("ko"));
    ASSERT_FALSE(c.rows.isEmpty());
    // The language asked for leads the list, ahead of the alphabetical order.
    EXPECT_EQ(c.rows.first().code, QStringLiteral("ko"));
    // Without databases the rest follow by English name.
    for (int i = 2; i < c.rows.size(); ++i) {
        // Languages that have a database are not bound to the alphabet, so a pair is skipped when
        // its first row is in counts. The loop starts at 2 because row 0 is the chosen language
        // and has no place in the order.
        if (!c.counts.contains(c.rows[i - 1].code)) {
            EXPECT_LE(c.rows[i - 1].englishName, c.rows[i].englishName);
        }
    }
    // The locale service is shared, so the Korean set above is changed back to English.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // A plain code and one with a region count as the same language.
    EXPECT_TRUE(LexiconDb::_sameLang(QStringLiteral("zh"), QStringLiteral("zh_HK")));
}

} // namespace

namespace {

TEST(LexCreate, OnlyTheSecondRoleFails) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    LexiconDb& hub = LexiconDb::instance();
    // Initialisation is a task and has to finish before files can tell whether there is a lexicon
    // to copy.
    auto init = hub.init();
    test::awaitTask(std::move(init));
    if (hub.files().isEmpty()) GTEST_SKIP() << "no in-app lexicon to copy from";
    // The new file is created for the selected language, which is why the check below asks for fr.
    hub.setSelLang(QStringLiteral("fr"));
    QWidget screen;
    // The first role has a template and the second does not. The failure of the second must not
    // remove the file already made for the first.
    auto make = lexCreateExternal(&screen, {QStringLiteral("glossary"), QStringLiteral("no-such-role")});
    test::awaitTask(std::move(make));
    EXPECT_TRUE(hub.fileFor(QStringLiteral("glossary"), QStringLiteral("fr")));
    // The message is left as a property on the widget passed in, where it can be read without a
    // visible window.
    EXPECT_EQ(screen.property("lexLastMessage").toString(), QStringLiteral("Create failed: No template DB"));
    // The selection lives in the shared instance and would otherwise carry over to later tests.
    hub.resetSelLang();
}

} // namespace
