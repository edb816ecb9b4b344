/*
 * Checks the dialog in which a user ticks the contacts to import, first as a bare model and then
 * as a picker in a window. The model holds the candidates, the search and the ticks, and the
 * picker's widgets act on it. The window tests start a coroutine that awaits the picker, play the
 * user while it is suspended, and then compare the answer. That answer is a list of positions in
 * the candidate list, or nothing when the dialog is closed.
 */
#include "contacts_fixture.h"

#include "ui/common/feedback/snack_bar_host.h"
#include "ui/contacts/contact_import_picker.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora::test {
namespace {

using ContactPicker = ContactsFixture;

// An empty phone or email adds no field at all, so a contact made from a name alone has empty
// lists.
Contact ctiPerson(const QString& name, const QString& phone = {}, const QString& email = {}, const QString& org = {}) {
    Contact c{.displayName = name, .organization = org};
    if (!phone.isEmpty()) c.phones << ContactField{QStringLiteral("cell"), phone};
    if (!email.isEmpty()) c.emails << ContactField{QStringLiteral("home"), email};
    return c;
}

// The expected numbers in the tests are positions in this list. Bora at 1 is the one duplicate,
// which leaves 0, 2 and 3 to be ticked.
QList<ContactImportCandidate> ctiCandidates() {
    return {{ctiPerson(QStringLiteral("Ari Kim"), QStringLiteral("+82 10-1234-5678"), {}, QStringLiteral("Tavir Centre")), false},
            {ctiPerson(QStringLiteral("Bora"), {}, QStringLiteral("bora@example.org")), true},
            {ctiPerson(QStringLiteral("Cho"), QStringLiteral("02 555 0199")), false},
            {ctiPerson(QStringLiteral("Dae"), {}, QStringLiteral("dae@example.org")), false}};
}

// A window with one page inside, with the snack bar host installed on the root before it is shown.
// The root is a plain member, so leaving the scope destroys the page and whatever else was
// parented to it.
struct PickerWindow {
    QWidget root;
    QWidget* page = nullptr;
    explicit PickerWindow(int width) {
        root.resize(width, 820);
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new QWidget(&root);
        layout->addWidget(page);
        SnackBarHost::install(&root);
        root.show();
    }
};

// Null after 15 seconds without a picker, with a failure recorded. Callers assert on the pointer
// before they go on.
ContactImportPicker* openPicker(QWidget& root) {
    ContactImportPicker* picker = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (picker = root.findChild<ContactImportPicker*>()) != nullptr; }, 15000));
    return picker;
}

TEST(ContactPickerModel, SearchMatchesNamesOrganisationsAddressesAndPhoneDigits) {
    const QList<ContactImportCandidate> cands = ctiCandidates();
    ContactCandidateModel model(cands);
    struct Case {
        const char* query;
        QList<int> visible;
    } cases[] = {
        {"", {0, 1, 2, 3}},      {"ari", {0}},         {"centre", {0}},     {"5678", {0}},
        {"1234-5678", {0}},      {"010-1234", {}},     {"example", {1, 3}}, {"b", {1}},
        {"0199", {2}},           {"zzz", {}},
    };
    // Phone numbers are searched by digits. "1234-5678" becomes 12345678 and is found in
    // 821012345678, while "010-1234" becomes 0101234 and is not, because the stored number has the
    // country code in place of the leading zero.
    for (const Case& c : cases) {
        model.setQuery(QString::fromLatin1(c.query));
        EXPECT_EQ(model.visible(), c.visible) << c.query;
    }
    model.setQuery(QStringLiteral("dae"));
    EXPECT_EQ(model.picked(), (QSet<int>{0, 2, 3})) << "every non-duplicate is ticked at first";
    // The search leaves just position 3 visible and it is ticked, so the first toggle clears it
    // and the second sets it again. Positions 0 and 2 are out of sight and keep their ticks.
    model.toggleAllSelectable();
    EXPECT_EQ(model.picked(), (QSet<int>{0, 2})) << "only the visible rows change";
    model.toggleAllSelectable();
    EXPECT_EQ(model.picked(), (QSet<int>{0, 2, 3}));
    model.toggle(1);
    EXPECT_FALSE(model.picked().contains(1)) << "a duplicate is never ticked";
}

