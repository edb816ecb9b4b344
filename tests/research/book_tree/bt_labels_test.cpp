/*
 * Checks the small parts of the book tree: type colours and labels, title lines with a suggestion
 * badge, tag chips, and the question that asks for a text. The badge numbers come from one object
 * shared by the whole process, btRevCounts(), which is refreshed in the background and signals
 * when its numbers change. The fixture therefore gives it a clock that tests move by hand, and
 * waits for a running refresh before taking clock and database away. The question is a coroutine,
 * so its test starts it, acts on the box and then waits for the answer.
 */
#include "research/book_tree/book_tree_fixture.h"

#include "services/research/tree/bt_rev_counts.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/await_task.h"
#include "support/session_workspace.h"
#include "ui/research/tree/bt_ask.h"
#include "ui/research/tree/bt_labels.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include "support/qtry.h"

namespace zelvora::test {
namespace {

class BtLabels : public BookTreeTest {
  protected:
    void SetUp() override {
        BookTreeTest::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // Far past any refresh an earlier test of the same process started.
        static qint64 epoch = 0;
        // The clock moves at most 29,999 + 1 + 30,000 = 60,000 ms within a test, so a step of
        // 1,000,000,000 ms per test always lands beyond the 30 second gate left by the one before.
        epoch += 1'000'000'000;
        now = epoch;
        // The lambda reads a member through `this`, so TearDown has to replace it before the
        // fixture is destroyed.
        btRevCounts().setClockForTests([this] { return now; });
    }
    void TearDown() override {
        // This wait comes first because a refresh that is still running could otherwise carry its
        // result into the next test's counts.
        QTRY_VERIFY_WITH_TIMEOUT(!btRevCounts().running(), 30000);
        btRevCounts().setClockForTests({});
        setSessionDatabase(nullptr);
    }
    // A workspace with `open` open analysis suggestions on book "b3", and some that do not count.
    std::shared_ptr<AppDatabase> workspaceWithSuggestions(int open) {
        auto db = openFreshSessionDatabase();
        KqzBridge::install(*db);
        // Numbers the rows across all calls of `add`, so each gets its own sid.
        int n = 0;
        const auto add = [&](const QString& book, const QString& status, const QString& note) {
            db->sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, status, note) VALUES (?, ?, ?, ?, ?)"),
                           {QStringLiteral("s%1").arg(n++), QStringLiteral("p"), book, status, note});
        };
        // Accepted and open rows both count when the note holds the ⟦R⟧ mark. With `open` = 3 the
        // rows are accepted, open, accepted, and the badge shows 3.
        for (int i = 0; i < open; ++i)
            add(QStringLiteral("b3"), i % 2 ? QStringLiteral("open") : QStringLiteral("accepted"), QStringLiteral("x ⟦R⟧ items"));
        // These three must not raise the number of b3: one is rejected, one lacks the mark in its
        // note, and one belongs to another book.
        add(QStringLiteral("b3"), QStringLiteral("rejected"), QStringLiteral("⟦R⟧"));
        add(QStringLiteral("b3"), QStringLiteral("open"), QStringLiteral("plain note"));
        add(QStringLiteral("other"), QStringLiteral("open"), QStringLiteral("⟦R⟧"));
        return db;
    }
    void refreshed() {
        // The spy has to exist before the refresh starts, or a quick result could signal unheard.
        QSignalSpy done(&btRevCounts(), &BtRevCounts::changed);
        _btRevEnsure();
        ASSERT_TRUE(done.wait(30000));
    }
    qint64 now = 1'000'000;
};

// A type without a fixed colour gets one of seven by its hash, which multiplies by 31 and adds the
// next code point. For 장소 that is (51109 × 31 + 49548) % 7 = 1. The expected colours are written
// out, so reordering the palette fails here.
TEST_F(BtLabels, TypeColoursAreFixedForBuiltInTypesAndHashedOverCodePointsForOthers) {
    const std::pair<const char*, QColor> cases[] = {
        {"저자", QColor(0x15, 0x65, 0xC0)},
        {"언어", QColor(0xC2, 0x18, 0x5B)},
        {"A", QColor(0x02, 0x77, 0xBD)},     // 65 % 7 = 2
        {"ab", QColor(0x45, 0x27, 0xA0)},    // (97 × 31 + 98) % 7 = 4
        {"😀", QColor(0x9E, 0x9D, 0x24)},    // one code point, U+1F600 % 7 = 6; as two units it would be 2
        {"장소", QColor(0x5D, 0x40, 0x37)},  // 1
        {"Manuscript tradition of the north", QColor(0x2E, 0x7D, 0x32)}, // kept to 31 bits: 0
    };
    for (const auto& [type, colour] : cases)
        EXPECT_EQ(btTypeColor(QString::fromUtf8(type)), colour) << type;
}

