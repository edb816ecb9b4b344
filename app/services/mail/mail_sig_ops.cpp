#include "services/mail/mail_sig_ops.h"

namespace zelvora {

std::optional<int> MailSigOps::find(const QString& body, const std::optional<QString>& block, bool replyMode) {
    if (!block || block->isEmpty()) return std::nullopt;
    const qsizetype at = replyMode ? body.indexOf(*block) : body.lastIndexOf(*block);
    if (at < 0) return std::nullopt;
    return int(at);
}

QString MailSigOps::block(const QString& rendered, bool delimiter) {
    qsizetype end = rendered.size();
    while (end > 0 && rendered.at(end - 1).isSpace()) --end;
    const QString text = rendered.left(end);
    if (text.trimmed().isEmpty()) return {};
    return QStringLiteral("\n\n") + (delimiter ? QStringLiteral("-- \n") : QString()) + text;
}

int MailSigOps::defaultPos(const QString& body, const std::optional<QString>& anchor, bool replyMode) {
    if (replyMode && anchor && !anchor->isEmpty()) {
        qsizetype at = body.indexOf(*anchor);
        if (at >= 0) {
            while (at > 0 && body.at(at - 1) == QLatin1Char('\n')) --at;
            return int(at);
        }
    }
    return int(body.size());
}

QString MailSigOps::apply(const QString& body, const std::optional<QString>& anchor, const QString& newBlock,
                          const std::optional<QString>& oldBlock, bool replyMode) {
    if (const std::optional<int> at = find(body, oldBlock, replyMode)) {
        QString out = body;
        out.replace(*at, oldBlock->size(), newBlock);
        return out;
    }
    if (newBlock.isEmpty()) return body;
    QString out = body;
    out.insert(defaultPos(body, anchor, replyMode), newBlock);
    return out;
}

MailSigOps::Inserted MailSigOps::insertTemplate(const QString& body, const QString& text, const std::optional<QString>& anchor,
                                                std::optional<int> cursor, bool replyMode,
                                                const std::optional<QString>& currentBlock) {
    const std::optional<int> found = find(body, currentBlock, replyMode);
    const int sigPos = found ? *found : replyMode ? defaultPos(body, anchor, true) : int(body.size());
    const int length = int(text.size());
    // Only white space before the signature: nothing there is worth keeping apart from the text.
    bool blank = true;
    for (int i = 0; i < sigPos && blank; ++i) blank = body.at(i).isSpace();
    if (blank) return {text + body.mid(sigPos), length, 0};
    if (cursor && *cursor >= 0 && *cursor <= sigPos) {
        QString out = body;
        out.insert(*cursor, text);
        return {out, *cursor + length, *cursor};
    }
    QString out = body;
    out.insert(sigPos, QStringLiteral("\n\n") + text);
    return {out, sigPos + 2 + length, sigPos + 2};
}

} // namespace zelvora
