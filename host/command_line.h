#pragma once

#include <QByteArray>
#include <QList>

namespace zelvora::host {

// Longest argument converted, in UTF-16 units; the rest of a longer one is dropped.
constexpr qsizetype kMaxArgumentUnits = 32767;

// One argument as UTF-8: measured up to its terminating zero, at most kMaxArgumentUnits units.
// Null input, an empty argument or invalid UTF-16 (a lone surrogate, also one left by the cut)
// give an empty string.
QByteArray utf16ToUtf8(const char16_t* wide);

#ifdef Q_OS_WIN
// The process's arguments after the program's own name, split by the Windows rules.
QList<QByteArray> commandLineArgumentsUtf8();
#else
// The arguments after the program's own name. Unix arguments are bytes in the locale's encoding:
// each is decoded to UTF-16 first so that every platform converts the same way.
QList<QByteArray> commandLineArgumentsUtf8(int argc, const char* const* argv);
#endif

} // namespace zelvora::host
