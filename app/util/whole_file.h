#pragma once

#include <QByteArray>
#include <QString>

namespace zelvora {

// Writes `bytes` through a temporary file beside `path`, flushed to disk before it is renamed
// over the old file, so a failed or killed write leaves the old file whole; the folder is flushed
// after the rename, so a write reported done outlasts a power cut. Returns the system's error text,
// empty on success; the caller words it for the user.
QString writeWholeFile(const QString& path, const QByteArray& bytes, const char* killPointName);

// A write killed between linking its new copy and renaming it over `path` leaves that copy
// ("<name>.XXXXXX") beside it. The file itself is whole, so the copy is only clutter and goes; a
// suffix of lowercase letters only (".backup") is more likely the user's own copy and stays,
// unless the folder holds only the program's own files. Links and folders stay.
enum class KilledCopies { ExceptLowercase, All };
void removeKilledWriteCopies(const QString& path, KilledCopies which = KilledCopies::ExceptLowercase);

// Flushes the open file `fd` to the disk: 0, or the system's error number. A file system that
// cannot flush (EINVAL, ENOTSUP) counts as flushed; QSaveFile's commit passes over a failed flush,
// so a write that must be on the disk before its rename checks it here first.
int flushToDisk(int fd);

// Flushes the folder that holds `path`, so a rename into it is on the disk too: 0, or the
// system's error number (as flushToDisk).
int flushFolderOf(const QString& path);

// A test can put a failing flush in place of fsync (0, or -1 with errno set); null puts fsync back.
using DiskFlush = int (*)(int fd);
void setDiskFlushForTests(DiskFlush flush);

} // namespace zelvora
