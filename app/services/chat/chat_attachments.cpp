#include "services/chat/chat_attachments.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <optional>

namespace zelvora {

namespace {

// The first units of a regular file's UTF-8 text, read only as far as the limit needs, so a FIFO,
// a device or a huge log never blocks or fills memory. None when it cannot be read or is no UTF-8.
std::optional<QString> readTextHead(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // One unit takes at most three bytes, so this many bytes tell whether the text goes past the limit.
    const qint64 cap = qint64(ChatAttachments::kTextLimit + 1) * 3;
    const QByteArray bytes = file.read(cap);
    if (bytes.isNull() && file.error() != QFileDevice::NoError) return std::nullopt;
    const bool more = bytes.size() == cap && !file.atEnd();
    // Read whole, a sequence cut at the end is malformed; cut by the cap, it is where reading stopped.
    QStringDecoder decoder(QStringDecoder::Utf8, more ? QStringConverter::Flag::Default : QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    if (text.size() > ChatAttachments::kTextLimit || (more && text.size() >= ChatAttachments::kTextLimit))
        return text.left(ChatAttachments::kTextLimit) + QStringLiteral("\n…[truncated]");
    return text;
}

} // namespace

const QStringList& ChatAttachments::textExtensions() {
    static const QStringList list{QStringLiteral("txt"), QStringLiteral("md"),  QStringLiteral("markdown"), QStringLiteral("csv"),
                                  QStringLiteral("tsv"), QStringLiteral("json"), QStringLiteral("log")};
    return list;
}

QString ChatAttachments::referenceForm(const QString& path) {
    return QStringLiteral("[📎 ") + QFileInfo(path).fileName() + QLatin1Char(']');
}

QString ChatAttachments::piece(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (!textExtensions().contains(ext)) return referenceForm(path);
    const std::optional<QString> text = readTextHead(path);
    if (!text) return referenceForm(path);
    return QStringLiteral("[📎 ") + name + QStringLiteral("]\n\n") + *text;
}

QString ChatAttachments::pieces(const QStringList& paths) {
    QStringList out;
    for (const QString& path : paths)
        out.append(piece(path));
    return out.join(QStringLiteral("\n\n"));
}

QString ChatAttachments::appended(const QString& existing, const QString& added) {
    return existing.isEmpty() ? added : existing + QStringLiteral("\n\n") + added;
}

} // namespace zelvora
