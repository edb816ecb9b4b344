// Pictures of the drafts list, the inline compose and the narrow layout, in English and Korean,
// for a look by eye. They land in build/test-shots/ms2p/.
#include "mail/mail_page/mail_page_panes_fixture.h"

#include "support/animations_settled.h"
#include "support/qtry.h"

#include <QDir>
#include <QLineEdit>

namespace zelvora::test {
namespace {

class MailMs2pShots : public Ms2pFixture, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        Ms2pFixture::SetUp();
        L10nService::instance().setLocaleByCode(QString::fromLatin1(GetParam()));
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots/ms2p");
        QDir().mkpath(dir);
    }
    void TearDown() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        Ms2pFixture::TearDown();
    }
    void shot(const QString& name) {
        EXPECT_TRUE(waitAnimationsSettled(page.get()));
        QCoreApplication::processEvents();
        const QString path = dir + u'/' + name + u'-' + QString::fromLatin1(GetParam()) + QStringLiteral(".png");
        EXPECT_TRUE(page->grab().save(path)) << path.toStdString();
    }
    EmailAccount withMail() {
        const EmailAccount a = addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
        src.mailboxes[a.id] = MailAccountBoxes{};
        QList<MailHeaderItem> rows;
        for (int i = 0; i < 8; ++i)
            rows << ms1Header(100 + i, QStringLiteral("Study notes %1 — 은혜의 말씀").arg(i), QStringLiteral("Ann Lee"),
                              ms1Day(10 + i, 8 + i), i % 2 == 0);
        src.inbox[a.id].rows = rows;
        MailBody body;
        body.plain = QStringLiteral("Grace and peace.\n\nThe notes of Sunday's study are below; the Korean text follows.\n\n"
                                    "은혜와 평강이 함께하기를 빕니다.");
        for (int i = 0; i < 8; ++i) src.bodies[100 + i] = body;
        return a;
    }
    QString dir;
};

TEST_P(MailMs2pShots, DraftsListWithBothBadges) {
    const EmailAccount a = withMail();
    saveDraft(a, QString(), QStringLiteral("Order of service"));
    saveDraft(a, QStringLiteral("Kim Boram <boram@example.org>"), QStringLiteral("번역 초안 — 3장"));
    src.serverDrafts = {{serverDraft(41, QStringLiteral("lee@example.org"), QStringLiteral("Minutes of the board"), ms1Day(2, 14))},
                        QStringLiteral("Drafts")};
    MailPage& p = openPage(1200, 640);
    ASSERT_TRUE(pageSettled());
    p.folderTree()->_openAccountFolder(a, MailboxRole::drafts);
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._drafts.size(), 3, 5000);
    shot(QStringLiteral("drafts-list"));
    // The same list alone in the narrow column.
    p.resize(420, 640);
    shot(QStringLiteral("narrow-drafts-list"));
}

TEST_P(MailMs2pShots, InlineCompose) {
    withMail();
    MailPage& p = openPage(1280, 720);
    ASSERT_TRUE(pageSettled());
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._messages.size(), 8, 5000);
    p._onMessageTap(1, p.state()._messages[1], p.state()._messages, {});
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._currentBody.has_value(), 5000);
    awaitTask(p._openReply());
    QTRY_VERIFY_WITH_TIMEOUT(p.inlineCompose() != nullptr, 5000);
    shot(QStringLiteral("inline-compose"));
}

TEST_P(MailMs2pShots, NarrowListDrawerAndReading) {
    withMail();
    MailPage& p = openPage(420, 760);
    ASSERT_TRUE(pageSettled());
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._messages.size(), 8, 5000);
    shot(QStringLiteral("narrow-list"));
    p._openFolderDrawer();
    shot(QStringLiteral("narrow-folder-drawer"));
    p._narrowBack();
    p._onMessageTap(2, p.state()._messages[2], p.state()._messages, {});
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._currentBody.has_value(), 5000);
    shot(QStringLiteral("narrow-reading"));
    p._openListDrawer();
    shot(QStringLiteral("narrow-list-drawer"));
}

INSTANTIATE_TEST_SUITE_P(Languages, MailMs2pShots, ::testing::Values("en", "ko"));

} // namespace
} // namespace zelvora::test
