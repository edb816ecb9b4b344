#include "util/debug_log.h"

#include <cstdio>
#include <mutex>

namespace zelvora {

namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
} // namespace

void debugLog(const QString& line) {
    const QByteArray utf8 = line.toUtf8();
    std::lock_guard lock(logMutex());
    std::fwrite(utf8.constData(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void debugLog(const char* tag, const QString& text) {
    debugLog(QStringLiteral("[%1] %2").arg(QString::fromLatin1(tag), text));
}

void logStepFailure(const QString& step, const QString& error) {
    // C++ exceptions carry no trace; the line break stays so the shape of the line is the same.
    debugLog(step + QStringLiteral(" failed: ") + error + QStringLiteral("\n"));
}

void logStepFailure(const QString& step, const std::exception& e) {
    logStepFailure(step, QString::fromUtf8(e.what()));
}

} // namespace zelvora
