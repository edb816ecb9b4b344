/*
 * Tests the minutes bar on its own, without an editor: make() gives it callbacks that read the
 * fixture's fields and record each insertion in inserted or styled. A tool that opens a dialog is
 * tested in steps: tool() clicks the chip, the test works the dialog, and ended() waits for the
 * toolEnded signal with the tool's name. The details shown on the chips come from the store behind
 * ms(). Chip names are the same in every bar, so a loop deletes its bar before it makes the next
 * one.
 */
#include "agenda/agenda_lists/minutes_kit_fixture.h"

#include "platform/preferences.h"
#include "ui/agenda/minutes_kit/decision_dialog.h"
#include "ui/agenda/minutes_kit/minutes_bar.h"
#include "ui/agenda/minutes_kit/new_minutes_dialog.h"
#include "ui/agenda/minutes_kit/service_bodies_editor.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QSignalSpy>
#include <QToolButton>

namespace zelvora::test {
namespace {

// The arguments of one insertStyled call, kept so that a test can check the label, its colour and
// the order of the tags.
struct StyledInsert {
    QString prefix, label, color;
    QStringList tags;
};

class Bar : public MinutesKitFixture {
  protected:
    // The callbacks capture the fixture and read its fields when they are called, so a test may
    // change title, ko or englishSide after the bar is made. The window is the bar's parent, which
    // is why chips and dialogs are looked up through the window.
    MinutesBar* make(const QString& docId = u8("m1")) {
        MinutesBarInputs in;
        in.docId = docId;
        in.titleOf = [this] { return title; };
        in.insertText = [this](const QString& t) { inserted.append(t); };
        in.insertStyled = [this](const QString& p, const QString& l, const QString& c, const QStringList& tags) {
            styled.append({p, l, c, tags});
        };
        in.isEnglish = [this] { return englishSide; };
        in.texts = [this] { return std::make_pair(ko, en); };
        // Ends at once without translating, so no tool has to wait for it.
        in.translateToEn = []() -> QCoro::Task<> { co_return; };
        bar = new MinutesBar(std::move(in), window.get());
        bar->resize(900, 48);
        bar->show();
        return bar;
    }
    QString caption(int n) const {
        auto* c = window->findChild<QToolButton*>(QStringLiteral("minutesChip_%1").arg(n));
        EXPECT_NE(c, nullptr) << n;
        // Drops everything up to the first space and keeps the later ones, so a caption of several
        // words such as "Present 1/2" comes back whole. A missing chip gives an empty caption
        // after the recorded failure.
        return c ? c->text().section(QLatin1Char(' '), 1) : QString();
    }
    void tool(int chip, const char* name) {
        // A closed dialog is deleted later; gone before the next is looked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pendingTool = name;
        // The spy has to exist before the click, because a tool without a dialog can end while the
        // click is still being handled.
        spy = std::make_unique<QSignalSpy>(bar, &MinutesBar::toolEnded);
        click(QStringLiteral("minutesChip_%1").arg(chip));
    }
    // Waits for the tool started last to end.
    void ended() {
        // The count is looked at first, since wait() sees just signals that come after it is
        // called. Taking the signal out then checks that it names the tool that was started.
        ASSERT_TRUE(spy->count() > 0 || spy->wait(5000)) << pendingTool;
        EXPECT_EQ(spy->takeFirst().at(0).toString(), QString::fromLatin1(pendingTool));
    }
    // Returns null after a timeout, so callers assert on the result before they use it.
    DecisionDialog* decisionDialog() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->findChild<DecisionDialog*>() != nullptr; }, 5000));
        return window->findChild<DecisionDialog*>();
    }

    QString title = u8("Spring");
    // The Korean and English texts that the bar reads through its texts callback.
    QString ko, en;
    bool englishSide = false;
    QStringList inserted;
    QList<StyledInsert> styled;
    // Owned by the window. Deleting it earlier, as the loops do, also takes it off the window's
    // children.
    MinutesBar* bar = nullptr;
    std::unique_ptr<QSignalSpy> spy;
    // Holds the pointer that tool() was given, not a copy, so the name must outlive ended();
    // string literals do.
    const char* pendingTool = "";
};

