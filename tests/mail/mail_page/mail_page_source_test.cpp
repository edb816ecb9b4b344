#include "mail/mail_servers.h"
#include "services/mail/email_service.h"
#include "support/await_task.h"
#include "ui/mail/mail_page_source.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The engine's source begins a shown list's save and its body prefetches on the event loop's next
// pass, after the frame that shows the list, never in the caller's turn; the engine counts each as
// its background work from the call on, so whatever waits for the engine to settle waits for them.
TEST(MailPageSourceEngine, SavesAndPrefetchesBeginOnTheNextPassAndCountAsBackgroundWorkAtOnce) {
    emailService().clearCachesForTests();
    const QString key = QStringLiteral("page-source-test|INBOX");
    MailHeaderItem row;
    row.s = QStringLiteral("the shown list");
    row.uid = 1;
    row.seq = 1;
    EmailAccount account;
    account.id = QStringLiteral("page-source-test");
    account.incomingType = QStringLiteral("pop3");
    const int before = emailService().backgroundWork();
    MailPageSource::engine().saveListCache(key, {row});
    MailPageSource::engine().prefetchBodies(account, {row}, std::nullopt, 2);
    EXPECT_EQ(emailService().backgroundWork(), before + 2);
    // Read in the same turn, before any event is handled: neither the memory nor the file has it.
    EXPECT_FALSE(awaitTask(emailService().loadListCache(key)));
    ASSERT_TRUE(mailEngineSettled());
    EXPECT_EQ(emailService().backgroundWork(), before);
    const std::optional<QList<MailHeaderItem>> kept = awaitTask(emailService().loadListCache(key));
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 1);
    EXPECT_EQ(kept->first().s, QStringLiteral("the shown list"));
}

} // namespace
} // namespace zelvora::test
