/*
 * Drives the share dialogs the way a user would: widgets are found by object name, boxes are
 * ticked by mouse clicks, and the result is read both from the number the task returns and from
 * the share rows left in the database. A test seeds partners, starts a dialog coroutine and keeps
 * its task while the dialog is open, then clicks and only afterwards awaits the task. Awaiting
 * earlier would block, since the click that ends the dialog comes from the test itself. The share
 * mode question and the summary text are checked here too.
 */
#include "sync/xid_screens/xid_screens_fixture.h"

#include "ui/sync/xid_share_dialogs.h"

#include <QCheckBox>
#include <QPushButton>

namespace zelvora::test {
namespace {

class XidShareTest : public XidScreens {
  protected:
    void SetUp() override {
        XidScreens::SetUp();
        screen = show(new QWidget);
    }
    // Gives the partner the state "ok" and one fresh key in both key arguments, which is enough
    // for the dialog to list a box for that id. The "requested" partner with a single key in the
    // first test does not count as ready.
    void ready(const QString& pid) {
        const QString pub = Xid::newKeyPair().pub;
        partner(pid, QStringLiteral("ok"), {}, pub, pub);
    }
    // Hands the id back so that it can go straight into a dialog's item list. The share is later
    // found under "ce:" plus this id, so "e1" becomes "ce:e1".
    QString event(const QString& id, const QString& title) {
        db->sql().exec(QStringLiteral("INSERT INTO community_events (id, date, title, created_at) VALUES (?, '2026-03-01', ?, "
                                      "'2026-01-01')"),
                       {id, title});
        return id;
    }
    // The title fills the code and both language columns, so a book is called the same whichever
    // UI language a test has set.
    qint64 book(const QString& title) {
        return db->sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"), {title, title, title});
    }
    // Null while no such dialog is open, which is what the waits below poll for.
    QWidget* shareDialog() const { return dialog(QStringLiteral("xid-share-dialog")); }
    QCheckBox* box(const QString& pid) const { return in<QCheckBox>(shareDialog(), QStringLiteral("xid-share-") + pid); }
    // Waits for the share dialog, ticks as `ticks` says, and sends.
    void send(const QHash<QString, bool>& ticks) {
        // A failing ASSERT returns from this helper only; the calling test goes on to its next
        // line.
        ASSERT_TRUE(QTest::qWaitFor([this] { return shareDialog() != nullptr; }, 10000));
        // Partners missing from `ticks` keep the state the dialog opened with, so an empty hash
        // sends the starting ticks unchanged.
        for (auto it = ticks.cbegin(); it != ticks.cend(); ++it) {
            QCheckBox* b = box(it.key());
            ASSERT_NE(b, nullptr) << it.key().toStdString();
            // On the box itself: a wide row's middle may lie past its label.
            if (b->isChecked() != it.value()) QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
        }
        click(in(shareDialog(), QStringLiteral("xid-share-ok")));
    }
    // Empty both when no row exists and when the row is the partner's offer to us, so a value here
    // is proof of a share going out.
    std::optional<XidShare> own(const QString& pid, const QString& uid) {
        std::optional<XidShare> s = storedShare(pid, uid);
        if (s && !s->mine) return std::nullopt;
        return s;
    }

