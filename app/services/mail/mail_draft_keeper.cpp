#include "services/mail/mail_draft_keeper.h"

#include "models/app_database.h"
#include "repositories/mail_draft_repository.h"
#include "services/workspace/workspace_participants.h"
#include "util/debug_log.h"

#include <exception>

namespace zelvora {

MailDraftKeeper::Mark MailDraftKeeper::currentMark() {
    return std::static_pointer_cast<void>(sessionDatabase());
}

bool MailDraftKeeper::isCurrent(const Mark& mark) {
    const std::shared_ptr<void> held = mark.lock();
    return held && held == std::static_pointer_cast<void>(sessionDatabase());
}

bool MailDraftKeeper::keepIn(const Mark& mark, const EmailAccount& account, const MailLocalDraft& draft) {
    const std::shared_ptr<void> held = mark.lock();
    if (!held) return false;
    auto* db = static_cast<AppDatabase*>(held.get());
    try {
        const bool imap = account.incomingType.toLower() == QLatin1String("imap");
        mailDraftRepository()._upsertLocal(db->sql(), draft.copyWith(draft.id, imap ? QStringLiteral("pending") : QStringLiteral("local")));
        return true;
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("MDRF01 save in its workspace failed: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void MailDraftKeeper::onSwitch(std::function<void()> step) {
    // First of the binds: the old database is closed only after every participant has run.
    WorkspaceParticipants::instance().add({QStringLiteral("mail composes"), -100, [step](AppDatabase&) { step(); }});
}

} // namespace zelvora