TEST_F(BtLabels, TypeLabelsFollowTheInterfaceLanguage) {
    EXPECT_EQ(btTypeLabel("시대"), "Era");
    // A type with no English label is shown as it was stored.
    EXPECT_EQ(btTypeLabel("장소"), "장소");
    EXPECT_EQ(_unsortedName(), "Unsorted");
    EXPECT_EQ(btTagText({"언어", "Greek"}), "Language: Greek");
    // The locale is left on Korean at the end; SetUp puts it back to English for the next test.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(btTypeLabel("시대"), "시대");
    EXPECT_EQ(_unsortedName(), "분류 안 됨");
}

TEST_F(BtLabels, TitleLinesShowTheSecondLineOnlyWhenBothTitlesDiffer) {
    struct Case {
        SrBook book;
        QString first;
        QString second;
    };
    const Case cases[] = {
        {book("a", "", "English only"), "English only", ""},
        {book("b", "한국어", "English"), "한국어", "English"},
        {book("c", "Same", "Same"), "Same", ""},
    };
    for (const Case& c : cases) {
        BtTitleLines lines(c.book, false, 13, false);
        EXPECT_EQ(lines.firstLine(), c.first);
        EXPECT_EQ(lines.secondLine(), c.second);
        // The second label is absent from the widget tree, not merely empty or hidden, when there
        // is no second title.
        EXPECT_EQ(lines.findChild<QLabel*>("btTitleSecond") != nullptr, !c.second.isEmpty());
    }
}

TEST_F(BtLabels, TheBadgeCountsOpenAnalysisSuggestionsAndSaysSoInItsTooltip) {
    workspaceWithSuggestions(3);
    // Nothing here asks for a refresh, so building the title lines has to start it. The badge
    // fills in later, hence the wait.
    BtTitleLines lines(book("b3", "", "Three"), true, 13, false);
    QTRY_COMPARE_WITH_TIMEOUT(lines.badge(), 3, 30000);
    EXPECT_EQ(lines.badgeToolTip(), "Detailed analysis 3");
    // One refresh brings the counts of all books, so this can be read without a further wait.
    EXPECT_EQ(btRevCounts().of("other"), 1);
    BtTitleLines none(book("nobody", "", "None"), false, 13, false);
    EXPECT_EQ(none.badge(), 0);
    // The badge widget exists even at 0 and is only hidden. isVisibleTo() asks about it relative
    // to its parent, because isVisible() would be false anyway for a widget that was never shown.
    EXPECT_FALSE(none.findChild<QWidget*>("btRevBadge")->isVisibleTo(&none));
}

TEST_F(BtLabels, CountsRefreshAtMostOnceIn30SecondsAndKeepTheirValueOnFailure) {
    auto db = workspaceWithSuggestions(2);
    refreshed();
    const int first = btRevCounts().refreshes();
    // Building title lines twenty times at the same clock value must not start another refresh.
    for (int i = 0; i < 20; ++i)
        delete btTitleLines(book("b3"), false);
    // One millisecond short of the gate: still refused. The later step of 1 ms makes it exactly
    // 30,000, which is let through.
    now += 29'999;
    _btRevEnsure();
    EXPECT_EQ(btRevCounts().refreshes(), first);

    // A database without the table: the query fails, the badges stay.
    db->sql().exec(QStringLiteral("DROP TABLE kqz_suggestions"));
    now += 1;
    _btRevEnsure();
    // The number rises as soon as the refresh starts, whatever becomes of the query, so a failed
    // refresh also closes the gate for 30 seconds.
    EXPECT_EQ(btRevCounts().refreshes(), first + 1);
    // Whether the worker is still running here depends on the machine; the gate holds either way.
    _btRevEnsure();
    EXPECT_EQ(btRevCounts().refreshes(), first + 1) << "once in 30 s";
    // The old value proves something only once the failing refresh has ended; before that it would
    // be 2 in any case.
    QTRY_VERIFY_WITH_TIMEOUT(!btRevCounts().running(), 30000);
    EXPECT_EQ(btRevCounts().of("b3"), 2);

    // No workspace at all: the same.
    setSessionDatabase(nullptr);
    now += 30'000;
    _btRevEnsure();
    QTRY_VERIFY_WITH_TIMEOUT(!btRevCounts().running(), 30000);
    EXPECT_EQ(btRevCounts().of("b3"), 2);
}