TEST_F(ContactPicker, ThePickerAnswersTheTickedPositionsOrNothing) {
    struct Case {
        int width;
        bool fullScreen;
    } cases[] = {{719, true}, {720, false}};
    // The two widths sit on either side of the switch: 719 fills the overlay, and 720 gets a fixed
    // panel of 560 by 680.
    for (const Case& c : cases) {
        PickerWindow w(c.width);
        // The outer optional says whether the picker has answered, the inner one whether the user
        // imported or closed. A single optional could not tell "still open" from "closed".
        std::optional<std::optional<QList<int>>> answer;
        auto run = [&]() -> QCoro::Task<> {
            // The candidates and the title are locals of the coroutine, so they live in its frame
            // and stay valid while the picker is open.
            const QList<ContactImportCandidate> cands = ctiCandidates();
            const QString title = QStringLiteral("Phone");
            auto picking = showContactImportPicker(w.page, cands, title);
            answer = co_await picking;
        };
        // The coroutine runs up to its first suspension here, and the test carries on as the user.
        // The lambda captures by reference, so it and the captured variables must outlive the
        // task.
        auto task = run();
        ContactImportPicker* picker = openPicker(w.root);
        ASSERT_TRUE(picker);
        auto* overlay = w.root.findChild<ContactImportOverlay*>();
        ASSERT_TRUE(overlay);
        const QRect panel = overlay->panelGeometry();
        if (c.fullScreen) EXPECT_EQ(panel, overlay->rect()) << c.width;
        else EXPECT_EQ(panel.size(), QSize(560, 680)) << c.width;

        auto* summary = picker->findChild<QLabel*>(QStringLiteral("cti-summary"));
        EXPECT_EQ(summary->text(), L10nService::instance().t(QStringLiteral("cti_summary"), {{"n", 4}, {"dup", 1}, {"sel", 3}}));
        auto* search = picker->findChild<QLineEdit*>(QStringLiteral("cti-search"));
        QTest::keyClicks(search, QStringLiteral("dae"));
        auto* all = picker->findChild<QCheckBox*>(QStringLiteral("cti-all"));
        ASSERT_TRUE(all->isChecked());
        // The box is checked because the one visible row, Dae, is ticked. The click takes the
        // selection from 3 to 2, and clearing the search afterwards must not bring Dae back.
        all->click();
        search->clear();
        auto* import = picker->findChild<QPushButton*>(QStringLiteral("cti-import"));
        EXPECT_EQ(import->text(), L10nService::instance().t(QStringLiteral("cti_importN"), {{"n", 2}}));
        QDir().mkpath(screenshotFolder());
        w.root.grab().save(screenshotFolder() + QStringLiteral("/contact_import_picker_%1_en.png").arg(c.width));
        import->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 15000));
        ASSERT_TRUE(answer->has_value());
        EXPECT_EQ(**answer, (QList<int>{0, 2})) << "in list order, without the unticked";
        // Carries out the pending deleteLater calls now, before the window goes out of scope and
        // the next width opens a new picker.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ContactPicker, AllDuplicatesLeaveNothingToTickAndClosingAnswersNothing) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    PickerWindow w(420);
    QList<ContactImportCandidate> dups = ctiCandidates();
    // With each candidate a duplicate there is nothing to select, so both the select-all box and
    // the import button have to be disabled.
    for (ContactImportCandidate& c : dups) c.duplicate = true;
    std::optional<std::optional<QList<int>>> answer;
    auto run = [&]() -> QCoro::Task<> {
        const QString title = QStringLiteral("연락처 팩");
        auto picking = showContactImportPicker(w.page, dups, title);
        answer = co_await picking;
    };
    auto task = run();
    ContactImportPicker* picker = openPicker(w.root);
    ASSERT_TRUE(picker);
    EXPECT_FALSE(picker->findChild<QCheckBox*>(QStringLiteral("cti-all"))->isEnabled());
    EXPECT_FALSE(picker->findChild<QPushButton*>(QStringLiteral("cti-import"))->isEnabled());
    QDir().mkpath(screenshotFolder());
    w.root.grab().save(screenshotFolder() + QStringLiteral("/contact_import_picker_duplicates_ko.png"));
    picker->findChild<QLineEdit*>(QStringLiteral("cti-search"))->setText(QStringLiteral("없는 이름"));
    // isVisibleTo asks whether the label would show within the picker, whatever the state of the
    // windows above it.
    EXPECT_TRUE(picker->findChild<QLabel*>(QStringLiteral("cti-none"))->isVisibleTo(picker));
    w.root.grab().save(screenshotFolder() + QStringLiteral("/contact_import_picker_none_ko.png"));
    picker->findChild<QToolButton*>(QStringLiteral("cti-close"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 15000));
    // The outer optional is set and the inner one is empty, so the picker did answer, with nothing
    // chosen.
    EXPECT_FALSE(answer->has_value());
    // The language service is one shared instance, so the change would otherwise carry over into
    // later tests.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

