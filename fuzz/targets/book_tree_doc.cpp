// The research book tree's document, as a copy from another device reaches the store.
#include "support/fuzz_support.h"

#include "services/research/tree/book_tree_store.h"
#include "services/research/tree/bt_grouping.h"
#include "util/json_text.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    BookTreeStore& store = BookTreeStore::instance();
    const QString input = QString::fromUtf8(fuzz::bytesOf(data, size));
    store._decodeThroughTree(input);
    const QString viaTree = store._encode();
    store._decode(input);

    // Whatever was read is written as one object, and reads back to the same document; the text is
    // read as its tree is.
    const QString text = store._encode();
    if (text != viaTree) __builtin_trap();
    const nlohmann::ordered_json parsed = JsonText::parse(text);
    if (!parsed.is_object() || JsonText::dump(parsed) != text) __builtin_trap();
    store._decode(text);
    if (store._encode() != text) __builtin_trap();

    const QStringList types = store.tagTypes();
    if (types.isEmpty() || types.contains(QString()) || QSet<QString>(types.begin(), types.end()).size() != types.size())
        __builtin_trap();

    // Every effective chain ends at the top level.
    const qsizetype n = store.folders().size();
    for (const BtFolder& f : store.folders()) {
        QString at = store.parentOf(f.id);
        qsizetype steps = 0;
        while (!at.isEmpty() && steps <= n) {
            at = store.parentOf(at);
            ++steps;
        }
        if (!at.isEmpty()) __builtin_trap();
    }

    // Each placed book, and one that is not, is counted once and listed once.
    if (n <= 300) {
        QList<SrBook> books;
        for (const auto& [uid, place] : store.places()) {
            SrBook b;
            b.bookUid = uid;
            books.append(b);
            if (books.size() >= 300) break;
        }
        SrBook loose;
        loose.bookUid = QStringLiteral("\u0001loose");
        books.append(loose);
        if (store.countIn(QString(), books) != books.size()) __builtin_trap();
        int listed = 0;
        for (const BtEntry& e : btGroupEntries(store, books, QStringLiteral("unsorted")))
            if (e.book) ++listed;
        if (listed != books.size()) __builtin_trap();
    }
    return 0;
}
