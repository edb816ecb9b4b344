/*
 * Takes pictures of the compose in English and Korean: new, with an error, as reply and forward,
 * with the sender menu open, and in the phone layout. A round changes the accounts and the window
 * size between shots, so the order of its steps decides what a picture shows. Each dialog is
 * finished and waited for before the next one opens.
 */
#include "mail/compose/compose_fixture.h"

#include "support/qtry.h"

#include <QMenu>
#include <QToolButton>

namespace zelvora::test {
namespace {

class ComposeShots : public ComposeFixture {
  protected:
    static MailComposeOptions source(ComposeMode mode) {
        MailComposeOptions o;
        o.mode = mode;
        MailHeaderItem h;
        h.fa = QStringLiteral("kim@example.org");
        h.s = QStringLiteral("주간 회의 / Weekly meeting");
        // A fixed date, so the quote header in the pictures does not change from day to day.
        h.d = QDateTime(QDate(2025, 3, 7), QTime(9, 5, 1), Qt::UTC);
        o.source = h;
        o.sourceBody = MailBody{std::nullopt, QStringLiteral("안녕하세요,\n목요일 10시에 뵙겠습니다.\nSee you on Thursday."), std::nullopt, {}};
        return o;
    }
    QWidget* overlayOf(MailComposeDialog* c) { return ModalOverlay::of(c); }
};

TEST_F(ComposeShots, ModalPhoneMenuAndErrorInBothLanguages) {
    for (const char* lang : {"en", "ko"}) {
        setLanguage(lang);
        const QString suffix = QStringLiteral("-") + QString::fromLatin1(lang);
        // The English round ends with two accounts; seeding one again gives the Korean round the
        // same start.
        seedAccounts(1);
        openWindow(1280, 800);
        MailComposeOptions fresh;
        fresh.initialAttachments = {QStringLiteral("/data/ai-chat.pdf"), QStringLiteral("/data/notes.txt")};
        MailComposeDialog* c = open(fresh);
        ASSERT_TRUE(c);
        EXPECT_TRUE(shot(window.get(), QStringLiteral("modal-new") + suffix));
        // No recipient was given, so _send stops at its error and nothing goes out.
        c->_send();
        ASSERT_TRUE(c->state()._error);
        EXPECT_TRUE(shot(window.get(), QStringLiteral("modal-error") + suffix));
        c->_finish(false);
        ASSERT_TRUE(closedWith(false));

        for (ComposeMode mode : {ComposeMode::reply, ComposeMode::forward}) {
            c = open(source(mode));
            ASSERT_TRUE(c);
            EXPECT_TRUE(shot(window.get(), QStringLiteral("modal-") + composeModeName(mode) + suffix));
            c->_finish(false);
            ASSERT_TRUE(closedWith(false));
        }

        seedAccounts(2);
        c = open(source(ComposeMode::reply));
        ASSERT_TRUE(c);
        auto* picker = c->findChild<QToolButton*>(QStringLiteral("mfrom-picker"));
        ASSERT_TRUE(picker);
        // popup() returns at once, where exec() would block the test until the menu closed.
        picker->menu()->popup(picker->mapToGlobal(QPoint(0, picker->height())));
        QTRY_VERIFY_WITH_TIMEOUT(picker->menu()->isVisible(), 5000);
        EXPECT_TRUE(shot(picker->menu(), QStringLiteral("sender-menu") + suffix));
        EXPECT_TRUE(shot(window.get(), QStringLiteral("modal-two-accounts") + suffix));
        picker->menu()->hide();
        c->_finish(false);
        ASSERT_TRUE(closedWith(false));

        // Narrow enough for the phone layout, which is asserted below so that a desktop picture
        // cannot pass under the phone name.
        openWindow(430, 860);
        c = open(source(ComposeMode::reply));
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->state()._phoneLayout);
        EXPECT_TRUE(shot(window.get(), QStringLiteral("phone-reply") + suffix));
        c->_finish(false);
        ASSERT_TRUE(closedWith(false));
    }
    // The loop ends in Korean, so English is put back.
    setLanguage("en");
}

} // namespace
} // namespace zelvora::test
