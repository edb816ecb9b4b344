/*
 * Checks what the institutions editor writes back to the store after members and institutions are
 * added, removed or left alone. Each test seeds the store, opens the sheet, works on fields named
 * by institution and member position, then saves or cancels and awaits the task before it reads
 * the store. A saved member list ends with one empty string, the free field at the end of the
 * card. Member positions carry meaning, so a gap in the middle is kept.
 */
#include "minutes_kit_fixture.h"

#include "ui/agenda/minutes_kit/service_bodies_editor.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QSignalSpy>

namespace zelvora::test {
namespace {

class BodiesEditor : public MinutesKitFixture {
  protected:
    // Opens the sheet; the task ends when it closes.
    QCoro::Task<> open() {
        // A sheet closed in an earlier round of a test must be gone, or findChild could hand back
        // its widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto task = showServiceBodiesEditor(window.get());
        [&] { ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<ServiceBodiesEditor*>() != nullptr; }, 5000)); }();
        return task;
    }
    ServiceBodiesEditor* editor() const { return window->findChild<ServiceBodiesEditor*>(); }
    // Reads the list in memory as JSON text. Comparing text makes the key order id, name, m part
    // of the check.
    static std::string stored() { return ms().bodies.isEmpty() ? "[]" : Json(std::vector<Json>(ms().bodies.begin(), ms().bodies.end())).dump(); }
};

struct RemoveCase {
    int position;
    const char* saved;
};

TEST_F(BodiesEditor, RemovingAMemberInTheMiddleKeepsThePositionsAfterIt) {
    // Removing B at position 1 leaves an empty string there, so C stays at position 2. Removing C
    // at position 2 leaves nothing but blanks behind B, and these shrink to the single one at the
    // end.
    const RemoveCase cases[] = {
        {1, R"([{"id":"b1","name":"LSA","m":["A","","C",""]}])"},
        {2, R"([{"id":"b1","name":"LSA","m":["A","B",""]}])"},
    };
    for (const RemoveCase& c : cases) {
        putBodies(R"([{"id":"b1","name":"LSA","m":["A","B","C","",""]}])");
        auto task = open();
        click(QStringLiteral("serviceBodyRemoveMember_0_%1").arg(c.position));
        click(QStringLiteral("serviceBodiesSave"));
        awaitTask(std::move(task));
        EXPECT_EQ(stored(), c.saved) << "removed position " << c.position;
    }
}

TEST_F(BodiesEditor, RemovingTheLastMemberTwiceDropsBoth) {
    putBodies(R"([{"id":"b1","name":"LSA","m":["A","B","C"]}])");
    auto task = open();
    click(QStringLiteral("serviceBodyRemoveMember_0_2"));
    click(QStringLiteral("serviceBodyRemoveMember_0_1"));
    // With C and B gone, position 1 is the free field at the end, which has no remove button.
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("serviceBodyRemoveMember_0_1")), nullptr);
    click(QStringLiteral("serviceBodiesSave"));
    awaitTask(std::move(task));
    EXPECT_EQ(stored(), R"([{"id":"b1","name":"LSA","m":["A",""]}])");
}

TEST_F(BodiesEditor, ANewInstitutionSavedUntouchedIsBlankAndTypedNamesAreTrimmed) {
    auto task = open();
    EXPECT_TRUE(child(QStringLiteral("serviceBodiesEmpty"))->isVisible());
    // Two institutions are added directly after one another, so their ids must differ even when
    // made at nearly the same moment.
    click(QStringLiteral("serviceBodyAdd"));
    click(QStringLiteral("serviceBodyAdd"));
    EXPECT_FALSE(child(QStringLiteral("serviceBodiesEmpty"))->isVisible());
    type(QStringLiteral("serviceBodyName_1"), u8("  Assembly  "));
    type(QStringLiteral("serviceBodyMember_1_0"), u8(" Kim "));
    ASSERT_NE(window->findChild<QLineEdit*>(QStringLiteral("serviceBodyMember_1_1")), nullptr)
        << "typing into the empty field adds the next one";
    // Typing here opens a third field, which stays empty and becomes the last entry of the saved
    // list.
    type(QStringLiteral("serviceBodyMember_1_1"), u8("Lee"));
    click(QStringLiteral("serviceBodiesSave"));
    awaitTask(std::move(task));
    ASSERT_EQ(ms().bodies.size(), 2);
    EXPECT_EQ(ms().bodies[0]["name"], "");
    EXPECT_EQ(ms().bodies[0]["m"], Json::array({""}));
    EXPECT_TRUE(ms().bodies[0]["id"].get<std::string>().starts_with("b"));
    EXPECT_NE(ms().bodies[0]["id"], ms().bodies[1]["id"]);
    EXPECT_EQ(ms().bodies[1]["name"], "Assembly");
    EXPECT_EQ(ms().bodies[1]["m"], Json::parse(R"(["Kim","Lee",""])"));
}

