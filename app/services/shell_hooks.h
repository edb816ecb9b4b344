#pragma once

#include "services/src_focus.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace zelvora {

// The four callbacks the agenda list and editor use to reach the home screen.
struct AgendaShellHooks {
    std::function<void(const QString& query)> search;
    std::function<void()> scripture;
    std::function<void()> home;
    std::function<void()> gemPanel;
};

// The hooks through which other screens reach the home page without holding it. Each is empty
// until the home page installs it and is never removed; a caller that finds one empty skips its
// action.
struct ShellHooks {
    std::function<QCoro::Task<>(const QString& bookCode, qint64 paraId, const QString& paraNumber)>
        shellOpenParaHook;
    // Taken and cleared by the next open at a paragraph, whatever its outcome.
    std::optional<SrcFocus> pendingSrcFocus;
    std::function<QCoro::Task<>(qint64 bookId)> shellOpenBookHook;
    std::function<QCoro::Task<>(qint64 bookId, const QString& paraNumber)> shellOpenBookParaHook;
    std::optional<QString> pendingReturnPlaceId;
    std::optional<AgendaShellHooks> agendaShellHooks;
    std::function<QCoro::Task<>(std::optional<QString> id, std::optional<QString> query)>
        chronologyFocusHook;
    std::function<std::optional<QString>()> docsDirHook;
};

ShellHooks& shellHooks();

} // namespace zelvora
