// Replays inputs through a target's entry without libFuzzer: every file of each folder given (in
// name order) and every file given. A fault found once stays fixed. "--target=NAME" names the entry
// among those the program carries (fuzz/CMakeLists.txt builds many targets into one program).
// "--dict=FILE" first checks that libFuzzer would take the target's dictionary: it refuses a whole
// file for one bad line, and the target then fuzzes nothing at all.
#include "support/fuzz_support.h"
#include "support/replay_entries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <cctype>
#include <cstdio>

namespace {

// One entry as libFuzzer reads it: an optional name, then a quoted run of printable ASCII in which
// a backslash escapes a backslash, a quote, or two hex digits after "x".
bool dictionaryEntryReads(const QByteArray& raw) {
    const QByteArray line = raw.trimmed();
    if (line.size() < 3 || !line.endsWith('"')) return false;
    const qsizetype open = line.indexOf('"');
    if (open >= line.size() - 1) return false;
    for (qsizetype i = open + 1; i < line.size() - 1; ++i) {
        const auto c = static_cast<unsigned char>(line.at(i));
        if (!std::isprint(c) && !std::isspace(c)) return false;
        if (c != '\\') continue;
        const char next = i + 1 < line.size() - 1 ? line.at(i + 1) : '\0';
        if (next == '\\' || next == '"') {
            ++i;
        } else if (next == 'x' && i + 3 < line.size() - 1 && std::isxdigit(static_cast<unsigned char>(line.at(i + 2))) &&
                   std::isxdigit(static_cast<unsigned char>(line.at(i + 3)))) {
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// 0 when every line of the dictionary is blank, a comment or an entry libFuzzer reads.
int checkDictionary(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "replay: cannot read the dictionary %s\n", qPrintable(path));
        return 2;
    }
    int number = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        ++number;
        const QByteArray t = line.trimmed();
        if (t.isEmpty() || t.startsWith('#')) continue;
        if (!dictionaryEntryReads(line)) {
            std::fprintf(stderr, "replay: %s line %d is no entry libFuzzer reads (non-ASCII bytes go as \\xNN)\n",
                         qPrintable(path), number);
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    zelvora::fuzz::setUpProcess();
    zelvora::fuzz::ReplayEntry entry = nullptr;
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--target="))) {
            const QByteArray name = arg.mid(9).toUtf8();
            for (const zelvora::fuzz::ReplayTarget* t = zelvora::fuzz::replayTargets; t->name; ++t)
                if (name == t->name) entry = t->entry;
            if (!entry) {
                std::fprintf(stderr, "replay: this program carries no target %s\n", name.constData());
                return 2;
            }
            continue;
        }
        if (arg.startsWith(QLatin1String("--dict="))) {
            if (const int rc = checkDictionary(arg.mid(7))) return rc;
            continue;
        }
        const QFileInfo info(arg);
        if (info.isDir()) {
            for (const QFileInfo& f : QDir(arg).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
                files << f.filePath();
        } else if (info.isFile()) {
            files << arg;
        } else {
            std::fprintf(stderr, "replay: no such input: %s\n", argv[i]);
            return 2;
        }
    }
    if (!entry) {
        std::fprintf(stderr, "replay: no --target=NAME given\n");
        return 2;
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "replay: no inputs\n");
        return 2;
    }
    for (const QString& path : std::as_const(files)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "replay: cannot read %s\n", qPrintable(path));
            return 2;
        }
        const QByteArray bytes = f.readAll();
        std::fprintf(stderr, "replay: %s (%lld bytes)\n", qPrintable(path), static_cast<long long>(bytes.size()));
        entry(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    }
    std::fprintf(stderr, "replay: %lld inputs, no fault\n", static_cast<long long>(files.size()));
    // Work an input left on a worker ends before the services' statics go at exit.
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
