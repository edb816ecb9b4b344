// Pictures of the mail screen's states, in English and Korean, for a look by eye. They land in
// build/test-shots/mail-page/.
#include "mail/mail_page/mail_page_fixture.h"

#include "support/qtry.h"

#include <QDir>
#include <QKeyEvent>

namespace zelvora::test {
namespace {

class MailPageShots : public MailPageFixture, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        MailPageFixture::SetUp();
        L10nService::instance().setLocaleByCode(QString::fromLatin1(GetParam()));
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots/mail-page");
        QDir().mkpath(dir);
    }
    void TearDown() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        MailPageFixture::TearDown();
    }
    void shot(const QString& name) {
        QCoreApplication::processEvents();
        const QString path = dir + u'/' + name + u'-' + QString::fromLatin1(GetParam()) + QStringLiteral(".png");
        EXPECT_TRUE(page->grab().save(path)) << path.toStdString();
    }
    void threeAccounts() {
        addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
        addAccount(QStringLiteral("a2"), QStringLiteral("bob@example.org"));
        addAccount(QStringLiteral("a3"), QStringLiteral("cy@example.org"), QStringLiteral("pop3"));
        QList<MailHeaderItem> a1, a2, a3;
        for (int i = 0; i < 6; ++i) {
            MailHeaderItem h = ms1Header(100 + i, QStringLiteral("Study notes %1 — 은혜의 말씀").arg(i), QStringLiteral("Ann Lee"),
                                         ms1Day(10 + i, 8 + i), i % 2 == 0);
            h.fl = i % 3 == 0 ? i : -1;
            h.att = i == 1;
            a1 << h;
            MailHeaderItem b = ms1Header(200 + i, QStringLiteral("Translation draft %1").arg(i), QStringLiteral("김보람"),
                                         ms1Day(10 + i, 12), i > 2);
            a2 << b;
        }
        MailHeaderItem pop = ms1Header(0, QStringLiteral("Meeting on Sunday"), QStringLiteral("Cy Park"), ms1Day(18));
        pop.uid.reset();
        pop.seq = 1;
        a3 << pop;
        source.inbox[QStringLiteral("a1")].rows = a1;
        source.inbox[QStringLiteral("a2")].rows = a2;
        source.inbox[QStringLiteral("a3")].rows = a3;
    }
    QString dir;
};

TEST_P(MailPageShots, EmptyState) {
    open(1200, 700);
    QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QWidget*>(QStringLiteral("mail-empty-accounts"))->isVisible(), 5000);
    shot(QStringLiteral("empty-state"));
}

TEST_P(MailPageShots, UnifiedInboxSelectionAndHtmlMessage) {
    threeAccounts();
    source.bodies[101] = MailBody{std::nullopt, std::nullopt,
                                  QStringLiteral("<h2>Study notes</h2><p>Dear friends,&nbsp;the <b>reading</b> for this week:</p>"
                                                 "<ul><li>Chapter one</li><li>Chapter two</li></ul>"
                                                 "<table border=1><tr><td>Day</td><td>Passage</td></tr><tr><td>Mon</td><td>1:1-10</td></tr></table>"
                                                 "<p><a href=\"https://example.org/notes\">The notes</a> <img src=\"http://127.0.0.1:9/t.png\"></p>"),
                                  {{QStringLiteral("notes.pdf"), QStringLiteral("application/pdf"), 52340}}};
    open(1280, 720);
    ASSERT_TRUE(settled());
    shot(QStringLiteral("unified-inbox"));
    const QList<MailHeaderRef> rows = page->listView()->mailModel()->rows();
    page->_onMessageTap(2, rows[2], rows, Qt::NoModifier);
    page->_onMessageTap(4, rows[4], rows, Qt::ShiftModifier);
    const qsizetype html = std::find_if(rows.begin(), rows.end(), [](const MailHeaderRef& h) { return h->uid == 101; }) - rows.begin();
    page->_onMessageTap(int(html), rows[html], rows, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(page->bodyView() != nullptr, 5000);
    shot(QStringLiteral("selection-html-message"));
    page->bodyView()->_toggle();
    shot(QStringLiteral("plain-text-message"));
}

TEST_P(MailPageShots, WarningStripAndErrorView) {
    threeAccounts();
    source.inbox[QStringLiteral("a2")].error = QStringLiteral("LOGIN failed: [AUTHENTICATIONFAILED] Authentication failed.");
    open(1200, 700);
    ASSERT_TRUE(settled());
    shot(QStringLiteral("warning-strip"));
    for (const char* id : {"a1", "a2", "a3"}) source.inbox[QString::fromLatin1(id)].error = QStringLiteral("connection refused");
    auto task = page->_refreshCurrentList();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(page->state()._listError);
    shot(QStringLiteral("error-view"));
}

TEST_P(MailPageShots, TheErrorViewInATinyWindow) {
    threeAccounts();
    for (const char* id : {"a1", "a2", "a3"})
        source.inbox[QString::fromLatin1(id)].error =
            QStringLiteral("LOGIN failed: [AUTHENTICATIONFAILED] Authentication failed. See "
                           "https://imap.example-provider-with-a-long-name.org/help/authentication-failed?account=ann&reason=password-or-app-password");
    open(400, 300);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(page->state()._listError);
    shot(QStringLiteral("error-view-400x300"));
}

INSTANTIATE_TEST_SUITE_P(Languages, MailPageShots, ::testing::Values("en", "ko"));

} // namespace
} // namespace zelvora::test
