// A scripture file of the personal library as the store lists, opens, moves and deletes it.
#include "support/fuzz_support.h"

#include "services/workspace/tavir_scripture_store.h"

#include <QDir>
#include <QFile>

using namespace zelvora;

// The store is a single instance that outlives one input, so the library folder is emptied and
// rebuilt first. Otherwise a file left by an earlier input could decide the result of this one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& store = TavirScriptureStore::instance();
    const QString root = store.libraryFolder();
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/A"));
    QDir().mkpath(root + QStringLiteral("/Z"));
    // A file beside the library that no scripture may reach.
    const QString guard = QDir(root).filePath(QStringLiteral("../guard.pdf"));
    {
        QFile g(guard);
        if (!g.open(QIODevice::WriteOnly)) return 0;
        g.write("%PDF");
    }
    {
        // The inner scope closes the file, which flushes it, before the store reads it.
        QFile f(root + QStringLiteral("/A/s.json"));
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    fuzz::runToEnd(store.listScripturesMeta(QStringLiteral("A")));
    fuzz::runToEnd(store.loadScriptureAsync(QStringLiteral("A"), QStringLiteral("s")));
    // These steps follow one file, A/s to Z/s to Z/t and then gone, so their order matters. If the
    // move is refused, the file may stay in A, which is why only Z is checked at the end.
    fuzz::runToEnd(store.moveScripture(QStringLiteral("A"), QStringLiteral("Z"), QStringLiteral("s")));
    fuzz::runToEnd(store.renameScripture(QStringLiteral("Z"), QStringLiteral("s"), QStringLiteral("t")));
    fuzz::runToEnd(store.deleteScripture(QStringLiteral("Z"), QStringLiteral("t")));
    if (!QFile::exists(guard)) __builtin_trap();
    // The filter matches ".json" anywhere in a name, so a leftover such as "t.json.tmp" would trap
    // too.
    if (!QDir(root + QStringLiteral("/Z")).entryList(QDir::Files).filter(QStringLiteral(".json")).isEmpty()) __builtin_trap();
    return 0;
}