TEST_F(Bar, AnEmptyEntryShowsThePlaceholdersAndAFilledOneItsDetails) {
    struct Case {
        const char* lang;
        const char* entry;
        QStringList captions;
        bool bodies = true;
    };
    // The last case lists four captions, so just the first four chips are compared. Its "att" is a
    // text, so nobody is present out of the three named members Kim, Park and Lee: 0/3. In the
    // filled entry Kim is present and Park is not: 1/2.
    const Case cases[] = {
        {"en", "{}", {u8("Date"), u8("No."), u8("Author"), u8("Attendance"), u8("Insert attendees"), u8("Members"), u8("Decision"), u8("Sign"),
                      u8("Print · PDF"), u8("Mark completed")}, false},
        {"ko", "{}", {u8("일시"), u8("번호"), u8("작성자"), u8("참석 체크"), u8("참석자 넣기"), u8("멤버 넣기"), u8("결정 사항"), u8("서명 넣기"),
                      u8("인쇄 · PDF"), u8("완결 표시")}, false},
        {"en",
         R"({"at":"2025-03-25T10:30:00","no":"7","author":"Kim","done":true,
             "att":{"b1":{"on":true,"m":[true,true,false]},"b2":{"on":false,"m":[true]}}})",
         {u8("2025-03-25 10:30"), u8("7"), u8("Kim"), u8("Present 1/2"), u8("Insert attendees"), u8("Members"), u8("Decision"), u8("Sign"),
          u8("Print · PDF"), u8("Completed")}},
        {"en", R"({"done":"true","att":"x"})", {u8("Date"), u8("No."), u8("Author"), u8("Present 0/3")}},
    };
    for (const Case& c : cases) {
        // b1's second slot is blank and b2 is excluded in the filled entry: neither counts.
        if (c.bodies) putBodies(R"([{"id":"b1","name":"A","m":["Kim","","Park"]},{"id":"b2","name":"B","m":["Lee"]}])");
        else putBodies("[]");
        l10n().setLocaleByCode(QString::fromLatin1(c.lang));
        ms().set(u8("m1"), Json::parse(c.entry));
        make();
        for (int i = 0; i < c.captions.size(); ++i) EXPECT_EQ(caption(i + 1), c.captions[i]) << c.entry << " chip " << i + 1;
        // Looks for the boolean in the raw JSON: "done":"true" doesn't contain "done":true, so the
        // text in the last case counts as not completed.
        const bool done = QByteArray(c.entry).contains("\"done\":true");
        EXPECT_EQ(window->findChild<QToolButton*>(u8("minutesChip_10"))->property("filled").toBool(), done) << c.entry;
        for (int i = 1; i < 10; ++i) EXPECT_FALSE(window->findChild<QToolButton*>(QStringLiteral("minutesChip_%1").arg(i))->property("filled").toBool());
        delete bar;
    }
}

TEST_F(Bar, TheCompletedMarkTogglesAndAStoreChangeShowsAtOnce) {
    ms().set(u8("m1"), Json{{"done", "yes"}, {"no", "3"}});
    make();
    // "yes" is not the boolean true, so the first click sets true and the second sets false. The
    // key stays in the entry with the value false.
    click(u8("minutesChip_10"));
    EXPECT_EQ(ms().of(u8("m1"))["done"], true) << "a text is not true";
    EXPECT_EQ(ms().of(u8("m1"))["no"], "3");
    EXPECT_EQ(caption(10), u8("Completed"));
    click(u8("minutesChip_10"));
    EXPECT_EQ(ms().of(u8("m1"))["done"], false);
    Json e = ms().of(u8("m1"));
    e["no"] = "9";
    // Changed from outside the bar. The caption is read straight away with no event loop in
    // between, so the bar has to follow the store within this call.
    ms().set(u8("m1"), e);
    EXPECT_EQ(caption(2), u8("9"));
}

TEST_F(Bar, LabelsAreEnglishUnderAnyOtherInterfaceAndUnderKoreanOnlyOnTheEnglishText) {
    struct Case {
        const char* lang;
        bool englishSide;
        const char* sign;
    };
    // The side of the text matters under Korean alone: there the English text gets English labels.
    // Under English the labels are English on the Korean side as well.
    const Case cases[] = {
        {"ko", false, "\n작성자: Kim\n일시: "},
        {"ko", true, "\nAuthor: Kim\nDate: "},
        {"en", false, "\nAuthor: Kim\nDate: "},
    };
    // The name is stored with spaces around it. The inserted line has it trimmed, while the entry
    // must keep it as it was.
    ms().set(u8("m1"), Json{{"author", "  Kim "}});
    for (const Case& c : cases) {
        l10n().setLocaleByCode(QString::fromLatin1(c.lang));
        englishSide = c.englishSide;
        inserted.clear();
        make();
        click(u8("minutesChip_8"));
        ASSERT_EQ(inserted.size(), 1);
        EXPECT_TRUE(inserted[0].startsWith(QString::fromUtf8(c.sign))) << c.lang << c.englishSide << " " << inserted[0].toStdString();
        EXPECT_TRUE(inserted[0].endsWith(u8("\n")));
        // The entry has no "at", so the test can't know the time in the line and checks its form
        // and its place at the end.
        EXPECT_TRUE(QRegularExpression(u8(": [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}\n$")).match(inserted[0]).hasMatch()) << inserted[0].toStdString();
        EXPECT_EQ(ms().of(u8("m1")), (Json{{"author", "  Kim "}})) << "nothing stored";
        delete bar;
    }
}

