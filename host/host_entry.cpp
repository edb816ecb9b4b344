#include "host_entry.h"

#include "application_attributes.h"
#include "command_line.h"
#include "engine_project.h"
#include "view_host_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>

#include <io.h>
#include <iostream>
#include <objbase.h>
#endif

namespace zelvora::host {

namespace {

const QString kTitle = QStringLiteral("Zelvora");
const QPoint kOrigin(10, 10);
const QSize kSize(1280, 860);

#ifdef Q_OS_WIN
// A program started from a console writes into it; one started under a debugger gets its own.
bool attachOrCreateConsole() {
    if (!::AllocConsole()) return false;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    return true;
}
#endif

// What a Windows build keeps in its version block and icon resource: the names the standard
// folders follow, the version, and the icon the desktop file names.
void setApplicationIdentity(const EngineProject& project) {
    QCoreApplication::setOrganizationName(QStringLiteral("com.Vantrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Zelvora"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.3+95"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Zelvora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zelvora"));
    const QString iconFile = project.assetsFolder + QStringLiteral("/icons/zelvora.svg");
    QIcon icon = QIcon::fromTheme(QStringLiteral("zelvora"));
    if (icon.isNull() && QFileInfo::exists(iconFile)) icon = QIcon(iconFile);
    if (!icon.isNull()) QGuiApplication::setWindowIcon(icon);
}

} // namespace

int runHostWindow(const EngineProject& project) {
    // Only the window's own quit-on-close ends the loop.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    {
        ViewHostWindow window(project);
        if (!window.create(kTitle, kOrigin, kSize)) {
            std::fprintf(stderr, "[HOST] start: failed=%s\n", qPrintable(window.lastError()));
            return 1;
        }
        window.setQuitOnClose(true);
        QCoreApplication::exec();
    }
    // Screens that went with the window resume their waiters and delete their pages on later
    // turns of the loop: give them those turns, so no flow is left suspended at exit.
    for (int turn = 0; turn < 8; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return 0;
}

int runHost(int argc, char** argv) {
#ifdef Q_OS_WIN
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) attachOrCreateConsole();
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
#endif
    // On Linux the program inherits its parent's terminal, so the application's output already
    // reaches the console it was started from.
    setAttributesBeforeApplication();
    QApplication app(argc, argv);
#ifdef Q_OS_WIN
    QList<QByteArray> arguments = commandLineArgumentsUtf8();
#else
    // Qt has taken its own options (-platform, …) out of argv by now.
    QList<QByteArray> arguments = commandLineArgumentsUtf8(argc, argv);
#endif
    const EngineProject project =
        EngineProject::forProgramFolder(QCoreApplication::applicationDirPath(), std::move(arguments));
    setApplicationIdentity(project);
    const int code = runHostWindow(project);
#ifdef Q_OS_WIN
    if (code == 0) ::CoUninitialize();
#endif
    return code;
}

} // namespace zelvora::host
