#include "mail/mail_page/mail_page_fixture.h"

#include "services/mail/email_service.h"
#include "support/qstring_print.h"
#include "ui/common/feedback/timed_snack_bar.h"

namespace zelvora::test {
namespace {

class MailPageSentCopyNotice : public MailPageFixture {};

// The engine says a sent mail's copy is missing from Sent: the screen tells the user, in the
// language of the screen.
TEST_F(MailPageSentCopyNotice, AMissingSentCopyIsSaidOnTheScreen) {
    addAccount(QStringLiteral("a1"), QStringLiteral("a1@x.test"));
    MailPage& page = open();
    ASSERT_TRUE(settled());
    for (const char* language : {"en", "ko"}) {
        SCOPED_TRACE(language);
        L10nService::instance().setLocaleByCode(QString::fromLatin1(language));
        const QString expected = L10nService::instance().tr(QStringLiteral("mailSentCopyFailed"));
        ASSERT_FALSE(expected.isEmpty());
        ASSERT_NE(expected, QStringLiteral("mailSentCopyFailed"));
        emailService().sentCopyFailed().tell(QStringLiteral("a1"), QStringLiteral("CREATE \"Sent\" failed: NO"));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (const TimedSnackBar* bar : page.window()->findChildren<TimedSnackBar*>())
                    if (bar->isVisible() && bar->message() == expected) return true;
                return false;
            },
            10000));
    }
}

} // namespace
} // namespace zelvora::test
