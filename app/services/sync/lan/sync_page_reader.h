#pragma once

#include "services/sync/store/sync_store.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <optional>
#include <string>
#include <string_view>

namespace zelvora {

// The page of a pull answer. A node writes the page as compact text straight from its rows
// ({"changes":[...],"upto":n,"more":b}, every change's members in their order); that text is read
// straight into changes. Text in any other form goes through the JSON document, whose checks and
// faults decide: both ways give the same page, and a page is never refused that the document takes.
class SyncPageReader {
  public:
    // The page when `text` has exactly a node's form and is one the document path takes whole;
    // none for anything else, also for more than `maxChanges` changes.
    static std::optional<SyncPage> readDirect(std::string_view text, int maxChanges);
    // The page of an opened answer, straight when it can be, else through the document. Throws
    // what the document path throws: a text that is no JSON, no object, no page, a page over
    // `maxChanges` changes, a change that does not decode.
    static SyncPage read(const QByteArray& text, int maxChanges);
    // The same through the document alone.
    static SyncPage readDocument(const QByteArray& text, int maxChanges);

    // Opens a sealed answer (standard base64, as SyncCrypto seals it) and reads its page; throws
    // SyncCryptoError when it does not open.
    static SyncPage openNow(const QByteArray& key, std::string_view sealed, const QByteArray& ad, int maxChanges);
    // The same on a worker when the payload is over SyncCrypto::kInlineLimit characters.
    static QCoro::Task<SyncPage> open(QByteArray key, std::string sealed, QByteArray ad, int maxChanges);
};

} // namespace zelvora
