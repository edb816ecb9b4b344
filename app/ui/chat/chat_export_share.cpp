/*
 * Turns an export failure into display text, and shares chat bytes by writing them to a file first
 * and passing its path on.
 */
#include "ui/chat/chat_export_share.h"

#include "services/chat/ai_message_export_service.h"
#include "ui/shell/share_files.h"
#include "util/state_error.h"

namespace zelvora {

QString exportErrorText(const std::exception& e) {
    if (const auto* s = dynamic_cast<const StateError*>(&e)) return s->message();
    return QString::fromUtf8(e.what());
}

QCoro::Task<> shareChatExport(QByteArray bytes, QString fileName, QString subject, QWidget* context) {
    // The coroutine resumes with the path only after the write finishes; a write that throws ends
    // it before sharing starts.
    auto write = aiMessageExportService().writeTempFile(bytes, fileName);
    const QString path = co_await std::move(write);
    ShareOptions options;
    options.context = context;
    options.origin = wqmDefaultShareOrigin();
    options.subject = subject;
    auto share = shareFilesSafe({path}, options);
    co_await std::move(share);
}

} // namespace zelvora