TEST_F(ContactPicker, ALargeListIsSearchedOnAWorkerAndTheNewestSearchShows) {
    PickerWindow w(900);
    // Past the size from which a search leaves the screen's thread; every tenth a duplicate.
    QList<ContactImportCandidate> cands;
    // The names carry the position, so "Person 20009" sits at 20009. The matches expected below
    // therefore need n to be greater than 20009.
    const int n = ContactImportPicker::kSearchOnWorkerFrom + 500;
    for (int i = 0; i < n; ++i)
        cands.append({ctiPerson(QStringLiteral("Person %1").arg(i), {}, QStringLiteral("p%1@example.org").arg(i)), i % 10 == 0});
    std::optional<std::optional<QList<int>>> answer;
    auto run = [&]() -> QCoro::Task<> {
        auto picking = showContactImportPicker(w.page, cands, QStringLiteral("Phone"));
        answer = co_await picking;
    };
    auto task = run();
    ContactImportPicker* picker = openPicker(w.root);
    ASSERT_TRUE(picker);
    ContactCandidateModel* model = picker->model();
    // Positions 0, 10, 20 and so on are duplicates. Taking away n / 10 is exact as long as n
    // divides by ten.
    EXPECT_EQ(model->pickedCount(), n - n / 10);
    auto* search = picker->findChild<QLineEdit*>(QStringLiteral("cti-search"));
    // Two searches typed one after the other: the first answer may come last, only the second shows.
    search->setText(QStringLiteral("Person 1"));
    search->setText(QStringLiteral("person 2000"));
    EXPECT_EQ(model->visible().size(), n) << "the search runs on a worker; the list stays until it answers";
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->visible().size() < n; }, 15000));
    // Waiting for the pool lets the older search finish too, and processing events then delivers
    // any late result. Only after both steps does the comparison show that a stale answer was
    // ignored.
    QThreadPool::globalInstance()->waitForDone(15000);
    QCoreApplication::processEvents();
    // "Person 2000" and "Person 20000" to "Person 20009".
    QList<int> expected{2000};
    for (int i = 20000; i <= 20009; ++i) expected << i;
    EXPECT_EQ(model->visible(), expected);
    auto* all = picker->findChild<QCheckBox*>(QStringLiteral("cti-all"));
    ASSERT_TRUE(all->isChecked());
    all->click();
    // Eleven rows are shown, and 2000 and 20000 are duplicates that had no tick, so unticking the
    // shown rows removes 9.
    EXPECT_EQ(model->pickedCount(), n - n / 10 - 9) << "the shown non-duplicates only";
    model->toggle(2000);
    EXPECT_FALSE(model->isPicked(2000)) << "a duplicate is never ticked";
    // Ticks one of the nine again, so 8 are missing from the answer, 20002 among them.
    model->toggle(20001);
    auto* import = picker->findChild<QPushButton*>(QStringLiteral("cti-import"));
    import->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 15000));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->size(), n - n / 10 - 8);
    EXPECT_TRUE((*answer)->contains(20001));
    EXPECT_FALSE((*answer)->contains(20002));
    EXPECT_TRUE(std::is_sorted((*answer)->begin(), (*answer)->end()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace zelvora::test
