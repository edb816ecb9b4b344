#pragma once

#include "models/email_account.h"
#include "models/mail_local_draft.h"

#include <functional>
#include <memory>

namespace zelvora {

// Keeps a compose's draft in the workspace the compose opened in, also once another workspace is
// active: the composes hold a mark of their workspace's database, never the database itself.
class MailDraftKeeper {
  public:
    using Mark = std::weak_ptr<void>;

    // The workspace database active now.
    static Mark currentMark();
    static bool isCurrent(const Mark& mark);
    // Writes the draft on the device into the marked database ("pending" for IMAP, else
    // "local"); false when that database is gone or the write failed (logged as MDRF01).
    static bool keepIn(const Mark& mark, const EmailAccount& account, const MailLocalDraft& draft);
    // Runs `step` at every workspace switch, while the old database is still open.
    static void onSwitch(std::function<void()> step);
};

} // namespace zelvora
