/*
 * Checks how the attendance sheet turns taps into the "att" object of a minutes entry, and how it
 * reads that object back when its content is odd. The tests that need a window open the sheet as a
 * coroutine, click widgets by object name, compare the stored JSON as text and end with
 * closeSheet(), which finishes the coroutine. Two others construct the sheet directly and ask it
 * for its flags or for the institutions taking part. The numbers in widget names are positions in
 * the list of institutions and of members, while the stored records are keyed by institution id.
 */
#include "agenda/agenda_lists/minutes_kit_fixture.h"

#include "ui/agenda/minutes_kit/attendance_sheet.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>

namespace zelvora::test {
namespace {

class Attendance : public MinutesKitFixture {
  protected:
    // Holds both blank cases: the middle member of b1 is empty, which leaves positions 0 and 2
    // with a name, and the name of b2 is only spaces, so it is shown as unnamed.
    static constexpr const char* kBodies =
        R"([{"id":"b1","name":"Local Assembly","m":["Kim","","Park"]},{"id":"b2","name":"  ","m":["Lee"]}])";

    // Returns the running coroutine of the sheet; the caller keeps it and hands it to
    // closeSheet(). Pending deletions are carried out first, or findChild could still return the
    // sheet closed before and the wait would end on the wrong one.
    QCoro::Task<> open(const QString& docId) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto task = showAttendanceSheet(window.get(), docId);
        // ASSERT_TRUE contains a plain return, which does not compile in a function that returns a
        // value. The lambda takes that return, so after a timeout the failure is recorded and the
        // task is still handed back.
        [&] { ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() != nullptr; }, 5000)); }();
        return task;
    }
    AttendanceSheet* sheet() const { return window->findChild<AttendanceSheet*>(); }
    void closeSheet(QCoro::Task<>&& task) {
        click(QStringLiteral("attendanceClose"));
        awaitTask(std::move(task));
    }
    // "absent" keeps a missing field apart from a stored empty object, which gives "{}".
    static std::string att(const char* doc) {
        const Json e = ms().of(u8(doc));
        return e.contains("att") ? e["att"].dump() : "absent";
    }
    // Asks for visibility relative to the window, so the answer doesn't depend on the window
    // itself being on screen. A name that isn't found counts as not shown.
    bool shown(const QString& name) const {
        QWidget* w = window->findChild<QWidget*>(name);
        return w && w->isVisibleTo(window.get());
    }
};

TEST_F(Attendance, OpeningAMeetingWithItsInstitutionWritesOnlyThatOneOnAtOnce) {
    putBodies(kBodies);
    ms().set(u8("d1"), Json{{"inst", "b2"}, {"no", "7"}});
    auto task = open(u8("d1"));
    // Every listed institution gets a record: b2, named by "inst", is on and b1 is off. The flag
    // arrays stay empty until a member is ticked.
    EXPECT_EQ(att("d1"), R"({"b1":{"on":false,"m":[]},"b2":{"on":true,"m":[]}})") << "written before any tap";
    EXPECT_EQ(ms().of(u8("d1"))["no"], "7");
    EXPECT_FALSE(shown(u8("attendanceCard_0")));
    EXPECT_TRUE(shown(u8("attendanceCard_1")));
    closeSheet(std::move(task));

    // Once "att" exists it is never prepared again.
    ms().set(u8("d1"), Json{{"inst", "b1"}, {"att", Json::object()}});
    // An empty object already counts as existing: "inst" names the listed b1, yet prepare()
    // returns false and adds no records.
    EXPECT_FALSE(AttendanceSheet::prepare(u8("d1")));
    EXPECT_EQ(att("d1"), "{}");
}

