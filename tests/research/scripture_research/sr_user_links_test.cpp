/*
 * Adds, edits, taps and deletes links in a card's link column and checks both where each tap goes
 * and what stays stored. The opener, the asker and the event hook are replaced by lambdas that
 * append to opened, asked and events, so nothing leaves the test and whole lists can be compared.
 * recordEvents() has to follow openScreen(), which sets the hook itself. The first test works from
 * the editor to the stored JSON, the second from stored JSON to the taps.
 */
#include "sr_user_columns_fixture.h"

#include "ui/pdf/external_link_opener.h"
#include "ui/research/scripture/sr_user_links_col.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

class SrUserLinkColumn : public SrUserColumns {
  protected:
    void SetUp() override {
        SrUserColumns::SetUp();
        ExternalLinkOpener::instance().setOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        ExternalLinkOpener::instance().setAsker([this](QWidget*, const QString& link) { asked << link; });
    }
    // The screen sets the hook to its detail pane when it opens: recorded here instead.
    void recordEvents() {
        srOpenEventHook() = [this](SrPageState*, const SrEvent& ev) { events << ev.id; };
    }
    // The lambdas capture this fixture, so they are taken out of the shared objects before it is
    // destroyed; a later call would write to lists that are gone.
    void TearDown() override {
        ExternalLinkOpener::instance().setOpener({});
        ExternalLinkOpener::instance().setAsker({});
        srOpenEventHook() = {};
        SrUserColumns::TearDown();
    }
    // Fills the open link editor and presses one of its buttons.
    void answerEditor(const QString& value, const QString& label, const char* button) {
        auto* field = waitFor<QPlainTextEdit>(QStringLiteral("srLinkValue"));
        ASSERT_TRUE(field);
        field->setPlainText(value);
        named<QLineEdit>(QStringLiteral("srLinkLabel"))->setText(label);
        named<QPushButton>(QString::fromLatin1(button))->click();
        // The editor has to be gone before the next step, or a following waitFor could find the
        // closing one and fill that.
        QTRY_VERIFY_WITH_TIMEOUT(!named<QPlainTextEdit>(QStringLiteral("srLinkValue")), kUserWait);
    }
    QStringList opened, asked, events;
};

TEST_F(SrUserLinkColumn, LinksAreAddedEditedTappedAndDeleted) {
    openScreen();
    recordEvents();
    struct Add {
        QString typed;
        QString label;
        const char* type;
        QString shown;
    };
    // Each row holds the typed text and label, then the expected kind and shown text; a null kind
    // means that nothing is added. Without a label the text comes from the value: " qrvcard:ev-7 "
    // loses its blanks and shows as "Card ev-7". The label "  Thought " is trimmed as well and
    // shown instead of the two lines.
    const Add adds[] = {
        {QStringLiteral("  https://example.org/a  "), QString(), "url",
         QStringLiteral("https://example.org/a")},
        {QStringLiteral(" qrvcard:ev-7 "), QString(), "card", QStringLiteral("Card ev-7")},
        {QStringLiteral("a thought\nover two lines"), QStringLiteral("  Thought "), "text",
         QStringLiteral("Thought")},
        {QStringLiteral("   "), QStringLiteral("nothing"), nullptr, {}},
    };
    for (const Add& a : adds) {
        SCOPED_TRACE(a.typed.toStdString());
        auto* add = waitFor<QToolButton>(QStringLiteral("srLinkAdd:pA"));
        ASSERT_TRUE(add);
        add->click();
        if (a.type && QLatin1String(a.type) == QLatin1String("card"))
            shotOf(QStringLiteral("sr_link_dialog"));
        answerEditor(a.typed, a.label, "srLinkSave");
    }
    QList<SrUserLink> links = SrUserLinks::of(QStringLiteral("pA"));
    ASSERT_EQ(links.size(), 3) << "an empty text adds nothing";
    // The ids have to differ because the widget names looked up below are built from them.
    EXPECT_NE(links[0].id, links[1].id);
    // Links keep the order in which they were added, so links[i] belongs to adds[i]. The blank row
    // comes last and shifts none of them.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(links[i].type, QLatin1String(adds[i].type));
        auto* label = waitFor<QLabel>(QStringLiteral("srLink:") + links[i].id);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), adds[i].shown);
    }
    // Read from the database file, to show that the trimmed value was written and not just held in
    // memory.
    const auto stored = storedJson(SrUserLinks::storeKey);
    ASSERT_EQ(stored["pA"].size(), 3u) << stored.dump();
    EXPECT_EQ(stored["pA"][0]["value"], "https://example.org/a");
    shotOf(QStringLiteral("sr_links_column"));

    // Taps: the web address goes to the opener, the card to the detail pane, text to its editor.
    QTest::mouseClick(named<QLabel>(QStringLiteral("srLink:") + links[0].id), Qt::LeftButton);
    QTest::mouseClick(named<QLabel>(QStringLiteral("srLink:") + links[1].id), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/a")});
    EXPECT_EQ(events, QStringList{QStringLiteral("ev-7")});
    // This link is still of kind text, so the tap brings up the editor that answerEditor fills
    // next.
    QTest::mouseClick(named<QLabel>(QStringLiteral("srLink:") + links[2].id), Qt::LeftButton);
    // Editing keeps the id and the place; the kind follows the new text.
    answerEditor(QStringLiteral("https://example.org/b"), QStringLiteral("B"), "srLinkSave");
    links = SrUserLinks::of(QStringLiteral("pA"));
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[2].value, QStringLiteral("https://example.org/b"));
    EXPECT_EQ(links[2].type, QStringLiteral("url"));
    // The link became a web address only after its tap, so the one opened address is still that of
    // the first link.
    EXPECT_EQ(opened.size(), 1) << "tapping a text link opens nothing";

    // An edit saved with an empty text leaves the link as it was.
    waitFor<QToolButton>(QStringLiteral("srLinkEdit:") + links[0].id)->click();
    answerEditor(QString(), QStringLiteral("renamed"), "srLinkSave");
    // The whole link is compared, so the new label "renamed" must have been dropped along with the
    // empty text.
    EXPECT_EQ(SrUserLinks::of(QStringLiteral("pA"))[0], links[0]);

    // The loop runs over the list read earlier, so deleting from the store does not disturb it.
    for (const SrUserLink& l : links) {
        waitFor<QToolButton>(QStringLiteral("srLinkEdit:") + l.id)->click();
        waitFor<QPushButton>(QStringLiteral("srLinkDelete"))->click();
        // Waits for the dialog to close, so that the next round cannot press the delete button of
        // this one.
        QTRY_VERIFY_WITH_TIMEOUT(!named<QPushButton>(QStringLiteral("srLinkDelete")), kUserWait);
    }
    EXPECT_TRUE(SrUserLinks::of(QStringLiteral("pA")).isEmpty());
    EXPECT_EQ(storedJson(SrUserLinks::storeKey).dump(), "{}")
        << "a card without links leaves the stored object";
}

