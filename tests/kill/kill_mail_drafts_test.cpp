#include "support/kill_harness.h"

#include "models/app_database.h"
#include "repositories/mail_draft_repository.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

EmailAccount mailDraftKillAccount() {
    EmailAccount a;
    a.id = QStringLiteral("mail-kill");
    a.incomingType = QStringLiteral("imap");
    return a;
}

// Large enough that a kill can land inside the row's write.
MailLocalDraft mailDraftKillVersion(int i, int version) {
    MailLocalDraft d;
    d.id = QStringLiteral("drf-kill-%1").arg(i);
    d.accountId = QStringLiteral("mail-kill");
    d.to = QStringLiteral("a%1@example.org; b@example.org").arg(i);
    d.subject = QStringLiteral("draft %1 v%2").arg(i).arg(version);
    d.body = QString(512 * 1024, QChar(u'가' + version)) + QString::number(i);
    d.attachments = {QStringLiteral("/files/%1-%2.pdf").arg(i).arg(version)};
    return d;
}

void mailDraftKillExpectWhole(const MailLocalDraft& got, int i) {
    // Either version, never a mixture of the two nor a cut body.
    const int version = got.subject.endsWith(QStringLiteral("v2")) ? 2 : 1;
    const MailLocalDraft want = mailDraftKillVersion(i, version);
    EXPECT_EQ(got.subject, want.subject) << i;
    EXPECT_EQ(got.body, want.body) << i;
    EXPECT_EQ(got.attachments, want.attachments) << i;
    EXPECT_EQ(got.syncState, QStringLiteral("pending")) << i;
}

// Drafts saved one after another, the first saved a second time, without a push: whatever the
// kill hits, each draft there is one whole saved version, and every reported save is there.
TEST(KilledWrite, MailDraftsSavedOnTheDevice) {
    Scenario s;
    s.name = QStringLiteral("mail-drafts");
    s.hookedKills = 10;
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("drafts"));
        auto& repo = MailDraftRepository::instance();
        repo.unload();
        MailLocalDraft marker = mailDraftKillVersion(0, 1);
        marker.id = QStringLiteral("drf-marker");
        awaitTask(repo.save(mailDraftKillAccount(), marker, false), 30000);
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("drafts"));
        auto& repo = MailDraftRepository::instance();
        for (int i = 1; i <= 3; ++i) {
            awaitTask(repo.save(mailDraftKillAccount(), mailDraftKillVersion(i, 1), false), 30000);
            reportStep(QString::number(i));
        }
        awaitTask(repo.save(mailDraftKillAccount(), mailDraftKillVersion(1, 2), false), 30000);
        reportStep(QStringLiteral("1v2"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("drafts"));
        auto& repo = MailDraftRepository::instance();
        const std::optional<MailLocalDraft> marker = repo.byId(QStringLiteral("drf-marker"));
        ASSERT_TRUE(marker.has_value());
        EXPECT_EQ(marker->body, mailDraftKillVersion(0, 1).body);
        for (int i = 1; i <= 3; ++i) {
            const std::optional<MailLocalDraft> got = repo.byId(QStringLiteral("drf-kill-%1").arg(i));
            if (o.reported(QString::number(i))) {
                EXPECT_TRUE(got.has_value()) << i;
            }
            if (got) mailDraftKillExpectWhole(*got, i);
        }
        if (o.reported(QStringLiteral("1v2"))) {
            EXPECT_EQ(repo.byId(QStringLiteral("drf-kill-1"))->subject, mailDraftKillVersion(1, 2).subject);
        }
        int reportedNew = 0;
        for (int i = 1; i <= 3; ++i)
            reportedNew += o.reported(QString::number(i)) ? 1 : 0;
        const int present = repo.countFor(QStringLiteral("mail-kill")) - 1;
        // The reported saves, and at most the one a kill cut off after its commit.
        EXPECT_TRUE(present == reportedNew || present == reportedNew + 1) << present << " " << reportedNew;
        if (o.completed) {
            EXPECT_EQ(present, 3);
            EXPECT_EQ(repo.byId(QStringLiteral("drf-kill-1"))->subject, mailDraftKillVersion(1, 2).subject);
        }
        // A real save after the kill.
        const MailDraftSaveResult again =
            awaitTask(repo.save(mailDraftKillAccount(), mailDraftKillVersion(9, 1), false), 30000);
        EXPECT_EQ(repo.byId(again.draft.id)->body, mailDraftKillVersion(9, 1).body);
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
