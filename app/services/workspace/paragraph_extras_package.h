#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <nlohmann/json.hpp>

namespace zelvora {

// The "extras" member of a book package: the paragraph extras of one book, keyed by paragraph id.
// Works from the caches of the one ParagraphExtrasService.
class ParagraphExtrasPackage {
  public:
    using Json = nlohmann::ordered_json;

    // All ten members, in their fixed order, each an object (empty when the book has none).
    static Json exportForBook(const QSet<qint64>& paragraphIds);

    // Rekeys a received block onto the ids the paragraphs got here: entries whose paragraph part
    // is not a number or has no mapping are dropped, as are members that are not objects. A
    // missing block (null) gives an empty one; any other non-object raises StateError.
    static Json mapKeys(const Json& block, const QHash<qint64, qint64>& newIdOf);

    // Writes a mapped block: every row in one transaction, then the caches, then one notification.
    // Members that are not objects are skipped. A block that is not an object, or a failed write,
    // raises StateError and leaves rows, caches and listeners as they were.
    static void importForPackage(const Json& block);

    // Records where the bookmarks and highlights of a mapped block came from, once per paragraph;
    // nothing for an empty origin or "desktop".
    static void applyMarkSource(const Json& mappedBlock, const Json& origin);

    // Turns one to four leading braille blanks, at the start of the text or after a blank line,
    // into two ideographic spaces.
    static QString wv525NormalizeIndent(const QString& text);
};

} // namespace zelvora
