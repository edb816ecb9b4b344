/*
 * Photographs a reply that opens with a signature block, and the open menu of the signature
 * button, in English and Korean. The window is rebuilt for each language, and the dialog is closed
 * before its window goes.
 */
#include "mail/compose/compose_signatures_fixture.h"

#include "support/qtry.h"

#include <QMenu>
#include <QToolButton>

namespace zelvora::test {
namespace {

class MccShots : public MccComposeFixture {};

TEST_F(MccShots, AReplyWithItsSignatureBlockAndTheTemplateAndSignatureButtons) {
    for (const char* lang : {"en", "ko"}) {
        setLanguage(lang);
        const QString suffix = QStringLiteral("-") + QString::fromLatin1(lang);
        openWindow(1280, 800);
        MailComposeOptions o;
        o.mode = ComposeMode::reply;
        MailHeaderItem h;
        h.fa = QStringLiteral("kim@example.org");
        h.s = QStringLiteral("주간 회의 / Weekly meeting");
        h.d = QDateTime(QDate(2025, 3, 7), QTime(9, 5, 1), Qt::UTC);
        o.source = h;
        o.sourceBody = MailBody{std::nullopt, QStringLiteral("안녕하세요,\n목요일 10시에 뵙겠습니다."), std::nullopt, {}};
        MailComposeDialog* c = opened(o);
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->_isReplyMode());
        // The signature block must stand at the very start, ahead of the quoted source; an ASSERT,
        // as the picture would be of no use without it.
        ASSERT_TRUE(body(c).startsWith(blockAB));
        EXPECT_TRUE(mccShot(window.get(), QStringLiteral("compose-signature") + suffix));
        auto* sig = c->findChild<QToolButton*>(QStringLiteral("msig_button"));
        ASSERT_TRUE(sig);
        sig->menu()->popup(sig->mapToGlobal(QPoint(0, sig->height())));
        QTRY_VERIFY_WITH_TIMEOUT(sig->menu()->isVisible(), 5000);
        EXPECT_TRUE(mccShot(sig->menu(), QStringLiteral("signature-menu") + suffix));
        sig->menu()->hide();
        c->_finish(false);
        ASSERT_TRUE(closedWith(false));
        // Dropping the window and draining events lets pending deletions run before the next round
        // opens a window in the other language.
        window.reset();
        drainEvents();
    }
}

} // namespace
} // namespace zelvora::test
