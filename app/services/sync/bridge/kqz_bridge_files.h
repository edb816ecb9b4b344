#pragma once

// What the library sync bridge's scan and designation share: the loose-item folder uid and
// file steps that raise on failure.

#include <QDir>
#include <QFile>
#include <QString>
#include <QVariant>
#include <stdexcept>

namespace zelvora::kqz {

// Folder uid of books and files synced on their own.
inline const QString kLoose = QStringLiteral("~");

inline QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

inline void makeFolder(const QString& path) {
    if (!QDir().mkpath(path)) throw std::runtime_error(("cannot create folder " + path).toStdString());
}

inline void copyReplacing(const QString& source, const QString& dest) {
    if (QFile::exists(dest) && !QFile::remove(dest))
        throw std::runtime_error(("cannot replace " + dest).toStdString());
    if (!QFile::copy(source, dest))
        throw std::runtime_error(("cannot copy " + source + " to " + dest).toStdString());
}

} // namespace zelvora::kqz