    QWidget* screen = nullptr;
};

TEST_F(XidShareTest, WithoutAReadyPartnerBothDialogsTellSoAndTheModeIsFile) {
    partner(QStringLiteral("bo.kim"), QStringLiteral("requested"), {}, Xid::newKeyPair().pub);
    // Nobody presses anything here, so the task has to finish by itself; the file answer comes
    // without a sheet.
    EXPECT_EQ(awaitTask(askShareMode(screen)), QStringLiteral("file"));
    EXPECT_EQ(openDialogs(), 0) << "nothing asked";
    // Wrapped in functions so that each dialog starts in its own turn of the loop, after the
    // notice of the one before has been closed and its task awaited.
    const std::function<QCoro::Task<int>()> dialogs[] = {
        [this] { return showXidFolderShare(screen, QStringLiteral("library-inbox"), QStringLiteral("F")); },
        [this] { return showXidMultiShare(screen, {1}, {{QStringLiteral("f"), QStringLiteral("F")}}); },
    };
    for (const auto& open : dialogs) {
        auto task = open();
        drainEvents();
        QWidget* notice = dialog(QStringLiteral("xid-no-partners"));
        ASSERT_NE(notice, nullptr);
        // The texts are gathered from all labels, so the check does not depend on which label
        // holds the message and which the heading.
        QStringList texts;
        for (QLabel* l : notice->findChildren<QLabel*>())
            texts << l->text();
        EXPECT_TRUE(texts.contains(tr("xid_noPartners")));
        EXPECT_TRUE(texts.contains(tr("xid_shareMenu")));
        click(in(notice, QStringLiteral("xid-no-partners-close")));
        EXPECT_EQ(awaitTask(std::move(task)), 0);
    }
}

TEST_F(XidShareTest, AFolderOfferedToTwoStartsTickedAndUntickingOneStopsIt) {
    ready(QStringLiteral("a.one"));
    ready(QStringLiteral("b.two"));
    ready(QStringLiteral("c.three"));
    const QString psalms = folder(QStringLiteral("시편"));
    // These first offers go through the service and not the dialog, which gives the dialog
    // existing shares to start from. An empty result means the offer went through.
    for (const char* pid : {"a.one", "b.two"})
        ASSERT_EQ(awaitTask(syncService().xidOfferFolder(psalms, QStringLiteral("시편"), QString::fromLatin1(pid)), 30000),
                  std::nullopt);
    // Share rows are looked up by this uid, not by the local folder id.
    const QString uid = *syncService().xidFolderUid(psalms);

    auto task = showXidFolderShare(screen, psalms, QStringLiteral("시편"));
    // Waits here as well as in send(), because the starting ticks must be read before send()
    // changes them.
    ASSERT_TRUE(QTest::qWaitFor([this] { return shareDialog() != nullptr; }, 10000));
    EXPECT_TRUE(box(QStringLiteral("a.one"))->isChecked());
    EXPECT_TRUE(box(QStringLiteral("b.two"))->isChecked());
    EXPECT_FALSE(box(QStringLiteral("c.three"))->isChecked());
    // With no display name the label is just "@" and the id; a named partner gets " · " and the
    // name after it.
    EXPECT_EQ(box(QStringLiteral("a.one"))->text(), QStringLiteral("@a.one"));
    send({{QStringLiteral("b.two"), false}});
    // Both kinds of change count: one renewed offer to a.one and one stop for b.two make 2. The
    // untouched c.three adds nothing.
    EXPECT_EQ(awaitTask(std::move(task), 30000), 2);
    EXPECT_EQ(own(QStringLiteral("a.one"), uid)->ownerState, QStringLiteral("offered"));
    EXPECT_EQ(own(QStringLiteral("a.one"), uid)->sent, 2) << "offered again";
    EXPECT_EQ(own(QStringLiteral("b.two"), uid)->ownerState, QStringLiteral("stopped"));
    // A box that was never ticked leaves no row, whereas unticking b.two keeps its row with the
    // state "stopped".
    EXPECT_FALSE(own(QStringLiteral("c.three"), uid).has_value());
}

// The steps build on each other's rows: e1 is shared alone, then e1 and e2 together, and the last
// two steps rely on e2 still being offered. Reordering them changes the expected ticks and counts.
TEST_F(XidShareTest, OneItemCarriesTheDialogsTitleAndSeveralTheirOwn) {
    ready(QStringLiteral("a.one"));
    const QString feast = event(QStringLiteral("e1"), QStringLiteral("Feast"));
    const QString fast = event(QStringLiteral("e2"), QStringLiteral("Fast"));

    auto single = showXidFolderShare(screen, QString(), QStringLiteral("Named here"), QStringLiteral("ce"), {feast});
    send({{QStringLiteral("a.one"), true}});
    EXPECT_EQ(awaitTask(std::move(single), 20000), 1);
    EXPECT_EQ(own(QStringLiteral("a.one"), QStringLiteral("ce:e1"))->title, QStringLiteral("Named here"));

    // Several items: nobody starts ticked, even a partner who holds one of them.
    auto several = showXidFolderShare(screen, QString(), QStringLiteral("Feast +1"), QStringLiteral("ce"), {feast, fast});
    ASSERT_TRUE(QTest::qWaitFor([this] { return shareDialog() != nullptr; }, 10000));
    EXPECT_FALSE(box(QStringLiteral("a.one"))->isChecked());
    send({{QStringLiteral("a.one"), true}});
    // One partner times two items gives 2. The item e1 had been stored as "Named here" and now
    // takes the title from its own event row.
    EXPECT_EQ(awaitTask(std::move(several), 20000), 2);
    EXPECT_EQ(own(QStringLiteral("a.one"), QStringLiteral("ce:e1"))->title, QStringLiteral("Feast"));
    EXPECT_EQ(own(QStringLiteral("a.one"), QStringLiteral("ce:e2"))->title, QStringLiteral("Fast"));

    // Unticked in a several-item share, nothing is withdrawn.
    auto none = showXidFolderShare(screen, QString(), QStringLiteral("Feast +1"), QStringLiteral("ce"), {feast, fast});
    // The box starts unticked and stays so, yet e2 remains offered: with several items an empty
    // box means "no change", not "stop".
    send({});
    EXPECT_EQ(awaitTask(std::move(none), 20000), 0);
    EXPECT_EQ(own(QStringLiteral("a.one"), QStringLiteral("ce:e2"))->ownerState, QStringLiteral("offered"));

    // One item already offered starts ticked; unticking it withdraws it.
    auto withdraw = showXidFolderShare(screen, QString(), QStringLiteral("Fast"), QStringLiteral("ce"), {fast});
    ASSERT_TRUE(QTest::qWaitFor([this] { return shareDialog() != nullptr; }, 10000));
    EXPECT_TRUE(box(QStringLiteral("a.one"))->isChecked());
    send({{QStringLiteral("a.one"), false}});
    EXPECT_EQ(awaitTask(std::move(withdraw), 20000), 1);
    EXPECT_EQ(own(QStringLiteral("a.one"), QStringLiteral("ce:e2"))->ownerState, QStringLiteral("stopped"));
}

// After a cancelled dialog and two refused offers the share table must still be empty, so a count
// of 0 cannot hide a row written on the way.
TEST_F(XidShareTest, CancellingOrARefusedOfferCountsNothing) {
    ready(QStringLiteral("a.one"));
    auto cancelled = showXidFolderShare(screen, QStringLiteral("f"), QStringLiteral("F"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return shareDialog() != nullptr; }, 10000));
    click(in(shareDialog(), QStringLiteral("xid-share-cancel")));
    EXPECT_EQ(awaitTask(std::move(cancelled)), 0);

