#include "support/kill_harness.h"

#include "models/app_database.h"
#include "repositories/mail_draft_repository.h"
#include "support/await_task.h"
#include "ui/mail/compose/mail_compose_dialog.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

EmailAccount composeKillAccount() {
    EmailAccount a;
    a.id = QStringLiteral("compose-kill");
    a.displayName = QStringLiteral("Kill");
    a.emailAddress = QStringLiteral("kill@example.org");
    a.incomingType = QStringLiteral("pop3"); // the draft stays on the device: no server in the way
    return a;
}

// Large enough that a kill can land inside the row's write. In lines: the editor lays out a
// paragraph that replaces one paragraph at once, and one line of 256 Ki characters cost each
// write half a second of text shaping before the autosave began.
QString composeKillBody(int version) {
    const QString line = QString(1023, QChar(u'가' + version)) + QLatin1Char('\n');
    return line.repeated(256) + QStringLiteral("v%1").arg(version);
}

// The user writes, the compose autosaves, writes on and autosaves again; the program dies at any
// point. The next start finds the draft of every reported autosave, whole in one of its versions.
TEST(KilledWrite, ComposeAutosave) {
    Scenario s;
    s.name = QStringLiteral("compose-autosave");
    s.hookedKills = 8;
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("compose"));
        MailDraftRepository::instance().unload();
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("compose"));
        MailComposeDialog compose(composeKillAccount());
        compose.state()._to->setText(QStringLiteral("Kim <kim@example.org>"));
        for (int version = 1; version <= 2; ++version) {
            compose.state()._subject->setText(QStringLiteral("autosave v%1").arg(version));
            compose.state()._body->setPlainText(composeKillBody(version));
            awaitTask(compose._autoSave(), 30000);
            reportStep(QStringLiteral("v%1").arg(version));
        }
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("compose"));
        auto& repo = MailDraftRepository::instance();
        const QList<MailLocalDraft> drafts = repo.listFor(composeKillAccount().id);
        if (!o.reported(QStringLiteral("v1"))) {
            EXPECT_LE(drafts.size(), 1);
        } else {
            ASSERT_EQ(drafts.size(), 1) << "one draft, saved again under its id";
        }
        for (const MailLocalDraft& d : drafts) {
            const int version = d.subject.endsWith(QStringLiteral("v2")) ? 2 : 1;
            EXPECT_EQ(d.subject, QStringLiteral("autosave v%1").arg(version));
            EXPECT_EQ(d.body, composeKillBody(version)) << "never a cut or mixed body";
            EXPECT_EQ(d.to, QStringLiteral("Kim <kim@example.org>"));
            if (o.reported(QStringLiteral("v2"))) { EXPECT_EQ(version, 2); }
        }
        // A real write after the kill.
        MailLocalDraft next;
        next.id = MailDraftRepository::newId();
        next.accountId = composeKillAccount().id;
        next.subject = QStringLiteral("after");
        awaitTask(repo.save(composeKillAccount(), next, false), 30000);
        EXPECT_TRUE(repo.byId(next.id).has_value());
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
