#pragma once

#include "models/agenda_doc.h"
#include "services/shell/lock_gated_hook.h"
#include "services/reading/src_focus.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace zelvora {

// The four callbacks the agenda list and editor use to reach the home screen.
struct AgendaShellHooks {
    LockGatedHook<void(const QString& query)> search;
    LockGatedHook<void()> scripture;
    LockGatedHook<void()> home;
    LockGatedHook<void()> gemPanel;
};

// The hooks through which other screens reach the home page without holding it. Each is empty
// until the home page installs it and is never removed; a caller that finds one empty skips its
// action. While the application is locked the opening hooks do nothing; the documents folder
// still answers, as it opens nothing.
struct ShellHooks {
    LockGatedHook<QCoro::Task<>(const QString& bookCode, qint64 paraId, const QString& paraNumber)>
        shellOpenParaHook;
    // Taken and cleared by the next open at a paragraph, whatever its outcome.
    std::optional<SrcFocus> pendingSrcFocus;
    LockGatedHook<QCoro::Task<>(qint64 bookId)> shellOpenBookHook;
    LockGatedHook<QCoro::Task<>(qint64 bookId, const QString& paraNumber)> shellOpenBookParaHook;
    std::optional<QString> pendingReturnPlaceId;
    std::optional<AgendaShellHooks> agendaShellHooks;
    // Opens the writing editor on a document, as a side panel when `panel` and the window is wide
    // enough (callers pass false for the page); completes when the editor is closed.
    LockGatedHook<QCoro::Task<>(const AgendaDoc& doc, bool panel)> openReflectWritingHook;
    LockGatedHook<QCoro::Task<>(std::optional<QString> id, std::optional<QString> query)>
        chronologyFocusHook;
    std::function<std::optional<QString>()> docsDirHook;
};

ShellHooks& shellHooks();

} // namespace zelvora