TEST_F(Bar, ADecisionInsertsTheLabelAndTheTagsInTheOrderChosen) {
    l10n().setLocaleByCode(u8("ko"));
    ms().set(u8("m1"), Json{{"no", "03"}, {"at", "2025-03-25T10:00:00"}});
    ms().useTags({u8("기금"), u8("예산")});
    // Decision 01 of meeting 03 is already in the Korean text, so the dialog has to suggest 02.
    ko = u8("결정사항 성력-182-03-01:");
    make();
    tool(7, "decision");
    DecisionDialog* d = decisionDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(child<QLineEdit>(u8("decisionNumber"))->text(), u8("성력-182-03-02"));
    // The note about a counted meeting number is absent, because the entry has its own "no".
    EXPECT_EQ(window->findChild<QWidget*>(u8("decisionAutoNote")), nullptr);
    ASSERT_EQ(d->tags().mid(0, 2), (QStringList{u8("기금"), u8("예산")}));
    // The second tag is chosen before the first. Choosing must not move the chips: if it did,
    // decisionTag_0 would be the tag just clicked and the second click would take it back.
    click(u8("decisionTag_1"));
    click(u8("decisionTag_0"));
    EXPECT_EQ(d->chosen(), (QStringList{u8("예산"), u8("기금")}));
    click(u8("decisionInsert"));
    ended();
    ASSERT_EQ(styled.size(), 1);
    EXPECT_EQ(styled[0].prefix, u8("\n"));
    EXPECT_EQ(styled[0].label, u8("결정사항 성력-182-03-02:"));
    EXPECT_EQ(styled[0].color, u8("#1B7A3E"));
    EXPECT_EQ(styled[0].tags, (QStringList{u8("예산"), u8("기금")}));
    // Inserting also updates the stored history, where the chosen tags now lead in the order of
    // choosing.
    EXPECT_EQ(ms().tags.mid(0, 2), (QStringList{u8("예산"), u8("기금")}));
}

