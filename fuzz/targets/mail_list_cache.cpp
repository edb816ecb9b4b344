// Mail list cache rows and message headers from outside: a cache row reads back to the same
// row after one write, a cache file reads the same straight into rows as through a document, a
// parsed message builds a row with a subject, and nothing else throws.
#include "support/fuzz_support.h"

#include "models/mail_header_item.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_list_cache_reader.h"
#include "services/mail/mail_mime.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isObject()) {
        try {
            const MailHeaderItem row = MailHeaderItem::fromJson(doc.object());
            if (MailHeaderItem::fromJson(row.toJson()) != row) __builtin_trap();
            if (row.fl < -1 || row.fl > 6) __builtin_trap();
        } catch (const std::invalid_argument&) {
        }
    }
    if (MailListCacheReader::read(bytes) != MailListCacheReader::readThroughDocument(bytes)) __builtin_trap();
    const MailHeaderItem fromHeaders = EmailService::_buildHeaderItemFromMime(MailParsedMessage::parseHeaders(bytes));
    const MailHeaderItem fromMessage = EmailService::_buildHeaderItemFromMime(MailParsedMessage::parseMessage(bytes), 1);
    if (fromHeaders.s.isEmpty() || fromMessage.s.isEmpty()) __builtin_trap();
    if (fromMessage.sz != bytes.size()) __builtin_trap();
    return 0;
}
