/*
 * Turns Markdown into plain text by letting md4c parse it and collecting what its callbacks
 * report. Front matter is cut off first; then the block callbacks set bullets, tabs and blank
 * lines while the text callback fills in the words. All callbacks share one MarkdownOut, passed
 * through md4c's user pointer. The markup of an HTML block is gathered apart and converted when
 * the block ends.
 */
#include "services/import/text_import_service.h"

#include <QStringList>
#include <md4c.h>

namespace zelvora {

namespace {

// Pandoc, Jekyll and Hugo put metadata between two "---" lines at the very start.
QString withoutFrontMatter(const QString& markdown) {
    if (!markdown.startsWith(QLatin1String("---\n")) && !markdown.startsWith(QLatin1String("---\r\n"))) return markdown;
    qsizetype at = markdown.indexOf(QLatin1Char('\n')) + 1;
    while (at > 0 && at < markdown.size()) {
        const qsizetype end = markdown.indexOf(QLatin1Char('\n'), at);
        // Trimming also drops the "\r" of a Windows line end, so "---\r" still closes the
        // metadata.
        const QStringView line = QStringView(markdown).mid(at, end < 0 ? -1 : end - at).trimmed();
        if (line == u"---" || line == u"...") return end < 0 ? QString() : markdown.mid(end + 1);
        // On a last line without a line end, `end` is -1 and `at` becomes 0, which ends the loop.
        at = end + 1;
    }
    return markdown; // no closing line: a thematic break, not metadata
}

struct MarkdownOut {
    QString text;
    QString rawHtml;   // an HTML block's markup, converted as a whole when it ends
    // A count and not a flag, because a picture's description can hold another picture: leaving
    // the inner one goes from 2 to 1 and the text stays suppressed.
    int pictures = 0;  // inside a picture its description is no text of the document
    bool inHtml = false;

    // Leaves exactly the gap that is missing, so calling it on both entering and leaving a block
    // adds nothing twice: "a " and "a\n" both become "a\n\n". Empty text stays empty, so the
    // result does not start with blank lines.
    void endBlock() {
        while (text.endsWith(QLatin1Char(' '))) text.chop(1);
        if (!text.isEmpty() && !text.endsWith(QLatin1String("\n\n")))
            text += text.endsWith(QLatin1Char('\n')) ? QStringLiteral("\n") : QStringLiteral("\n\n");
    }
};

int enterBlock(MD_BLOCKTYPE type, void*, void* user) {
    auto& out = *static_cast<MarkdownOut*>(user);
    switch (type) {
    case MD_BLOCK_LI:
        out.endBlock();
        out.text += QStringLiteral("\u2022 ");
        break;
    case MD_BLOCK_TD:
    case MD_BLOCK_TH:
        // The row has just ended the block before it, so its first cell starts on a fresh line and
        // gets no tab.
        if (!out.text.isEmpty() && !out.text.endsWith(QLatin1Char('\n'))) out.text += QLatin1Char('\t');
        break;
    case MD_BLOCK_HTML:
        out.rawHtml.clear();
        out.inHtml = true;
        [[fallthrough]];
    case MD_BLOCK_P: case MD_BLOCK_H: case MD_BLOCK_CODE: case MD_BLOCK_TR: case MD_BLOCK_HR: case MD_BLOCK_QUOTE:
        out.endBlock();
        break;
    default:
        break;
    }
    // Any other value would make md4c stop parsing.
    return 0;
}

int leaveBlock(MD_BLOCKTYPE type, void*, void* user) {
    auto& out = *static_cast<MarkdownOut*>(user);
    switch (type) {
    case MD_BLOCK_HTML:
        // Caught here because the callback is called from md4c's C code, which an exception must
        // not pass through.
        try {
            out.text += TextImportService::_htmlToText(out.rawHtml);
        } catch (const std::exception&) {
            // A reference past Unicode: the block gives no text.
        }
        out.rawHtml.clear();
        out.inHtml = false;
        out.endBlock();
        break;
    case MD_BLOCK_P: case MD_BLOCK_H: case MD_BLOCK_CODE: case MD_BLOCK_TR: case MD_BLOCK_LI: case MD_BLOCK_QUOTE:
        out.endBlock();
        break;
    default:
        break;
    }
    return 0;
}

int enterSpan(MD_SPANTYPE type, void*, void* user) {
    if (type == MD_SPAN_IMG) ++static_cast<MarkdownOut*>(user)->pictures;
    return 0;
}

int leaveSpan(MD_SPANTYPE type, void*, void* user) {
    if (type == MD_SPAN_IMG) --static_cast<MarkdownOut*>(user)->pictures;
    return 0;
}

int onText(MD_TEXTTYPE type, const MD_CHAR* bytes, MD_SIZE size, void* user) {
    auto& out = *static_cast<MarkdownOut*>(user);
    // Outside an HTML block the tags are dropped but the words between them arrive as normal text:
    // "a <b>x</b>" gives "a x".
    if (out.pictures > 0 || (type == MD_TEXT_HTML && !out.inHtml)) return 0;
    const QString piece = QString::fromUtf8(bytes, qsizetype(size));
    switch (type) {
    case MD_TEXT_BR:
    case MD_TEXT_SOFTBR:
        out.text += QLatin1Char('\n');
        break;
    case MD_TEXT_NULLCHAR:
        out.text += QChar(0xFFFD);
        break;
    case MD_TEXT_ENTITY:
        try {
            out.text += TextImportService::_decodeHtmlEntities(piece);
        } catch (const std::exception&) {
            out.text += QChar(0xFFFD);
        }
        break;
    case MD_TEXT_HTML:
        // Inline tags are markup and were passed over; a block's is converted whole at its end.
        out.rawHtml += piece;
        break;
    default:
        out.text += piece;
        break;
    }
    return 0;
}

} // namespace

QString TextImportService::_markdownToText(const QString& markdown) {
    // Held in a variable because md4c reads from these bytes during the whole parse.
    const QByteArray bytes = withoutFrontMatter(markdown).toUtf8();
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_DIALECT_GITHUB;
    parser.enter_block = &enterBlock;
    parser.leave_block = &leaveBlock;
    parser.enter_span = &enterSpan;
    parser.leave_span = &leaveSpan;
    parser.text = &onText;
    MarkdownOut out;
    md_parse(bytes.constData(), MD_SIZE(bytes.size()), &parser, &out);
    // Non-empty text ends with a blank line: "# A\n\nb" gives "A\n\nb\n\n".
    out.endBlock();
    return out.text;
}

} // namespace zelvora
