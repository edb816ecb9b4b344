/*
 * Drives an AI settings dropdown through simulated mouse clicks and checks what it shows and what
 * lands in the shared settings. The tests write glossaries and styles into appSettings(), build a
 * dropdown for one target language, click rows found by their label, let the event queue drain,
 * and then read both sides again. Settings outlive a dropdown, so each scenario builds on the
 * steps before it. Two static helpers, for labels and entry counts, are checked without a window.
 */
#include "prompts_fixture.h"
#include "ui/settings/ai_settings_dropdown.h"
#include "ui/settings/settings_switch.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace zelvora::test {
namespace {

// The dropdown is opened by the PDF viewer's translation options; until that screen exists the
// tests drive it directly.
class AsdTest : public PromptsTest {
  protected:
    void SetUp() override {
        PromptsTest::SetUp();
        // A collapsed section lists no rows, so the three sections are opened first; otherwise
        // row() would find nothing to click.
        for (const char* key : {"polish", "gloss", "style"}) appSettings().setAiPanelSecOpen(QString::fromLatin1(key), true);
    }
    // Stores a three-entry glossary from English to tgt. The blank and whitespace-only lines in
    // the text are deliberate: they must not raise the count shown in the row.
    static void style(const QString& name, const QString& tgt, bool active, bool refine = true) {
        AppSettings& s = appSettings();
        s.setDomainGlossary(name, QStringLiteral("a = b\n\n c = d \n  \ne = f"));
        s.setDomainGlossaryLangs(name, QStringLiteral("en"), tgt);
        s.setDomainGlossaryFeature(name, QStringLiteral("refine"), refine);
        s.setDomainActive(name, active);
    }
    // Matches on the "label" property, which holds the text shown in the current interface
    // language. Returns null when no row matches, and the tests dereference the result at once, so
    // a wrong label crashes instead of failing an expectation.
    static QFrame* row(AiSettingsDropdown& d, const QString& label) {
        for (QFrame* f : d.content()->findChildren<QFrame*>())
            if (f->property("label").toString() == label) return f;
        return nullptr;
    }
    // kind is the Qt object name of the rows. The labels come back in child order, so comparisons
    // with a list also check the order.
    static QStringList labels(AiSettingsDropdown& d, const char* kind) {
        QStringList out;
        for (QFrame* f : d.content()->findChildren<QFrame*>(QString::fromLatin1(kind))) out << f->property("label").toString();
        return out;
    }
    // processEvents() alone does not deliver deleteLater() requests made at this loop level, so
    // they are sent explicitly. Without that, replaced rows could still turn up in findChildren().
    // Three rounds let work posted by one round finish in the next.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

TEST_F(AsdTest, StyleLabelsFollowTheInterfaceLanguage) {
    // The prefix "스타일_" and a suffix such as "@ja" never reach the label. A known style shows its
    // local name plus the English one, or English alone when the interface is English. A style
    // without a translation, here "계시체", shows its bare name in any of these languages.
    const struct {
        const char* ui;
        const char* name;
        const char* label;
    } cases[] = {
        {"en", "스타일_설득", "Persuasive"},
        {"ja", "스타일_설득@ja", "説得  ·  Persuasive"},
        {"ko", "스타일_설득", "설득  ·  Persuasive"},
        {"zh_TW", "스타일_격식비즈니스", "正式商務  ·  Formal business"},
        {"en", "스타일_계시체", "계시체"},
        {"ko", "스타일_계시체@ko", "계시체"},
    };
    for (const auto& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.ui));
        EXPECT_EQ(AiSettingsDropdown::_styleLabel(QString::fromUtf8(c.name)), QString::fromUtf8(c.label)) << c.ui << " " << c.name;
    }
    // Five lines, of which one is empty and one holds only spaces, leave 3 entries.
    EXPECT_EQ(AiSettingsDropdown::_glossaryCount(QStringLiteral("a = b\n\nc = d\n  \ne = f")), 3);
    EXPECT_EQ(AiSettingsDropdown::_glossaryCount(QStringLiteral(" \n")), 0);
}

