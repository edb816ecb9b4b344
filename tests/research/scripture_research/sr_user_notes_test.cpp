/*
 * Checks the user's own notes on cards and terms, and how term lines and keywords look in
 * different interface languages and under glossary rules. The note tests write through the editors
 * on an open page, then compare the rebuilt row, the store in memory and the JSON in the database
 * file. The term tests call the widget builders directly with a null first argument and a bare
 * host widget, so they need no page. Locale, settings and stores are shared by the process, which
 * is why the fixtures and tests set them explicitly and put them back.
 */
#include "sr_user_columns_fixture.h"

#include "platform/preferences.h"
#include "services/research/cards/sr_gloss.h"
#include "services/settings/app_settings.h"
#include "ui/research/scripture/sr_text.h"
#include "ui/research/scripture/sr_user_notes.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

// Turns the state of a card's note panel into one string, so that a single polled comparison
// covers the note, the placeholder and a missing panel. The last edit button is taken because a
// rebuild can leave an older row waiting for deletion. The search then stays within that button's
// parent, since the name srUserNote carries no uid and would match other cards too.
QString noteShownFor(QWidget* window, const QString& uid) {
    const QList<QToolButton*> edits =
        window->findChildren<QToolButton*>(QStringLiteral("srUserNoteEdit:") + uid);
    if (edits.isEmpty()) return QStringLiteral("<no panel>");
    QWidget* frame = edits.last()->parentWidget();
    if (auto* n = frame->findChild<QLabel*>(QStringLiteral("srUserNote"))) return n->text();
    if (frame->findChild<QLabel*>(QStringLiteral("srUserNotePlaceholder")))
        return QStringLiteral("<placeholder>");
    return QStringLiteral("<none>");
}

