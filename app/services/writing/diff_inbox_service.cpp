/*
 * Trims each text, drops blank ones, and appends the rest before raising the counters and
 * signalling, so a listener to either signal already finds the text in its list.
 */
#include "services/writing/diff_inbox_service.h"

#include "util/js_text.h"

namespace zelvora {

DiffInboxService& DiffInboxService::instance() {
    static auto* inbox = new DiffInboxService();
    return *inbox;
}

void DiffInboxService::_add(QStringList& list, const QString& text) {
    const QString trimmed = jsTrimmed(text);
    if (trimmed.isEmpty()) return;
    list.append(trimmed);
    ++_revision;
    emit revisionChanged(_revision);
    ++_openRequests;
    emit openRequested(_openRequests);
}

} // namespace zelvora