TEST_F(Attendance, WithoutAKnownInstitutionNothingIsWrittenAndEveryoneIsListedAbsent) {
    putBodies(kBodies);
    struct Case {
        const char* why;
        Json entry;
    };
    // The third case has a known institution, so it shows that an "att" of the wrong type is left
    // as it is and not replaced by prepared records.
    const Case cases[] = {
        {"no institution", Json::object()},
        {"institution not in the list", Json{{"inst", "gone"}}},
        {"attendance of a wrong type", Json{{"inst", "b1"}, {"att", "text"}}},
    };
    for (const Case& c : cases) {
        ms().set(u8("d2"), c.entry);
        const std::string before = ms().of(u8("d2")).dump();
        auto task = open(u8("d2"));
        EXPECT_EQ(ms().of(u8("d2")).dump(), before) << c.why;
        EXPECT_TRUE(shown(u8("attendanceCard_0")) && shown(u8("attendanceCard_1"))) << c.why;
        // Position 0_1 is left out because the blank slot of b1 has no chip.
        for (const char* chip : {"attendanceMember_0_0", "attendanceMember_0_2", "attendanceMember_1_0"}) {
            auto* b = window->findChild<QToolButton*>(u8(chip));
            ASSERT_NE(b, nullptr) << chip;
            EXPECT_FALSE(b->isChecked()) << c.why << " " << chip;
        }
        closeSheet(std::move(task));
    }
}

TEST_F(Attendance, TickingAMemberStoresAFlagForEveryPositionAndABlankSlotHasNoChip) {
    putBodies(kBodies);
    auto task = open(u8("d3"));
    EXPECT_EQ(window->findChild<QWidget*>(u8("attendanceMember_0_1")), nullptr) << "blank slot";
    click(u8("attendanceMember_0_2"));
    // The array covers all three positions of b1, the blank one included, so an index means the
    // same member in the list and in the record. b2 has no record, since nothing of it was
    // touched.
    EXPECT_EQ(att("d3"), R"({"b1":{"on":true,"m":[false,false,true]}})");
    click(u8("attendanceMember_0_0"));
    click(u8("attendanceMember_0_2"));
    EXPECT_EQ(att("d3"), R"({"b1":{"on":true,"m":[true,false,false]}})");
    // Looked up after the clicks, because the chips are rebuilt and a pointer taken earlier could
    // be stale.
    auto* kim = window->findChild<QToolButton*>(u8("attendanceMember_0_0"));
    ASSERT_NE(kim, nullptr);
    EXPECT_TRUE(kim->isChecked()) << "the rebuilt chip shows the stored flag";
    closeSheet(std::move(task));
}

TEST_F(Attendance, FlagsFollowPositionsWhateverTheStoredRecordHolds) {
    putBodies(kBodies);
    struct Case {
        const char* record;
        QList<bool> flags;
    };
    // b1 has three positions, so the result has three flags whatever is stored:
    // [true,true,true,true] is cut, [true] is filled up with false and a text gives three times
    // false. Just the boolean true counts as present, so 1 and "true" do not. A missing "on"
    // doesn't affect the flags.
    const Case cases[] = {
        {R"({"on":true,"m":[true,true,true,true]})", {true, true, true}},
        {R"({"on":true,"m":[true]})", {true, false, false}},
        {R"({"on":true,"m":"yes"})", {false, false, false}},
        {R"({"on":true,"m":[1,"true",true]})", {false, false, true}},
        {R"({"m":[false,true]})", {false, true, false}},
    };
    for (const Case& c : cases) {
        ms().set(u8("d4"), Json{{"att", Json{{"b1", Json::parse(c.record)}}}});
        AttendanceSheet s(u8("d4"));
        EXPECT_EQ(s.flagsOf(u8("b1")), c.flags) << c.record;
    }
}

TEST_F(Attendance, TheOnFlagCountsOnlyWhenItIsTheBooleanFalse) {
    putBodies(kBodies);
    struct Case {
        const char* on;
        bool taking;
    };
    // Each text is parsed as JSON, so the third one is the string "false" and not the boolean. It
    // keeps the institution in, as 0 and null do.
    const Case cases[] = {{"false", false}, {"true", true}, {R"("false")", true}, {"0", true}, {"null", true}};
    for (const Case& c : cases) {
        ms().set(u8("d5"), Json{{"att", Json{{"b1", Json{{"on", Json::parse(c.on)}, {"m", Json::array()}}}}}});
        AttendanceSheet s(u8("d5"));
        EXPECT_EQ(s.takingPart().contains(u8("b1")), c.taking) << c.on;
    }
}

