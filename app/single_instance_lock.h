#pragma once

// The lock that keeps the program to one running copy. Header-only: the host takes it with this
// same code before it loads the application, so that a second copy ends before it shows a window.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QVariant>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace zelvora {

// The application object's property naming the folder whose lock the host already holds.
inline constexpr char kHeldInstanceLockProperty[] = "zelvoraHeldInstanceLock";

// Takes the exclusive lock on "instance.lock" in the folder and keeps it for the life of the
// process. False only when another holder has it (another process, or another descriptor of
// this one); any other trouble gives true.
inline bool takeSingleInstanceLock(const QString& folder) {
    if (!QDir().mkpath(folder)) return true;
    const QString path = QDir(folder).filePath(QStringLiteral("instance.lock"));
#ifdef Q_OS_WIN
    HANDLE file =
        CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;
    OVERLAPPED whole{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &whole)) {
        SetEndOfFile(file);
        return true; // the handle stays open, and locked, until the process ends
    }
    const DWORD error = GetLastError();
    CloseHandle(file);
    return error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING;
#else
    const QByteArray native = QFile::encodeName(path);
    // Not truncated on open: emptying the file is only for the process that takes the lock.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (::ftruncate(fd, 0) != 0) {
            // The content is never read; only the lock matters.
        }
        return true; // the descriptor stays open, and locked, until the process ends
    }
    const int error = errno;
    ::close(fd);
    return error != EWOULDBLOCK && error != EAGAIN;
#endif
}

// Whether the host took the folder's lock for this process.
inline bool hostHoldsInstanceLock(const QString& folder) {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    const QString held = app->property(kHeldInstanceLockProperty).toString();
    return !held.isEmpty() && QDir::cleanPath(held) == QDir::cleanPath(folder);
}

} // namespace zelvora
