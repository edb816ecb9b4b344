#include "ui/mail/compose/mail_body_token_index.h"

#include "services/mail/mail_template_fill.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace zelvora {

MailBodyTokenIndex::MailBodyTokenIndex(QTextDocument* doc) : QObject(doc), _doc(doc) {
    // A document announces what an edit changed only once it has a layout.
    doc->documentLayout();
    connect(doc, &QTextDocument::contentsChange, this, &MailBodyTokenIndex::_onChange);
    _rebuild();
}

QStringList MailBodyTokenIndex::_blockKeys(int blockNumber) const {
    // The block as the document's plain text shows it: a line break inside a block is a line
    // feed there, and a no-break space a space.
    QString text = _doc->findBlockByNumber(blockNumber).text();
    for (QChar& c : text) {
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u'\n';
        else if (c == QChar::Nbsp) c = u' ';
    }
    return mtplTokensIn(text);
}

void MailBodyTokenIndex::_rebuild() {
    _blocks.clear();
    const int n = _doc->blockCount();
    _blocks.reserve(n);
    for (int b = 0; b < n; ++b) _blocks << _blockKeys(b);
}

void MailBodyTokenIndex::_onChange(int position, int, int added) {
    const int count = _doc->blockCount();
    const int last = std::max(0, _doc->characterCount() - 1);
    const int first = _doc->findBlock(std::clamp(position, 0, last)).blockNumber();
    const int end = _doc->findBlock(std::clamp(position + added, 0, last)).blockNumber();
    // The edit's blocks now, and as many as it had before: the rest kept their text.
    const int now = end - first + 1;
    const int before = now + int(_blocks.size()) - count;
    if (first < 0 || end < first || before < 0 || first + before > _blocks.size()) {
        _rebuild();
        return;
    }
    if (now == before) {
        for (int b = first; b <= end; ++b) _blocks[b] = _blockKeys(b);
        return;
    }
    QList<QStringList> next;
    next.reserve(count);
    next << _blocks.mid(0, first);
    for (int b = first; b <= end; ++b) next << _blockKeys(b);
    next << _blocks.mid(first + before);
    _blocks = std::move(next);
}

QStringList MailBodyTokenIndex::keys() const {
    QStringList out;
    for (const QStringList& block : std::as_const(_blocks))
        for (const QString& key : block)
            if (!out.contains(key)) out << key;
    return out;
}

} // namespace zelvora