TEST_F(BodiesEditor, DeletingThenCancellingKeepsTheInstitutionAndSavingDropsIt) {
    const char* two = R"([{"id":"b1","name":"One","m":["A"]},{"id":"b2","name":"Two","m":[]}])";
    putBodies(two);
    ms().set(u8("doc"), Json{{"inst", "b1"}});
    // Cancel comes first: it must leave the store as it was, and the saving round starts from that
    // same data.
    for (const bool save : {false, true}) {
        auto task = open();
        click(QStringLiteral("serviceBodyDelete_0"));
        // With the first card deleted, the second one moves up to index 0, so no name field with
        // index 1 is left.
        EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("serviceBodyName_1")), nullptr);
        click(save ? QStringLiteral("serviceBodiesSave") : QStringLiteral("serviceBodiesCancel"));
        awaitTask(std::move(task));
        // Cancelling keeps even the empty member list of b2 as it was stored; saving turns it into
        // a list with one blank.
        if (!save) EXPECT_EQ(stored(), Json::parse(two).dump());
        else EXPECT_EQ(stored(), R"([{"id":"b2","name":"Two","m":[""]}])");
    }
    // The entry now names an institution that no longer exists. The minutes dialog shows such an
    // id as "(none)" and hands it back unchanged.
    EXPECT_EQ(ms().of(u8("doc"))["inst"], "b1") << "entries naming it are not touched";
}

TEST_F(BodiesEditor, SavingUnchangedWritesAgainAndNotifies) {
    putBodies(R"([{"id":"b1","name":"One","m":["A"]}])");
    auto task = open();
    // Connected after opening, so signals sent while the sheet was being built do not count.
    QSignalSpy spy(&ms(), &MinutesStore::changed);
    click(QStringLiteral("serviceBodiesSave"));
    awaitTask(std::move(task));
    EXPECT_GE(spy.count(), 1);
    EXPECT_EQ(stored(), R"([{"id":"b1","name":"One","m":["A",""]}])");
}

TEST_F(BodiesEditor, BadStoredInstitutionsOpenAndSaveWithoutLoss) {
    QString members;
    for (int i = 0; i < 10000; ++i) members += QStringLiteral("\"m%1\",").arg(i);
    // JSON allows no comma after the last element.
    members.chop(1);
    ms().bodies.clear();
    // The raw string passes the escape on to the JSON parser, so the stored name holds a real
    // control character.
    ms().bodies.append(Json::parse(QStringLiteral(R"({"name":"no id\u0007","m":[%1]})").arg(members).toStdString()));
    ms().bodies.append(Json::parse(R"({"id":3,"name":["x"],"m":"not a list"})"));
    ms().saveBodies();
    auto task = open();
    click(QStringLiteral("serviceBodiesSave"));
    awaitTask(std::move(task), 60000);
    ASSERT_EQ(ms().bodies.size(), 2);
    // The 10000 members plus the blank one at the end.
    EXPECT_EQ(ms().bodies[0]["m"].size(), 10001u);
    EXPECT_EQ(ms().bodies[0]["m"][9999], "m9999");
    // The id keeps its type, a number and not the text "3", while a member value that is no list
    // becomes a list with one blank.
    EXPECT_EQ(ms().bodies[1]["id"], 3);
    EXPECT_EQ(ms().bodies[1]["m"], Json::array({""}));
}

TEST_F(BodiesEditor, MemberFieldsSitInThreesOnAWideCardAndTwosOnANarrowOne) {
    putBodies(R"([{"id":"b1","name":"One","m":["A","B","C","D"]}])");
    for (const int width : {900, 420}) {
        // Resized before opening, so the sheet is laid out at this width from the start.
        window->resize(width, 700);
        auto task = open();
        QCoreApplication::processEvents();
        QWidget* third = child<QLineEdit>(QStringLiteral("serviceBodyMember_0_2"));
        QWidget* first = child<QLineEdit>(QStringLiteral("serviceBodyMember_0_0"));
        ASSERT_TRUE(first && third);
        QTRY_VERIFY_WITH_TIMEOUT(first->isVisible(), 5000);
        // Positions are mapped to the window, so the comparison holds whatever parent widgets the
        // two fields have.
        const int firstY = first->mapTo(window.get(), QPoint()).y();
        const int thirdY = third->mapTo(window.get(), QPoint()).y();
        // The third field tells the layouts apart: it ends the first row of three, or starts the
        // second row of two.
        if (width > 600) EXPECT_EQ(firstY, thirdY) << "three in a row";
        else EXPECT_GT(thirdY, firstY) << "two in a row";
        click(QStringLiteral("serviceBodiesCancel"));
        awaitTask(std::move(task));
    }
}

} // namespace
} // namespace zelvora::test