TEST_F(SrUserColumns, TheResearchNoteIsWrittenShownAndRemovedFromItsEditor) {
    openScreen();
    // The page fills its rows after opening, so the starting state is waited for and not read
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(noteShownFor(window.get(), QStringLiteral("pA")),
                              QStringLiteral("<placeholder>"), kUserWait);
    struct Step {
        const char* name;
        QString typed;
        bool save;
        QString shown;
        const char* stored;
    };
    // Each step starts from what the one before left: the cancelled edit must find the first note
    // unchanged, and the blank save then removes it. A note keeps its outer blanks and its line
    // break as typed, while a text of nothing but white space counts as no note.
    const Step steps[] = {
        {"written as typed", QStringLiteral("  Light first,\nthen day  "), true,
         QStringLiteral("  Light first,\nthen day  "), R"({"pA":"  Light first,\nthen day  "})"},
        {"cancelled", QStringLiteral("never kept"), false, QStringLiteral("  Light first,\nthen day  "),
         R"({"pA":"  Light first,\nthen day  "})"},
        {"blank removes it", QStringLiteral(" \n  "), true, QStringLiteral("<placeholder>"), "{}"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        auto* edit = waitFor<QToolButton>(QStringLiteral("srUserNoteEdit:pA"));
        ASSERT_TRUE(edit);
        edit->click();
        auto* field = waitFor<QPlainTextEdit>(QStringLiteral("srUserNoteField"));
        ASSERT_TRUE(field);
        field->setPlainText(s.typed);
        if (s.typed.startsWith(QLatin1String("  Light"))) shotOf(QStringLiteral("sr_user_note_editor"));
        named<QPushButton>(s.save ? QStringLiteral("srUserNoteSave") : QStringLiteral("srUserNoteCancel"))
            ->click();
        QTRY_VERIFY_WITH_TIMEOUT(!named<QPlainTextEdit>(QStringLiteral("srUserNoteField")), kUserWait);
        // The row is polled because it is rebuilt after the editor closes. The database below is
        // read just once, so that check has to come after this wait.
        QTRY_COMPARE_WITH_TIMEOUT(noteShownFor(window.get(), QStringLiteral("pA")), s.shown, kUserWait);
        // The raw strings hold a backslash and an n, which is how dump() writes a line break, so
        // the exact stored text is compared. After the blank save the card's key is gone and not
        // kept with an empty value.
        EXPECT_EQ(storedJson(SrUserResearch::storeKey).dump(), s.stored);
        if (s.save && !s.typed.trimmed().isEmpty()) shotOf(QStringLiteral("sr_meaning_with_note"));
    }
}

TEST_F(SrUserColumns, TermNotesOverlayTheDatabaseExplanationUntilRevertedOrEqual) {
    openScreen();
    // The block's name is made from the store's own key for card and term, the same "pA|light"
    // that is looked for in the JSON below.
    const QString key =
        QStringLiteral("srTermBlock:") + SrTermNotes::_k(QStringLiteral("pA"), QStringLiteral("light"));
    struct Step {
        const char* name;
        QString typed;
        const char* button;
        std::optional<QString> note;
    };
    // The last field is the user's explanation expected after the step, and nullopt means that the
    // database's one counts again. The steps build on each other: there is a note to revert in the
    // second and one to replace in the fourth. There " n " is trimmed, equals the database's "n"
    // and so removes the note.
    const Step steps[] = {
        {"own explanation", QStringLiteral("the first light"), "srTermNoteSave",
         QStringLiteral("the first light")},
        {"reverted to the database", QString(), "srTermNoteRevert", std::nullopt},
        {"another one", QStringLiteral("again"), "srTermNoteSave", QStringLiteral("again")},
        {"equal to the database", QStringLiteral(" n "), "srTermNoteSave", std::nullopt},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        QWidget* block = waitFor<QWidget>(key);
        ASSERT_TRUE(block);
        QTest::mouseClick(block, Qt::LeftButton);
        auto* en = waitFor<QPlainTextEdit>(QStringLiteral("srTermNoteEn"));
        ASSERT_TRUE(en);
        // An empty typed text leaves the field as the editor filled it; the revert step only
        // presses its button.
        if (!s.typed.isEmpty()) en->setPlainText(s.typed);
        if (s.note && *s.note == QLatin1String("the first light"))
            shotOf(QStringLiteral("sr_term_note_dialog"));
        auto* button = named<QPushButton>(QString::fromLatin1(s.button));
        ASSERT_TRUE(button);
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!named<QPlainTextEdit>(QStringLiteral("srTermNoteEn")), kUserWait);
        const std::optional<SrTermNote> note = SrTermNotes::of(QStringLiteral("pA"), QStringLiteral("light"));
        // Both sides are optionals, so a missing note and a note with an empty text would not pass
        // for each other.
        EXPECT_EQ(note ? std::optional<QString>(note->en) : std::nullopt, s.note);
        const auto stored = storedJson(SrTermNotes::storeKey);
        EXPECT_EQ(stored.is_object() && stored.contains("pA|light"), s.note.has_value()) << stored.dump();
        // Outside the Korean UI the database's Korean explanation is kept beside the English one.
        if (s.note) {
            EXPECT_EQ(stored["pA|light"]["ko"], "주");
        }
        // The block of the rebuilt row carries the "edited" mark exactly while a note is kept.
        QTRY_VERIFY_WITH_TIMEOUT(
            named<QWidget>(key) && (named<QWidget>(key)->findChild<QLabel*>(
                                        QStringLiteral("srTermNoteEdited")) != nullptr) == s.note.has_value(),
            kUserWait);
    }
}

