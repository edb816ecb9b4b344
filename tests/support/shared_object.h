#pragma once

#include <QString>
#include <QStringList>

namespace zelvora::test {

// The folder the application library was loaded from, where its engine libraries lie.
QString applicationLibraryFolder();

// The libraries a shared object names as needed, read from its dynamic section; none when the
// file is missing or no 64-bit ELF object.
QStringList neededLibraries(const QString& path);

} // namespace zelvora::test
