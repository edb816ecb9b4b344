// The local drafts reach the server's Drafts box through a port their repository declares; the
// mail engine, a layer above it, is that port. Installed when the application library loads, like
// the workspace participants, so a test that drives the repository meets the real engine too.

#include "repositories/mail_draft_repository.h"
#include "services/mail/email_service.h"

namespace zelvora {

namespace {

class EngineDraftServer final : public MailDraftServerPort {
  public:
    QCoro::Task<MailServerDrafts> list(EmailAccount account) const override {
        QCoro::Task<MailServerDraftList> listing = _imap.list(std::move(account));
        const MailServerDraftList found = co_await std::move(listing);
        co_return MailServerDrafts{found.items, found.mailboxPath};
    }
    QCoro::Task<MailDraftServerCopy> append(EmailAccount account, MailLocalDraft draft,
                                            std::optional<QString> replaceMailbox,
                                            std::optional<qint64> replaceUid) const override {
        MailDraft outgoing;
        outgoing.to = draft.toList();
        outgoing.cc = draft.ccList();
        outgoing.subject = draft.subject;
        outgoing.body = draft.body;
        outgoing.attachments = draft.attachments;
        QCoro::Task<MailDraftAppendResult> appending =
            _imap.append(std::move(account), std::move(outgoing), std::move(replaceMailbox), replaceUid);
        const MailDraftAppendResult written = co_await std::move(appending);
        co_return MailDraftServerCopy{written.mailboxPath, written.uid};
    }
    QCoro::Task<> remove(EmailAccount account, QString mailbox, qint64 uid) const override {
        QCoro::Task<> removing = _imap.remove(std::move(account), std::move(mailbox), uid);
        co_await std::move(removing);
    }

  private:
    // Its operations are not const. The repository holds this port as long as the process lives,
    // so a push it gave up on at its time limit still finds it.
    mutable ImapMailDraftServer _imap;
};

[[maybe_unused]] const bool mailDraftServerInstalled =
    (MailDraftRepository::setDefaultServer([] { return std::make_shared<const EngineDraftServer>(); }), true);

} // namespace

} // namespace zelvora
