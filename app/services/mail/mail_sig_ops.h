#pragma once

#include <QString>
#include <optional>

namespace zelvora {

// Text operations on a plain-text compose body that holds at most one signature block. The block
// is remembered exactly as it was inserted, so it is found again only while the user left it as it
// was. Positions are UTF-16 offsets.
struct MailSigOps {
    struct Inserted {
        QString body;
        int caret = 0;
        int start = 0;
        bool operator==(const Inserted&) const = default;
    };

    // In a reply the block stands above the quote, so the first occurrence is the one inserted; in
    // a new mail the last one is.
    static std::optional<int> find(const QString& body, const std::optional<QString>& block, bool replyMode);
    // "\n\n", the delimiter line when asked, the rendered signature without trailing white space;
    // empty for a signature that renders blank.
    static QString block(const QString& rendered, bool delimiter);
    // Where a signature goes in a body without one: above the quote anchor's line breaks in a
    // reply, else the end.
    static int defaultPos(const QString& body, const std::optional<QString>& anchor, bool replyMode);
    static QString apply(const QString& body, const std::optional<QString>& anchor, const QString& newBlock,
                         const std::optional<QString>& oldBlock, bool replyMode);
    static Inserted insertTemplate(const QString& body, const QString& text, const std::optional<QString>& anchor,
                                   std::optional<int> cursor, bool replyMode, const std::optional<QString>& currentBlock);
};

} // namespace zelvora