TEST(SrTermMap, LinesPairTheEnglishFormFirst) {
    struct Case {
        const char* name;
        QString text;
        QList<std::pair<QString, QString>> pairs;
    };
    // The cases show that a line is split at its first arrow: "Eve → 하와 → x" gives "Eve" and "하와 →
    // x". The sides are swapped when only the left one is Hangul, so "아담 → Adam" turns round but
    // "아담 → 사람" stays. Blanks around the arrow are optional, a line without an arrow gets an empty
    // second part, and blank lines give no pair.
    const Case cases[] = {
        {"usual order", QStringLiteral(" Adam → 아담 "), {{QStringLiteral("Adam"), QStringLiteral("아담")}}},
        {"Korean first", QStringLiteral("아담 → Adam"), {{QStringLiteral("Adam"), QStringLiteral("아담")}}},
        {"both Hangul", QStringLiteral("아담 → 사람"), {{QStringLiteral("아담"), QStringLiteral("사람")}}},
        {"two arrows",
         QStringLiteral("Eve → 하와 → x"),
         {{QStringLiteral("Eve"), QStringLiteral("하와 → x")}}},
        {"no arrow", QStringLiteral("Seth"), {{QStringLiteral("Seth"), QString()}}},
        {"blank lines",
         QStringLiteral("\n  \r\nNoah→노아\n"),
         {{QStringLiteral("Noah"), QStringLiteral("노아")}}},
        {"empty", QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(srTermPairs(c.text), c.pairs);
    }
    QWidget host;
    // A text of blank lines gives one label with a dash and not an empty column. The cast yields
    // null for any other kind of widget, which the assertion catches.
    auto* dashed = qobject_cast<QLabel*>(srTerms(nullptr, QStringLiteral("  \n "), 0, &host));
    ASSERT_TRUE(dashed);
    EXPECT_EQ(dashed->text(), QStringLiteral("—"));
}

TEST_F(SrUserColumns, OnlyTheKoreanUiShowsKoreanRenderingsAndExplanations) {
    SrCell card;
    card.paraUid = QStringLiteral("pX");
    // The four strings are the term, its Korean rendering, the English explanation and the Korean
    // one; the checks below look for each of them by itself.
    card.terms = {SrTerm{QStringLiteral("light"), QStringLiteral("빛"), QStringLiteral("shining"),
                         QStringLiteral("비춤")}};
    struct Case {
        const char* lang;
        bool korean;
    };
    // German stands for a language that is neither of the two and must behave like English.
    for (const Case c : {Case{"en", false}, Case{"ko", true}, Case{"de", false}}) {
        SCOPED_TRACE(c.lang);
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        // A new host for each language, so that no label made under the previous one is found
        // again.
        QWidget host;
        QStringList texts;
        for (QLabel* l : srKwNotes(nullptr, card, QStringLiteral("r"), &host)->findChildren<QLabel*>())
            texts << l->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("light")));
        EXPECT_TRUE(texts.contains(QStringLiteral("shining")));
        EXPECT_EQ(texts.contains(QStringLiteral("빛")), c.korean)
            << texts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(texts.contains(QStringLiteral("비춤")), c.korean);
        EXPECT_FALSE(host.findChild<QWidget*>(QStringLiteral("srTermTag")));

        QWidget mapHost;
        // The first line has the Korean form in front, so the checks also cover the swap to
        // English first. Outside the Korean interface just the first part of each pair is shown,
        // and "Seth", which has no second part, looks the same as the others.
        QWidget* map = srTerms(nullptr, QStringLiteral("아담 → Adam\nSeth"), 0, &mapHost);
        const QList<QLabel*> lines = map->findChildren<QLabel*>(QStringLiteral("srTermLine"));
        if (c.korean) {
            ASSERT_EQ(lines.size(), 2);
            EXPECT_TRUE(lines[0]->text().contains(QStringLiteral("Adam")));
            EXPECT_TRUE(lines[0]->text().contains(QStringLiteral("아담")));
            EXPECT_LT(lines[0]->text().indexOf(QStringLiteral("Adam")),
                      lines[0]->text().indexOf(QStringLiteral("아담")));
        } else {
            EXPECT_TRUE(lines.isEmpty());
            QStringList shown;
            for (QLabel* l : map->findChildren<QLabel*>())
                shown << l->text();
            EXPECT_EQ(shown, (QStringList{QStringLiteral("Adam"), QStringLiteral("Seth")}));
        }
    }
    // The loop ends in German, and the locale outlives this test.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

// Rule glossaries of the Korean interface: one transliteration rule, one term of two renderings.
class SrUserGlossed : public ::testing::Test {
  protected:
    void SetUp() override {
        // Installed before load(), so that the settings are read from this new instance and the
        // glossaries added below go there as well.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        appSettings().load();
        // Every glossary present after loading is removed, so that the two rules added next are
        // the only ones that can change a rendering.
        for (const QString& n : appSettings().domainGlossaryNamesInOrder())
            appSettings().removeDomainGlossary(n);
        add(QStringLiteral("타비르 음차 규칙"), QStringLiteral("Adam = 아담"));
        add(QStringLiteral("타비르 기본 용어집"), QStringLiteral("Covenant = 성약, 언약"));
    }
    void TearDown() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        Preferences::setInstance(nullptr);
    }
    static void add(const QString& name, const QString& text) {
        appSettings().setDomainGlossary(name, text);
        // The language pair belongs to the glossary just stored under this name: English terms
        // with Korean renderings.
        appSettings().setDomainGlossaryLangs(name, QStringLiteral("en"), QStringLiteral("ko"));
    }
};