// The first two styles exclude each other, while "소유격_생략" is an add-on that can be combined with
// either.
TEST_F(AsdTest, OnlyOneExclusiveStyleAndAddOnsBeside) {
    style(QStringLiteral("스타일_간결명료"), QStringLiteral("ko"), true);
    style(QStringLiteral("스타일_격식비즈니스"), QStringLiteral("ko"), false);
    style(QStringLiteral("스타일_소유격_생략"), QStringLiteral("ko"), false);
    style(QStringLiteral("스타일_설득@ja"), QStringLiteral("ja"), false);
    AiSettingsDropdown d(QStringLiteral("ko"));
    d.resize(360, 600);
    d.show();
    EXPECT_EQ(labels(d, "asdCheckRow"),
              (QStringList{QStringLiteral("Concise & clear"), QStringLiteral("Formal business"), QStringLiteral("소유격_생략")}))
        << "the Japanese-suffixed style is not offered for Korean";
    // This click lands on the row itself and the add-on click further down on its check box; both
    // ways must toggle the style.
    QTest::mouseClick(row(d, QStringLiteral("Formal business")), Qt::LeftButton);
    settle();
    AppSettings& s = appSettings();
    EXPECT_TRUE(s.isDomainActive(QStringLiteral("스타일_격식비즈니스")));
    EXPECT_FALSE(s.isDomainActive(QStringLiteral("스타일_간결명료"))) << "one exclusive style at a time";
    QTest::mouseClick(row(d, QStringLiteral("소유격_생략"))->findChild<QCheckBox*>(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(s.isDomainActive(QStringLiteral("스타일_소유격_생략")));
    EXPECT_TRUE(s.isDomainActive(QStringLiteral("스타일_격식비즈니스"))) << "an add-on leaves the exclusive style on";
    // Clicking the active exclusive style switches it off, so having none selected is a valid
    // state.
    QTest::mouseClick(row(d, QStringLiteral("Formal business")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(s.isDomainActive(QStringLiteral("스타일_격식비즈니스")));

    // A style that is active but not for polishing shows unchecked; checking gives it "refine".
    style(QStringLiteral("스타일_설득"), QStringLiteral("ko"), true, false);
    // The style was written straight to the settings, behind the dropdown's back, so the rows have
    // to be built again to show it.
    d.rebuild();
    settle();
    EXPECT_FALSE(row(d, QStringLiteral("Persuasive"))->findChild<QCheckBox*>()->isChecked());
    // The style is already active here. The click must therefore follow the unchecked box and add
    // the feature, not flip the active flag to off.
    QTest::mouseClick(row(d, QStringLiteral("Persuasive")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(s.domainGlossaryHasFeature(QStringLiteral("스타일_설득"), QStringLiteral("refine")));
    EXPECT_EQ(row(d, QStringLiteral("Persuasive"))->findChild<QLabel*>(QStringLiteral("asdCount"))->text(), QStringLiteral("3"));
    // The result of save() is not checked, so a missing picture does not fail the test.
    d.grab().toImage().save(screenshotFolder() + QStringLiteral("/ai_dropdown_ko.png"));
}

// Three glossaries differ in one respect each: "med" translates into Korean, "polish-only" lacks
// the translate feature, and "law-ja" has another target. Together they show both filters at work.
TEST_F(AsdTest, PolishBoxesOnlyForKoreanAndTermGlossariesThatTranslate) {
    domain(QStringLiteral("med"), QStringLiteral("x = y"), {QStringLiteral("translate")});
    domain(QStringLiteral("polish-only"), QStringLiteral("x = y"), {QStringLiteral("refine")});
    domain(QStringLiteral("law-ja"), QStringLiteral("x = y"), {QStringLiteral("translate")}, QStringLiteral("ja"));
    style(QStringLiteral("스타일_설득@ja"), QStringLiteral("ja"), false);
    AppSettings& s = appSettings();
    // Boxes 2 and 7 are switched on so that the reset below has something to switch off.
    s.setPolishBox(2, true);
    s.setPolishBox(7, true);
    AiSettingsDropdown ja(QStringLiteral("ja"));
    ja.resize(360, 500);
    ja.show();
    EXPECT_TRUE(labels(ja, "asdSwitchRow").isEmpty()) << "no boxes for another target";
    // Term glossaries come before styles, and the "@ja" style appears now that the target matches
    // its suffix.
    EXPECT_EQ(labels(ja, "asdCheckRow"), (QStringList{QStringLiteral("law-ja"), QStringLiteral("Persuasive")}));
    ja.grab().toImage().save(screenshotFolder() + QStringLiteral("/ai_dropdown_ja.png"));

    AiSettingsDropdown ko(QStringLiteral("ko"));
    ko.show();
    // Boxes run from 1 to 7, and leaving out one gives 6 rows.
    EXPECT_EQ(labels(ko, "asdSwitchRow").size(), 6) << "box ② is not shown";
    EXPECT_EQ(labels(ko, "asdCheckRow"), QStringList{QStringLiteral("med")}) << "polish-only glossaries are left out";
    QTest::mouseClick(row(ko, QStringLiteral("med")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(s.isDomainActive(QStringLiteral("med")));
    QTest::mouseClick(row(ko, QStringLiteral("④ Loanwords → native Korean"))->findChild<SettingsSwitch*>(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(s.polishBoxEnabled(4));
    QTest::mouseClick(ko.findChild<QPushButton*>(QStringLiteral("asdReset")), Qt::LeftButton);
    settle();
    // The reset restores a fixed pattern, with 2 and 7 off and the other five on. It covers box 2
    // even though that box has no row.
    for (int box : {1, 3, 4, 5, 6}) EXPECT_TRUE(s.polishBoxEnabled(box)) << box;
    EXPECT_FALSE(s.polishBoxEnabled(2));
    EXPECT_FALSE(s.polishBoxEnabled(7));
    EXPECT_FALSE(s.isDomainActive(QStringLiteral("med"))) << "glossaries are not touched by the reset";

    // A collapsed section keeps its label and is remembered.
    QPushButton* gloss = nullptr;
    // Section buttons share one object name, so the right one is found by its translated title. A
    // prefix match tolerates further text after the title.
    for (QPushButton* b : ko.content()->findChildren<QPushButton*>(QStringLiteral("asdSection")))
        if (b->text().startsWith(L10nService::instance().tr(QStringLiteral("wsSecProTerms")))) gloss = b;
    ASSERT_NE(gloss, nullptr);
    QTest::mouseClick(gloss, Qt::LeftButton);
    settle();
    EXPECT_FALSE(s.aiPanelSecOpen(QStringLiteral("gloss")));
    // "med" is still listed when inactive, so an empty list can only come from the collapsed
    // section.
    EXPECT_TRUE(labels(ko, "asdCheckRow").isEmpty());
}

} // namespace
} // namespace zelvora::test
