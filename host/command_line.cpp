/*
 * Converts the program's arguments to UTF-8 by one route: each is brought to UTF-16, then
 * utf16ToUtf8 bounds, checks and encodes it. One that cannot be converted stays in the list as an
 * empty string, so the others keep their positions.
 */
#include "command_line.h"

#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>
#endif

namespace zelvora::host {

namespace {

qsizetype boundedLength(const char16_t* wide) {
    qsizetype n = 0;
    // The bound is tested first, so no unit beyond it is read.
    while (n < kMaxArgumentUnits && wide[n] != u'\0')
        ++n;
    return n;
}

bool isValidUtf16(const char16_t* s, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(s[i + 1])) return false;
            // A valid pair is two units, so its low half is skipped here; met alone, it would be
            // refused.
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

QByteArray utf16ToUtf8(const char16_t* wide) {
    if (!wide) return {};
    const qsizetype n = boundedLength(wide);
    if (n == 0 || !isValidUtf16(wide, n)) return {};
    return QString::fromUtf16(wide, n).toUtf8();
}

#ifdef Q_OS_WIN
QList<QByteArray> commandLineArgumentsUtf8() {
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!split) return {};
    QList<QByteArray> out;
    for (int i = 1; i < count; ++i)
        out << utf16ToUtf8(reinterpret_cast<const char16_t*>(split[i]));
    ::LocalFree(split);
    // The strings in the list are copies, so freeing the split block does not touch them.
    return out;
}
#else
QList<QByteArray> commandLineArgumentsUtf8(int argc, const char* const* argv) {
    QList<QByteArray> out;
    if (!argv) return out;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) {
            out << QByteArray();
            continue;
        }
        const QString wide = QString::fromLocal8Bit(argv[i]);
        out << utf16ToUtf8(reinterpret_cast<const char16_t*>(wide.utf16()));
    }
    return out;
}
#endif

} // namespace zelvora::host