TEST_F(SrUserGlossed, TermMapLinesShowTheGlossarysRenderingAndKeywordTagsTheirState) {
    // Without any recognised glossary the lines would show their renderings unchanged, so the test
    // stops here and not at a misleading text.
    ASSERT_FALSE(SrGloss::kinds().isEmpty());
    struct Line {
        QString en, ko;
        const char* has;
        const char* hasNot;
        bool tip;
    };
    // has must occur in the line and hasNot must not; a null hasNot skips that check. The
    // transliteration rule replaces "아드암" by "아담" outright. The term rule points from "계약" to
    // "성약", the first of its two renderings. "언약" is the second one and passes without an arrow,
    // and "Unknown" has no rule and stays as written.
    const Line lines[] = {
        {QStringLiteral("Adam"), QStringLiteral("아드암"), "아담", "아드암", true},
        {QStringLiteral("Covenant"), QStringLiteral("계약"), "→ 성약", nullptr, true},
        {QStringLiteral("Covenant"), QStringLiteral("언약"), "언약", "→", false},
        {QStringLiteral("Unknown"), QStringLiteral("미상"), "미상", "→", false},
    };
    QWidget host;
    auto* col = new QVBoxLayout(&host);
    for (const Line& l : lines) {
        SCOPED_TRACE(l.en.toStdString() + " " + l.ko.toStdString());
        auto* line = qobject_cast<QLabel*>(srTermLine(nullptr, l.en, l.ko, 0, &host));
        ASSERT_TRUE(line);
        col->addWidget(line);
        EXPECT_TRUE(line->text().contains(QString::fromUtf8(l.has))) << line->text().toStdString();
        if (l.hasNot) {
            EXPECT_FALSE(line->text().contains(QString::fromUtf8(l.hasNot))) << line->text().toStdString();
        }
        // A tooltip is expected just on the lines whose rendering differs from the glossary.
        EXPECT_EQ(!line->toolTip().isEmpty(), l.tip);
    }
    host.resize(360, 160);
    host.grab().save(zelvora::test::screenshotFolder() + QStringLiteral("/sr_term_map_mismatch.png"));

    SrCell card;
    card.paraUid = QStringLiteral("pG");
    // The card's text has "아드암" and "계약", while its terms name "아담", "계약" and "성약". Card text,
    // term and glossary thus agree for some words and differ for others.
    card.ko = QStringLiteral("아드암과 계약");
    card.terms = {SrTerm{QStringLiteral("Adam"), QStringLiteral("아담"), {}, {}},
                  SrTerm{QStringLiteral("Covenant"), QStringLiteral("계약"), {}, {}},
                  SrTerm{QStringLiteral("Covenant"), QStringLiteral("성약"), {}, {}}};
    QWidget kwHost;
    QWidget* kw = srKwNotes(nullptr, card, QStringLiteral("r"), &kwHost);
    QStringList tags;
    for (auto* t : kw->findChildren<SrChip*>(QStringLiteral("srTermTag")))
        tags << t->text();
    // Three terms give two tags, so this also checks that one term gets none. The list is compared
    // in the order in which the chips are found.
    EXPECT_EQ(tags, (QStringList{QStringLiteral("본문 옛 표기"), QStringLiteral("Vesk 판단")}));
    EXPECT_FALSE(kw->findChild<QLabel*>(QStringLiteral("srGlossCheckOff")));
}

TEST_F(SrUserColumns, StoredNotesShowAsPlainTextAndHugeOnesCut) {
    // The tag at the start tests the text format, and the 200000 letters after it go far past the
    // length that is shown.
    const QString huge = QStringLiteral("<b>bold?</b> ") + QString(200000, QLatin1Char('x'));
    db->sql().exec(QStringLiteral("INSERT INTO app_lists (k, v) VALUES (?, ?)"),
                   {SrUserResearch::storeKey,
                    QString::fromStdString(nlohmann::ordered_json({{"pA", huge.toStdString()}}).dump())});
    openScreen();
    QTRY_VERIFY_WITH_TIMEOUT(
        noteShownFor(window.get(), QStringLiteral("pA")).startsWith(QLatin1String("<b>bold?</b>")),
        kUserWait);
    // The poll above has seen the note in the panel of the last edit button, and named() picks
    // that same button.
    auto* edit = named<QToolButton>(QStringLiteral("srUserNoteEdit:pA"));
    auto* label = edit->parentWidget()->findChild<QLabel*>(QStringLiteral("srUserNote"));
    // The default format of a QLabel would take the tag for rich text and show bold letters, not
    // the characters that were stored.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The label is one character longer than kSrShownNoteChars, so the cut text is not just the
    // first part of the note.
    EXPECT_EQ(label->text().size(), kSrShownNoteChars + 1);
    EXPECT_EQ(SrUserResearch::of(QStringLiteral("pA")), huge) << "what is stored stays whole";
}

} // namespace