    // For these two folder ids the dialog still opens and takes the tick; the refusal shows only
    // afterwards, as a count of 0.
    for (const char* id : {"library-inbox", "library-trash"}) {
        auto refused = showXidFolderShare(screen, QString::fromLatin1(id), QStringLiteral("Inbox"));
        send({{QStringLiteral("a.one"), true}});
        EXPECT_EQ(awaitTask(std::move(refused), 20000), 0) << id;
    }
    EXPECT_TRUE(Xid::shares(*db).isEmpty());

    // a.one is still ready, so the 0 comes from the hidden screen and not from a lack of partners.
    screen->hide();
    EXPECT_EQ(awaitTask(showXidFolderShare(screen, QStringLiteral("f"), QStringLiteral("F"))), 0);
    EXPECT_EQ(openDialogs(), 0) << "a screen no longer shown gets no dialog";
}

TEST_F(XidShareTest, PartnerNamesInTheDialogAreShownAsTheyStand) {
    const QString pub = Xid::newKeyPair().pub;
    // The name holds an ampersand, markup and a right-to-left override character. The override is
    // expected to be gone from the label, while the rest must survive literally.
    partner(QStringLiteral("bo.kim"), QStringLiteral("ok"), QStringLiteral("Bo & <i>Kim</i>\u202E"), pub, pub);
    auto task = showXidFolderShare(screen, QStringLiteral("f"), QStringLiteral("<b>F</b>"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return shareDialog() != nullptr; }, 10000));
    QCheckBox* b = box(QStringLiteral("bo.kim"));
    ASSERT_NE(b, nullptr);
    // Qt reads a single & in a button text as a shortcut mark and draws && as one ampersand, hence
    // the doubling here but not in the accessible name.
    EXPECT_EQ(b->text(), QStringLiteral("@bo.kim · Bo && <i>Kim</i>")) << "the ampersand is no shortcut mark";
    EXPECT_EQ(b->accessibleName(), QStringLiteral("@bo.kim · Bo & <i>Kim</i>"));
    // Qt tool tips switch to rich text when the text looks like markup, so there the name has to
    // be escaped.
    EXPECT_TRUE(b->toolTip().contains(QStringLiteral("&lt;i&gt;Kim&lt;/i&gt;")));
    auto* title = in<QLabel>(shareDialog(), QStringLiteral("xid-share-dialog-title"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    click(in(shareDialog(), QStringLiteral("xid-share-cancel")));
    EXPECT_EQ(awaitTask(std::move(task)), 0);
}

TEST(XidShareSummary, FoldersFirstInTheUserLanguage) {
    L10nService& l10n = L10nService::instance();
    // No fixture runs for this test, so it loads the translations itself.
    l10n.ensureLoaded();
    // A count of zero drops its part together with the separator: 0 folders and 1 book give only
    // the book part.
    struct Case {
        const char* lang;
        qsizetype folders, books;
        const char* text;
    } cases[] = {
        {"ko", 2, 3, "폴더 2개 · 책 3권"},
        {"ko", 0, 1, "책 1권"},
        {"en", 2, 3, "2 folder(s) · 3 book(s)"},
        {"en", 1, 0, "1 folder(s)"},
    };
    for (const Case& c : cases) {
        l10n.setLocaleByCode(QString::fromLatin1(c.lang));
        EXPECT_EQ(xidShareSummary(c.folders, c.books), QString::fromUtf8(c.text)) << c.lang;
    }
    // The locale sits in a singleton and would outlast this test.
    l10n.setLocaleByCode(QStringLiteral("en"));
}

TEST_F(XidShareTest, MultiShareOffersEveryFolderAndBookToEachTickedPartner) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    ready(QStringLiteral("a.one"));
    ready(QStringLiteral("b.two"));
    ready(QStringLiteral("c.three"));
    const QList<std::pair<QString, QString>> folders{{folder(QStringLiteral("하나")), QStringLiteral("하나")},
                                                     {folder(QStringLiteral("둘")), QStringLiteral("둘")}};
    const QList<qint64> books{book(QStringLiteral("Alpha")), book(QStringLiteral("Beta")), book(QStringLiteral("Gamma"))};
    auto task = showXidMultiShare(screen, books, folders);
    ASSERT_TRUE(QTest::qWaitFor([this] { return shareDialog() != nullptr; }, 10000));
    EXPECT_EQ(in<QLabel>(shareDialog(), QStringLiteral("xid-share-dialog-title"))->text(),
              t("xid_shareTitle", "name", QStringLiteral("폴더 2개 · 책 3권")));
    for (const char* pid : {"a.one", "b.two", "c.three"})
        EXPECT_FALSE(box(QString::fromLatin1(pid))->isChecked()) << pid;
    send({{QStringLiteral("a.one"), true}, {QStringLiteral("c.three"), true}});
    // Two ticked partners times five things (2 folders and 3 books) make 10 offers.
    EXPECT_EQ(awaitTask(std::move(task), 120000), 10);
    for (const char* pid : {"a.one", "c.three"}) {
        // Counts only our own shares still on offer, and must reach 5 for each ticked partner; a
        // total of 10 alone would not show an uneven split.
        int mine = 0;
        for (const XidShare& s : Xid::shares(*db, QString::fromLatin1(pid)))
            mine += s.mine && s.ownerState == u"offered" ? 1 : 0;
        EXPECT_EQ(mine, 5) << pid;
    }
    EXPECT_TRUE(Xid::shares(*db, QStringLiteral("b.two")).isEmpty());
    // The uid of a book is asked from the service by kind and row id, where the event tests could
    // spell it out.
    const std::optional<QString> alpha = syncService().xidItemUid(QStringLiteral("book"), QString::number(books.first()));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(own(QStringLiteral("a.one"), *alpha)->title, QStringLiteral("Alpha"));
}

// A ready partner is needed for the sheet to appear at all. Dismissing it gives no value, which a
// caller can tell apart from the "file" that comes back unasked when no partner is ready.
TEST_F(XidShareTest, TheShareModeSheetAnswersFileXidOrNothing) {
    ready(QStringLiteral("a.one"));
    struct Case {
        const char* press; // none: dismissed
        std::optional<QString> answer;
    } cases[] = {
        {"share-mode-file", QStringLiteral("file")},
        {"share-mode-xid", QStringLiteral("xid")},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        auto asking = askShareMode(screen);
        ASSERT_TRUE(QTest::qWaitFor([this] { return dialog(QStringLiteral("share-mode-sheet")) != nullptr; }, 10000));
        QWidget* sheet = dialog(QStringLiteral("share-mode-sheet"));
        if (c.press)
            click(in(sheet, QString::fromLatin1(c.press)));
        else
            QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_EQ(awaitTask(std::move(asking)), c.answer) << (c.press ? c.press : "dismissed");
    }
}

} // namespace
} // namespace zelvora::test