TEST_F(Bar, ATypedTagGoesInWithInsertAndIsDroppedByEnterInTheNumberField) {
    struct Case {
        bool enter;
        QStringList tags;
    };
    // Enter first: the other way stores the tag in the history.
    const Case cases[] = {{true, {}}, {false, {u8("회의_예산")}}};
    for (const Case& c : cases) {
        styled.clear();
        ms().resetForTests();
        make();
        tool(7, "decision");
        ASSERT_NE(decisionDialog(), nullptr);
        // Typed but not added. On insertion the space becomes an underscore and the exclamation
        // mark goes, which gives 회의_예산.
        child<QLineEdit>(u8("decisionNewTag"))->setText(u8("회의 예산!"));
        if (c.enter) {
            auto* number = child<QLineEdit>(u8("decisionNumber"));
            number->setFocus();
            // Return in the number field inserts the decision but leaves the typed tag out, both
            // from the insertion and from the history.
            QTest::keyClick(number, Qt::Key_Return);
        } else {
            click(u8("decisionInsert"));
        }
        ended();
        ASSERT_EQ(styled.size(), 1) << c.enter;
        EXPECT_EQ(styled[0].tags, c.tags) << c.enter;
        EXPECT_EQ(ms().tags.contains(u8("회의_예산")), !c.enter);
        delete bar;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Bar, AddingATagPutsItFirstAndBlankTagsAndNumbersAddNothing) {
    make();
    tool(7, "decision");
    DecisionDialog* d = decisionDialog();
    ASSERT_NE(d, nullptr);
    const QStringList before = d->tags();
    // Nothing is left of this input once the special characters and spaces are removed, so no tag
    // is added.
    type(u8("decisionNewTag"), u8(" #!?. "));
    click(u8("decisionAddTag"));
    EXPECT_EQ(d->tags(), before) << "only removed characters";
    child<QLineEdit>(u8("decisionNewTag"))->clear();
    type(u8("decisionNewTag"), u8("Budget"));
    QTest::keyClick(child<QLineEdit>(u8("decisionNewTag")), Qt::Key_Return);
    EXPECT_EQ(d->tags().first(), u8("Budget"));
    // A newly added tag is chosen at once, without a click on its chip.
    EXPECT_EQ(d->chosen(), QStringList{u8("Budget")});
    EXPECT_TRUE(child<QLineEdit>(u8("decisionNewTag"))->text().isEmpty());
    child<QLineEdit>(u8("decisionNumber"))->setText(u8("   "));
    click(u8("decisionInsert"));
    ended();
    EXPECT_TRUE(styled.isEmpty()) << "a blank number inserts nothing";
    // Adding puts the tag into the open dialog's list. The history takes it just when a decision
    // is inserted, which the blank number prevents.
    EXPECT_FALSE(ms().tags.contains(u8("Budget")));

    tool(7, "decision");
    ASSERT_NE(decisionDialog(), nullptr);
    click(u8("decisionCancel"));
    // Cancelling ends the tool with the same signal as inserting, so ended() works for both.
    ended();
    EXPECT_TRUE(styled.isEmpty());
}

TEST_F(Bar, ACountedMeetingNumberIsExplainedInTheDialog) {
    struct Case {
        const char* lang;
        const char* note;
    };
    const Case cases[] = {
        {"ko", "회의록 번호가 없어 성력 182년의 02번째 회의로 넣었습니다 — 「번호」에서 정할 수 있습니다"},
        {"en", "No minutes number — used meeting 02 of T.E. 182. You can set it under “No.”"},
    };
    // Neither entry has a "no", so the meeting is counted by date within the year: 1 April 2025 is
    // the first of T.E. 182 and 1 May the second, hence 02 in the note.
    ms().set(u8("other"), Json{{"at", "2025-04-01T10:00:00"}});
    ms().set(u8("m1"), Json{{"at", "2025-05-01T10:00:00"}});
    for (const Case& c : cases) {
        l10n().setLocaleByCode(QString::fromLatin1(c.lang));
        make();
        tool(7, "decision");
        ASSERT_NE(decisionDialog(), nullptr);
        EXPECT_EQ(child<QLabel>(u8("decisionAutoNote"))->text(), QString::fromUtf8(c.note));
        click(u8("decisionCancel"));
        ended();
        delete bar;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Bar, EditingTheDetailsKeepsTheOtherKeysAndTheTitle) {
    putBodies(R"([{"id":"b1","name":"LSA","m":[]}])");
    // "done" and "att" are not edited in this dialog. They must survive the save, so the edited
    // values have to be merged into the entry and not replace it.
    ms().set(u8("m1"), Json{{"no", "1"}, {"done", true}, {"att", Json::object()}, {"at", "2025-04-01T10:00:00"}});
    make();
    tool(1, "details");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<NewMinutesDialog*>() != nullptr; }, 5000));
    EXPECT_EQ(child<QLineEdit>(u8("newMinutesTitle"))->text(), u8("Spring"));
    child<QLineEdit>(u8("newMinutesTitle"))->setText(u8("Changed"));
    type(u8("newMinutesAuthor"), u8("Choi"));
    type(u8("newMinutesTitleEn"), u8("Feast"));
    click(u8("newMinutesConfirm"));
    ended();
    const Json e = ms().of(u8("m1"));
    EXPECT_EQ(e["author"], "Choi");
    EXPECT_EQ(e["titleEn"], "Feast");
    EXPECT_EQ(e["done"], true);
    EXPECT_EQ(e["att"], Json::object());
    // The title typed in the dialog is not stored in the entry, although the English title is.
    EXPECT_FALSE(e.contains("title"));
    // The author is also remembered in the preferences, outside this entry.
    EXPECT_EQ(Preferences::instance().getString(u8("minutes_author")).value_or(QString()), u8("Choi"));
    EXPECT_EQ(caption(3), u8("Choi"));
}

TEST_F(Bar, InsertingAttendeesWithoutNamedMembersAsksForThemFirst) {
    // A member of spaces alone counts as unnamed, so the tool opens the editor of institutions
    // instead of inserting.
    putBodies(R"([{"id":"b1","name":"LSA","m":["  "]}])");
    make();
    tool(5, "attendees");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<ServiceBodiesEditor*>() != nullptr; }, 5000));
    // Saved with no name entered, so the tool ends and inserts nothing.
    click(u8("serviceBodiesSave"));
    ended();
    EXPECT_TRUE(inserted.isEmpty());

    tool(5, "attendees");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<ServiceBodiesEditor*>() != nullptr; }, 5000));
    type(u8("serviceBodyMember_0_0"), u8("Kim"));
    click(u8("serviceBodiesSave"));
    ended();
    ASSERT_EQ(inserted.size(), 1);
    // The entry holds no attendance, so Kim is listed as absent and the line of those present says
    // None.
    EXPECT_EQ(inserted[0], u8("■ LSA\nPresent: None\nAbsent: Kim\n"));

    tool(5, "attendees");
    // No dialog opens this time, so the signal may already have come during the click; ended()
    // accepts that too.
    ended();
    EXPECT_EQ(inserted.size(), 2) << "straight in once a member is named";
}

} // namespace
} // namespace zelvora::test
