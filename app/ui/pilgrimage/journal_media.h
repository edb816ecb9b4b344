#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

// The photos and videos of the journal: which files are taken, and their copies into the journal
// folder.
class JournalMedia {
  public:
    static const QStringList& photoExtensions();
    static const QStringList& videoExtensions();

    // From the last "." to the end, lower case; empty when the path has no ".".
    static QString extensionOf(const QString& path);
    // "photo" or "video" by the extension; none for anything else.
    static std::optional<QString> kindOf(const QString& path);
    // A regular file (a link followed) that can be read; folders, FIFOs and devices are not.
    static bool isRegularFile(const QString& path);

    // A name "<prefix>_<base-36 microseconds><ext>" that no file in `dir` and no copy under way
    // has, stepping a microsecond at a time; it stays reserved until release().
    static QString reserveName(const QString& dir, const QString& prefix, const QString& ext);
    static void release(const QString& dir, const QString& name);

    // Copies `source` whole to `dir`/`name` on a worker through an atomic save; the future gives
    // a localised message when the source cannot be read or the copy cannot be written (and then
    // no part of it is left behind), else an empty text.
    static QFuture<QString> copy(const QString& source, const QString& dir, const QString& name);
    // The same on the calling thread; throws StateError.
    static void copyNow(const QString& source, const QString& target);
};

} // namespace zelvora