TEST_F(BtLabels, ChipsShowTheTypeLabelAndValueInTheTypesColour) {
    decode(R"({"tags":{"b":[{"type":"저자","value":"Kim"},{"type":"시대","value":"1900s"},{"type":"주제","value":"Grace"},
               {"type":"종류","value":"Letter"},{"type":"언어","value":"Greek"},{"type":"장소","value":"Rome"},
               {"type":"필사본","value":"B"}]},"titles":{"b":{"ko":"로마서 연구","en":"A Study of Romans"}}})");
    workspaceWithSuggestions(3);
    QWidget shot;
    shot.setFixedWidth(360);
    auto* column = new QVBoxLayout(&shot);
    BtTitleLines* lines = btTitleLines(book("b3", "로마서", "Romans"), true, 15, false, &shot);
    column->addWidget(lines);
    column->addWidget(btTitleLines(book("b", "", "x"), false, 13, false, &shot));
    QWidget* wrap = btTagWrap("b", &shot);
    ASSERT_NE(wrap, nullptr);
    column->addWidget(wrap);
    // A book without tags gets no wrap at all, so callers have to check for null before adding it
    // to a layout.
    EXPECT_EQ(btTagWrap("untagged", &shot), nullptr);
    QStringList texts;
    for (BtTagChip* chip : wrap->findChildren<BtTagChip*>())
        texts.append(chip->text());
    // The chips keep the stored order of the tags. The last two types have no English label and
    // appear unchanged.
    EXPECT_EQ(texts, (QStringList{"Author: Kim", "Era: 1900s", "Topic: Grace", "Kind: Letter", "Language: Greek",
                                  "장소: Rome", "필사본: B"}));
    shot.show();
    QTRY_COMPARE_WITH_TIMEOUT(lines->badge(), 3, 30000);
    shot.adjustSize();
    // Being taller than a single chip means that the chips take more than one row.
    EXPECT_GT(wrap->height(), wrap->findChild<BtTagChip*>()->height()) << "the chips wrap at 360 pixels";
    ASSERT_TRUE(shot.grab().save(screenshotFolder() + QStringLiteral("/bt_title_lines_chips.png")));
}

// Opens the question over a page and hands back its answer when it closes.
struct Asked {
    // The outer optional says whether the question has closed, the inner one whether it gave a
    // text. A cancelled question is thus a set outer value holding nothing.
    std::optional<std::optional<QString>> answer;
};

void ask(QWidget* page, std::shared_ptr<Asked> into, QString initial) {
    // The lambda captures nothing and takes everything as parameters, which are copied into the
    // coroutine's frame. Captures would live in the lambda object, which is gone once ask()
    // returns while the question is still open.
    auto run = [](QWidget* p, std::shared_ptr<Asked> out, QString init) -> QCoro::Task<> {
        out->answer = co_await _btAsk(p, QStringLiteral("Folder name"), QStringLiteral("A name"), init);
    };
    // Dropping the task does not stop the coroutine; it runs on and fills `into` later.
    auto task = run(page, into, initial);
    Q_UNUSED(task);
}

TEST_F(BtLabels, TheQuestionGivesTheTrimmedTextOrNothing) {
    QWidget page;
    page.resize(600, 500);
    page.show();
    struct Case {
        const char* name;
        QString initial;
        std::function<void(QWidget*)> act;
        std::optional<QString> want;
    };
    const Case cases[] = {
        {"Enter", "  Old  ", [](QWidget* box) { QTest::keyClick(box->findChild<QLineEdit*>("btAskField"), Qt::Key_Return); },
         QString("Old")},
        {"OK after typing", "", [](QWidget* box) {
             QTest::keyClicks(box->findChild<QLineEdit*>("btAskField"), " New name ");
             QTest::mouseClick(box->findChild<QPushButton*>("btAskOk"), Qt::LeftButton);
         }, QString("New name")},
        {"OK on blanks", "   ", [](QWidget* box) { QTest::mouseClick(box->findChild<QPushButton*>("btAskOk"), Qt::LeftButton); },
         std::nullopt},
        {"Cancel", "text", [](QWidget* box) { QTest::mouseClick(box->findChild<QPushButton*>("btAskCancel"), Qt::LeftButton); },
         std::nullopt},
        {"a press outside", "text", [](QWidget* box) {
             ModalOverlay* overlay = ModalOverlay::of(box);
             ASSERT_NE(overlay, nullptr);
             // The point near the overlay's corner lies outside the box, so the press hits the
             // overlay itself.
             QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
         }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto asked = std::make_shared<Asked>();
        ask(&page, asked, c.initial);
        QWidget* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = page.findChild<QWidget*>("btAsk")) && box->isVisible(), 10000);
        auto* field = box->findChild<QLineEdit*>("btAskField");
        EXPECT_EQ(field->width(), 340);
        EXPECT_EQ(field->placeholderText(), "A name");
        QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), 10000);
        // Comparing with a std::string compares the characters; two char pointers would compare
        // addresses.
        if (c.name == std::string("Enter")) {
            ASSERT_TRUE(page.window()->grab().save(screenshotFolder() + QStringLiteral("/bt_ask.png")));
        }
        c.act(box);
        QTRY_VERIFY_WITH_TIMEOUT(asked->answer.has_value(), 10000);
        EXPECT_EQ(*asked->answer, c.want);
        // Deletes the closed box now, so that findChild in the next round cannot return it in
        // place of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace zelvora::test