// Stored links may come from another device: only what the value is decides what a tap does.
TEST_F(SrUserLinkColumn, AStoredTypeIsNotTrustedOnATap) {
    // One character past the 200 that an event id may have.
    const std::string longId(201, 'e');
    nlohmann::ordered_json links = nlohmann::ordered_json::array();
    // Only the two https values may reach the opener, although one is stored as a card and the
    // other as text. The other six are all stored as url and open nothing, the address with the
    // upper-case scheme among them.
    const std::pair<const char*, std::string> stored[] = {
        {"url", "file:///etc/passwd"}, {"url", "javascript:alert(1)"}, {"url", "HTTP://example.org"},
        {"url", "mailto:a@b.c"},       {"card", "https://x.example"},  {"url", "qrvcard:" + longId},
        {"url", "qrvcard:two\nlines"}, {"text", "https://ok.example"},
    };
    int n = 0;
    // The running number gives the ids l1 to l8, from which the label names are built below.
    for (const auto& [type, value] : stored)
        links.push_back({{"id", "l" + std::to_string(++n)},
                         {"type", type},
                         {"value", value},
                         {"label", "L" + std::to_string(n)}});
    // The row has to be in the table before the page opens and shows its links.
    db->sql().exec(
        QStringLiteral("INSERT INTO app_lists (k, v) VALUES (?, ?)"),
        {SrUserLinks::storeKey, QString::fromStdString(nlohmann::ordered_json({{"pA", links}}).dump())});
    openScreen();
    recordEvents();
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE(stored[i - 1].second);
        auto* label = waitFor<QLabel>(QStringLiteral("srLink:l%1").arg(i));
        ASSERT_TRUE(label);
        QTest::mouseClick(label, Qt::LeftButton);
        // Text links open their editor; close it unchanged.
        if (SrUserLink::guess(QString::fromStdString(stored[i - 1].second)) == QLatin1String("text")) {
            // The kind is guessed from the value alone, so the last entry does not come here
            // although its stored type is text. The editor must be gone before the next label is
            // tapped.
            waitFor<QPushButton>(QStringLiteral("srLinkCancel"))->click();
            QTRY_VERIFY_WITH_TIMEOUT(!named<QPushButton>(QStringLiteral("srLinkCancel")), kUserWait);
        }
    }
    // In the order of the taps: the fifth entry, then the eighth.
    EXPECT_EQ(opened,
              (QStringList{QStringLiteral("https://x.example"), QStringLiteral("https://ok.example")}));
    // The refused values must not turn into a question to the user either.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(events.isEmpty()) << "no event id of two lines or past 200 characters";
}

} // namespace