TEST_F(Attendance, TheSwitchExcludesAnInstitutionAndTheDialogBringsItBackWithItsFlags) {
    putBodies(kBodies);
    auto task = open(u8("d6"));
    click(u8("attendanceMember_0_0"));
    auto* on = window->findChild<QCheckBox*>(u8("attendanceOn_0"));
    ASSERT_NE(on, nullptr);
    // A checkbox reacts on its indicator and label, not across its whole width, so the click goes
    // near the left edge and not to the centre.
    QTest::mouseClick(on, Qt::LeftButton, {}, QPoint(4, on->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(att("d6"), R"({"b1":{"on":false,"m":[true,false,false]}})");
    EXPECT_FALSE(shown(u8("attendanceCard_0")));
    // b2 has no record yet and still takes part: without a stored "on" it is not excluded.
    EXPECT_EQ(child<QLabel>(u8("attendanceInstitutionNames"))->text(), u8("(unnamed institution)"));

    click(u8("attendanceInstitutions"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(u8("attendanceChoice")); }, 5000));
    auto* box = child<QCheckBox>(u8("attendanceChoice_0"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    box->setChecked(true);
    click(u8("attendanceChoiceOk"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(u8("attendanceCard_0")); }, 5000));
    // OK writes a record for both institutions. b1 is on again with the flag for Kim it had
    // before, and b2 gets its first record, with no flags.
    EXPECT_EQ(att("d6"), R"({"b1":{"on":true,"m":[true,false,false]},"b2":{"on":true,"m":[]}})");
    EXPECT_EQ(child<QLabel>(u8("attendanceInstitutionNames"))->text(), u8("Local Assembly, (unnamed institution)"));
    closeSheet(std::move(task));
}

TEST_F(Attendance, UntickingEveryInstitutionLeavesTheFieldAloneAndCancelChangesNothing) {
    putBodies(kBodies);
    // The id "old" is not in kBodies, so this record belongs to no card and no choice box.
    ms().set(u8("d7"), Json{{"att", Json{{"old", Json{{"on", true}, {"m", Json::array({true})}}}}}});
    auto task = open(u8("d7"));

    click(u8("attendanceInstitutions"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(u8("attendanceChoice")); }, 5000));
    child<QCheckBox>(u8("attendanceChoice_1"))->setChecked(false);
    click(u8("attendanceChoiceCancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(u8("attendanceChoice")); }, 5000));
    // The box unticked before Cancel leaves no trace, and no records for b1 or b2 are added
    // either.
    EXPECT_EQ(att("d7"), R"({"old":{"on":true,"m":[true]}})");

    click(u8("attendanceInstitutions"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(u8("attendanceChoice")); }, 5000));
    child<QCheckBox>(u8("attendanceChoice_0"))->setChecked(false);
    child<QCheckBox>(u8("attendanceChoice_1"))->setChecked(false);
    click(u8("attendanceChoiceOk"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(u8("attendanceChoice")); }, 5000));
    // Compared as text, so the order counts too: the keys keep the order of insertion, with "old"
    // ahead of the two new records.
    EXPECT_EQ(att("d7"), R"({"old":{"on":true,"m":[true]},"b1":{"on":false,"m":[]},"b2":{"on":false,"m":[]}})")
        << "a record of an institution no longer listed stays";
    EXPECT_FALSE(shown(u8("attendanceCard_0")) || shown(u8("attendanceCard_1")));
    EXPECT_EQ(child<QLabel>(u8("attendanceInstitutionNames"))->text(), u8("Choose institutions"));
    EXPECT_TRUE(shown(u8("attendanceClose")));
    closeSheet(std::move(task));
}

TEST_F(Attendance, WithoutInstitutionsTheSheetAsksForThemInTheInterfaceLanguage) {
    // No institutions are stored here. The language is set before the sheet opens, and as opening
    // writes no "att", the second round starts from the same entry as the first.
    for (const char* lang : {"ko", "en"}) {
        l10n().setLocaleByCode(QString::fromLatin1(lang));
        auto task = open(u8("d8"));
        EXPECT_EQ(child<QLabel>(u8("attendanceEmpty"))->text(),
                  QLatin1String(lang) == QLatin1String("ko") ? u8("먼저 「명단 편집」에서 봉사기구와 회원을 넣어 주세요")
                                                             : u8("Add your institutions and members first (Edit institutions)"));
        EXPECT_EQ(window->findChild<QWidget*>(u8("attendanceInstitutions")), nullptr);
        EXPECT_EQ(att("d8"), "absent");
        closeSheet(std::move(task));
    }
}

} // namespace
} // namespace zelvora::test
