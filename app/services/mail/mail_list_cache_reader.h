#pragma once

#include "models/mail_header_item.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace zelvora {

// The rows of a list cache file. None when the text is not an array of row objects, or when a
// row's member is of the wrong kind; a row's members take MailHeaderItem::fromJson's defaults.
class MailListCacheReader {
  public:
    // Straight from the text into rows, with no document in between; what the quick pass leaves
    // aside (escaped surrogates, odd numbers, faults) goes through the document, so the result is
    // the same as `readThroughDocument` gives.
    static std::optional<QList<MailHeaderItem>> read(const QByteArray& bytes);
    // A QJsonDocument, then MailHeaderItem::fromJson for each row.
    static std::optional<QList<MailHeaderItem>> readThroughDocument(const QByteArray& bytes);
};

} // namespace zelvora
