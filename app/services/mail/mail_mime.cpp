#include "services/mail/mail_mime.h"

#include "platform/engine_library.h"
#include "services/mail/mail_header_decode.h"
#include "services/mail/mail_mime_engine.h"
#include "services/settings/l10n_service.h"
#include "util/crypto/crypto.h"
#include "util/state_error.h"

#include <QHash>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <cstring>
#include <vector>

namespace zelvora {

namespace {

// The message up to the first part that lies deeper than MailMimeTree::kMaxDepth or past MailMimeTree::kMaxParts, as
// a line scan sees its structure. libetpan's parser recurses once per level and scans each level to
// its end, so a deep message costs it depth times size in time and stack before our walk could stop.
// Boundaries and nested messages are found the way its parser finds them; what this scan misses it
// would not nest either.
class MimeStructureScan {
  public:
    explicit MimeStructureScan(const QByteArray& m) : _m(m) {}

    // The length to parse: the whole message, or the start of the part that goes past a limit
    // (its delimiter line, when it has one).
    qsizetype end() {
        qsizetype at = 0, delimiter = -1;
        bool headers = true;
        while (at < _m.size()) {
            if (headers) {
                if (qsizetype(_open.size()) > MailMimeTree::kMaxDepth || ++_parts > MailMimeTree::kMaxParts) return delimiter >= 0 ? delimiter : at;
                delimiter = -1;
                const qsizetype part = at;
                const Header h = _header(at);
                at = h.bodyStart;
                if (h.boundary) {
                    _push(*h.boundary);
                    headers = false;
                } else if (h.nestedMessage) {
                    _push(QByteArray());
                    headers = true;
                } else {
                    headers = false;
                }
                if (at == part) return _m.size();
                continue;
            }
            const qsizetype lineEnd = _lineEnd(at);
            if (_m.at(at) == '-' && at + 1 < _m.size() && _m.at(at + 1) == '-') {
                QByteArray mark = _m.mid(at + 2, lineEnd - at - 2);
                while (!mark.isEmpty() && (mark.endsWith(' ') || mark.endsWith('\t') || mark.endsWith('\r'))) mark.chop(1);
                if (mark.endsWith("--") && _opened.contains(mark.chopped(2))) {
                    _popTo(_opened.value(mark.chopped(2)));
                } else if (!mark.isEmpty() && _opened.contains(mark)) {
                    _popTo(_opened.value(mark) + 1);
                    headers = true;
                    delimiter = at;
                }
            }
            at = _next(lineEnd);
        }
        return _m.size();
    }

  private:
    struct Header {
        qsizetype bodyStart = 0;
        std::optional<QByteArray> boundary;
        bool nestedMessage = false;
    };

    qsizetype _lineEnd(qsizetype at) const {
        const qsizetype lf = _m.indexOf('\n', at);
        return lf < 0 ? _m.size() : lf;
    }
    qsizetype _next(qsizetype lineEnd) const { return lineEnd < _m.size() ? lineEnd + 1 : _m.size(); }

    Header _header(qsizetype at) const {
        Header h;
        QByteArray contentType;
        bool inContentType = false;
        while (at < _m.size()) {
            const qsizetype lineEnd = _lineEnd(at);
            QByteArray line = _m.mid(at, lineEnd - at);
            if (line.endsWith('\r')) line.chop(1);
            at = _next(lineEnd);
            if (line.isEmpty()) break;
            if (line.startsWith(' ') || line.startsWith('\t')) {
                if (inContentType) contentType += line;
                continue;
            }
            inContentType = line.size() > 13 && qstrnicmp(line.constData(), "content-type:", 13) == 0;
            if (inContentType) contentType = line.mid(13);
        }
        h.bodyStart = at;
        const qsizetype semicolon = contentType.indexOf(';');
        const QByteArray type = (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
        if (type.startsWith("multipart/")) h.boundary = _boundaryOf(contentType);
        h.nestedMessage = type == "message/rfc822" || type == "message/global";
        return h;
    }

    static std::optional<QByteArray> _boundaryOf(const QByteArray& contentType) {
        const QByteArray lower = contentType.toLower();
        for (qsizetype k = lower.indexOf("boundary"); k >= 0; k = lower.indexOf("boundary", k + 8)) {
            qsizetype v = k + 8;
            while (v < lower.size() && (lower[v] == ' ' || lower[v] == '\t')) ++v;
            if (v >= lower.size() || lower[v] != '=') continue;
            ++v;
            while (v < lower.size() && (lower[v] == ' ' || lower[v] == '\t')) ++v;
            QByteArray value;
            if (v < contentType.size() && contentType[v] == '"') {
                const qsizetype close = contentType.indexOf('"', v + 1);
                value = contentType.mid(v + 1, close < 0 ? -1 : close - v - 1);
            } else {
                qsizetype e = v;
                while (e < contentType.size() && contentType[e] != ';' && contentType[e] != ' ' && contentType[e] != '\t') ++e;
                value = contentType.mid(v, e - v);
            }
            if (!value.isEmpty()) return value;
        }
        return std::nullopt;
    }

  public:
    // The closing delimiters of the levels open at the cut, innermost first.
    QByteArray closings() const {
        QByteArray out;
        for (auto it = _open.crbegin(); it != _open.crend(); ++it)
            if (!it->isEmpty()) out += "\r\n--" + *it + "--\r\n";
        return out;
    }

  private:
    void _push(const QByteArray& boundary) {
        if (!boundary.isEmpty()) _opened.insert(boundary, qsizetype(_open.size()));
        _open.push_back(boundary);
    }
    void _popTo(qsizetype size) {
        while (qsizetype(_open.size()) > size) {
            const QByteArray b = _open.back();
            _open.pop_back();
            if (!b.isEmpty() && _opened.value(b, -1) == qsizetype(_open.size())) _opened.remove(b);
        }
    }

    const QByteArray& _m;
    std::vector<QByteArray> _open; // the boundaries of the open levels; empty for a nested message
    QHash<QByteArray, qsizetype> _opened;
    int _parts = 0;
};

// The message as libetpan may parse it: cut before the first part past the limits, with the
// levels open there closed, so that the parts before the cut read as they would in the whole.
QByteArray mimeWithinLimits(const QByteArray& rfc822, bool& cut) {
    MimeStructureScan scan(rfc822);
    const qsizetype end = scan.end();
    cut = end < rfc822.size();
    return cut ? rfc822.left(end) + scan.closings() : rfc822;
}

EngineLibrary& mimeEngineLibrary() {
    static EngineLibrary library(QStringLiteral("mail engine"), QStringLiteral("libapp_mail_mime"), "zelvora_mail_mime_abi", kMailMimeEngineAbi,
                                 "zelvora_mail_mime_engine");
    return library;
}

// The engine, loaded at the first mail read or written; a localised refusal when it cannot be.
const MailMimeEngine& mimeEngine() {
    const auto entry = reinterpret_cast<ZelvoraMailMimeEngineFn>(mimeEngineLibrary().entry());
    const MailMimeEngine* engine = entry ? entry() : nullptr;
    if (!engine) throw StateError(L10nService::instance().tr(QStringLiteral("mailNoEngine")));
    return *engine;
}

MailMimeTree mimeParse(QByteArray& rfc822, bool mayLend) {
    MailMimeTree tree;
    {
        const MailParsedMessage headers = MailParsedMessage::parseHeaders(rfc822);
        tree.messageId = headers.messageId;
        tree.references = headers.references;
    }
    if (rfc822.size() > MailMimeTree::kMaxBytes) {
        tree.truncated = true;
        return tree;
    }
    bool cut = false;
    QByteArray within = mimeWithinLimits(rfc822, cut);
    // The parse reads `within`, now the buffer's only holder when it was lent.
    if (mayLend) rfc822 = QByteArray();
    mimeEngine().readTree(within, mayLend, tree);
    tree.truncated = tree.truncated || cut;
    return tree;
}

} // namespace

void mailRequireMimeEngine() {
    mimeEngine();
}

void mailSetMimeEngineLibraryForTests(const QString& path) {
    mimeEngineLibrary().setFileForTests(path);
}

MailMimeTree MailMimeTree::parse(const QByteArray& rfc822) {
    QByteArray shared = rfc822;
    return mimeParse(shared, false);
}

MailMimeTree MailMimeTree::parse(QByteArray&& rfc822) {
    QByteArray owned = std::move(rfc822);
    return mimeParse(owned, true);
}

QString mailPartText(const MailMimePart& part) {
    const QByteArray& bytes = part.decoded;
    const QString charset = part.charset.value_or(QStringLiteral("utf-8")).trimmed();
    if (charset.compare(QStringLiteral("us-ascii"), Qt::CaseInsensitive) == 0) return QString::fromUtf8(bytes);
    // Not `value_or`: its fallback would decode the whole part a second time, always.
    if (std::optional<QString> text = mailDecodeCharset(charset, bytes)) return std::move(*text);
    return QString::fromUtf8(bytes);
}

MailParsedMessage MailParsedMessage::parseHeaders(const QByteArray& headers) {
    MailParsedMessage m;
    mimeEngine().readHeaders(headers, m);
    return m;
}

MailParsedMessage MailParsedMessage::parseMessage(const QByteArray& rfc822) {
    MailParsedMessage m = parseHeaders(rfc822);
    bool cut = false;
    const QByteArray within = rfc822.size() > MailMimeTree::kMaxBytes ? QByteArray() : mimeWithinLimits(rfc822, cut);
    m.hasAttachment = mimeEngine().hasAttachment(within);
    m.size = rfc822.size();
    return m;
}

} // namespace zelvora

namespace zelvora {

namespace {

bool mimeIsPrintableAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    return true;
}

constexpr qsizetype kBase64LineBytes = 57; // 76 characters

// The length of `size` bytes in base64 lines (below).
qsizetype mimeBase64LinesSize(qsizetype size) { return (size + 2) / 3 * 4 + (size + kBase64LineBytes - 1) / kBase64LineBytes * 2; }

// `body` in base64 as a message carries it, written at `o`: lines of 76 characters, each ended by
// CRLF. Written in one pass straight into the message: a file of many megabytes is encoded while
// the connection waits for it. Returns the end.
char* mimeWriteBase64Lines(const QByteArray& body, char* o) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    constexpr qsizetype kLineBytes = kBase64LineBytes;
    const auto* in = reinterpret_cast<const unsigned char*>(body.constData());
    const qsizetype size = body.size();
    for (qsizetype line = 0; line < size; line += kLineBytes) {
        const qsizetype lineEnd = std::min(size, line + kLineBytes);
        qsizetype i = line;
        for (; i + 3 <= lineEnd; i += 3) {
            const quint32 v = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2];
            o[0] = alphabet[v >> 18];
            o[1] = alphabet[(v >> 12) & 63];
            o[2] = alphabet[(v >> 6) & 63];
            o[3] = alphabet[v & 63];
            o += 4;
        }
        if (i < lineEnd) {
            // Only the last line can end in one or two bytes.
            const bool two = i + 1 < lineEnd;
            const quint32 v = (quint32(in[i]) << 16) | (two ? quint32(in[i + 1]) << 8 : 0);
            o[0] = alphabet[v >> 18];
            o[1] = alphabet[(v >> 12) & 63];
            o[2] = two ? alphabet[(v >> 6) & 63] : '=';
            o[3] = '=';
            o += 4;
        }
        *o++ = '\r';
        *o++ = '\n';
    }
    return o;
}

// CRLF, no NUL. None when the bytes cannot stand so (they then go as a file in base64).
std::optional<QByteArray> mimeMessageBody(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 40 + 2);
    qsizetype lineLength = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0 || c > 0x7F) return std::nullopt;
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            out.append("\r\n", 2);
            lineLength = 0;
            continue;
        }
        if (++lineLength > 998) return std::nullopt;
        out.append(char(c));
    }
    if (!out.endsWith("\r\n")) out.append("\r\n", 2);
    // A header block is what makes it a message at all.
    if (out.startsWith("\r\n") || !out.left(out.indexOf("\r\n")).contains(':')) return std::nullopt;
    return out;
}

QByteArray mimePercent(const QString& name) {
    return name.toUtf8().toPercentEncoding(QByteArray(), QByteArray("!#$&+^`{}|~"));
}

// A display name or file name without quotes and breaks, so that the quoted form is sound.
QString mimeTidyName(QString name) {
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c == QChar(0x7F)) c = QLatin1Char(' ');
    return name.trimmed();
}

} // namespace

QByteArray mailEncodeHeaderWords(const QString& text) {
    if (mimeIsPrintableAscii(text)) return text.toLatin1();
    // 75 characters per word: "=?UTF-8?B?" and "?=" leave 63 for base64, so 45 bytes of UTF-8.
    constexpr qsizetype kBytesPerWord = 45;
    QByteArray out;
    QByteArray chunk;
    const auto flush = [&] {
        if (chunk.isEmpty()) return;
        if (!out.isEmpty()) out += ' ';
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        if (chunk.size() + bytes.size() > kBytesPerWord) flush();
        chunk += bytes;
        i += n;
    }
    flush();
    return out;
}

QByteArray mailQuotedPrintable(const QByteArray& crlfText) {
    static const char hex[] = "0123456789ABCDEF";
    constexpr qsizetype kLine = 76;
    QByteArray out;
    out.reserve(crlfText.size() + crlfText.size() / 8 + 16);
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = crlfText.indexOf("\r\n", from);
        const qsizetype stop = end < 0 ? crlfText.size() : end;
        qsizetype column = 0;
        for (qsizetype i = from; i < stop; ++i) {
            const unsigned char c = static_cast<unsigned char>(crlfText[i]);
            const bool last = i + 1 == stop;
            // White space stands as itself, except at the end of a line where transports drop it.
            const bool plain = (c == ' ' || c == '\t') ? !last : (c >= 33 && c <= 126 && c != '=');
            const qsizetype width = plain ? 1 : 3;
            // A soft break keeps room for its "=", unless this is the line's last character.
            if (column + width > (last ? kLine : kLine - 1)) {
                out.append("=\r\n", 3);
                column = 0;
            }
            if (plain) {
                out.append(char(c));
            } else {
                out.append('=');
                out.append(hex[c >> 4]);
                out.append(hex[c & 15]);
            }
            column += width;
        }
        if (end < 0) break;
        out.append("\r\n", 2);
        from = end + 2;
    }
    return out;
}

QString mailNewMessageId(const QString& address) {
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    QString domain = at < 0 ? QString() : address.mid(at + 1).trimmed();
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9.-]{1,253}$"));
    if (!hostName.match(domain).hasMatch()) domain = QStringLiteral("localhost");
    return QLatin1Char('<') + QString::fromLatin1(crypto::randomBytes(16).toHex()) + QLatin1Char('@') + domain.toLower() + QLatin1Char('>');
}

QStringList mailReplyReferences(const QString& messageId, const QStringList& thread) {
    static const QRegularExpression id(QStringLiteral("<[^<>\\s]+>"));
    QStringList out;
    const auto add = [&out](const QString& text) {
        for (QRegularExpressionMatchIterator it = id.globalMatch(text); it.hasNext();) {
            const QString one = it.next().captured(0);
            if (!out.contains(one)) out.append(one);
        }
    };
    for (const QString& one : thread) add(one);
    // The answered message last, where readers look for the parent.
    const QRegularExpressionMatch own = id.match(messageId);
    if (own.hasMatch()) {
        out.removeAll(own.captured(0));
        out.append(own.captured(0));
    }
    // The oldest and the newest stay when a long thread is cut.
    while (out.size() > 20) out.removeAt(1);
    return out;
}

std::optional<MailAddress> mailParseRecipient(const QString& entry) {
    for (QChar c : entry)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0)) return std::nullopt;
    const QString trimmed = entry.trimmed();
    QString name;
    QString address = trimmed;
    if (trimmed.endsWith(QLatin1Char('>'))) {
        const qsizetype open = trimmed.lastIndexOf(QLatin1Char('<'));
        if (open < 0) return std::nullopt;
        address = trimmed.mid(open + 1, trimmed.size() - open - 2).trimmed();
        name = trimmed.left(open).trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) {
            name = name.mid(1, name.size() - 2);
            name.replace(QStringLiteral("\\\""), QStringLiteral("\""));
            name.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        } else if (name.contains(QLatin1Char('<')) || name.contains(QLatin1Char('>')) || name.contains(QLatin1Char(',')) ||
                   name.contains(QLatin1Char('@')) || name.contains(QLatin1Char(';'))) {
            return std::nullopt;
        }
    }
    static const QRegularExpression local(QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*$"));
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || at == address.size() - 1 || address.size() > 254) return std::nullopt;
    const QString localPart = address.left(at), domain = address.mid(at + 1);
    if (localPart.size() > 64 || !local.match(localPart).hasMatch()) return std::nullopt;
    const QStringList labels = domain.split(QLatin1Char('.'));
    for (const QString& l : labels)
        if (!label.match(l).hasMatch()) return std::nullopt;
    return MailAddress{mimeTidyName(name), address};
}

QByteArray mailBuildMessage(const MailOutgoing& message) {
    // libetpan writes bodies byte by byte; every body goes in as a marker line that its encoded
    // form replaces in one pass afterwards. The marker is random, so no text of the mail holds it.
    const QByteArray bodyMarker = "zvbody" + QUuid::createUuid().toRfc4122().toHex() + '-';
    // A body already in its form (the text, a message), or a file's bytes that are encoded
    // straight into the message: no second copy of a large file waits for the assembly.
    struct Body {
        QByteArray ready;
        const QByteArray* base64Of = nullptr;
        qsizetype size() const { return base64Of ? mimeBase64LinesSize(base64Of->size()) : ready.size(); }
    };
    std::vector<Body> bodies;
    const auto encodedLeaf = [&](MailMimeLeaf leaf, Body body) {
        leaf.body = bodyMarker + QByteArray::number(qsizetype(bodies.size())) + "\r\n";
        bodies.push_back(std::move(body));
        return leaf;
    };
    const auto mailbox = [](const MailAddress& a) {
        const QString name = mimeTidyName(a.name);
        return MailMimeMailbox{name.isEmpty() ? QByteArray() : mailEncodeHeaderWords(name), a.address.toLatin1()};
    };
    // Identifiers as libetpan takes them: without their angle brackets, which it writes itself.
    const auto bare = [](const QString& id) {
        QString t = id.trimmed();
        if (t.startsWith(QLatin1Char('<'))) t.remove(0, 1);
        if (t.endsWith(QLatin1Char('>'))) t.chop(1);
        return t.toLatin1();
    };
    const auto idList = [&](const QStringList& ids) -> std::optional<QList<QByteArray>> {
        if (ids.isEmpty()) return std::nullopt;
        QList<QByteArray> out;
        for (const QString& id : ids) {
            const QByteArray one = bare(id);
            if (one.isEmpty() || one.contains('<') || one.contains('>') || one.contains(' ') || one.contains('\r') || one.contains('\n'))
                continue;
            out.append(one);
        }
        return out;
    };
    MailMimeDraft draft;
    draft.from = mailbox(message.from);
    for (const MailAddress& a : message.to) draft.to.append(mailbox(a));
    for (const MailAddress& a : message.cc) draft.cc.append(mailbox(a));
    QString subject = message.subject;
    subject.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    draft.subject = mailEncodeHeaderWords(mimeTidyName(subject));
    draft.messageId = bare(mailNewMessageId(message.from.address));
    QStringList references = message.references;
    if (message.inReplyTo && !references.contains(message.inReplyTo->trimmed())) references.append(message.inReplyTo->trimmed());
    if (message.inReplyTo) draft.inReplyTo = idList({*message.inReplyTo});
    draft.references = idList(references);

    QByteArray body = message.body.toUtf8();
    body.replace("\r\n", "\n");
    body.replace('\r', '\n');
    body.replace("\n", "\r\n");
    MailMimeLeaf text;
    text.mediaType = "text/plain";
    text.params = {{"charset", "utf-8"}};
    text.mechanism = MailMimeMechanism::quotedPrintable;
    draft.text = encodedLeaf(std::move(text), Body{mailQuotedPrintable(body)});
    for (const MailOutgoingAttachment& file : message.attachments) {
        const QString name = mimeTidyName(file.fileName);
        MailMimeLeaf leaf;
        leaf.mediaType = file.mediaType.isEmpty() ? QByteArray("application/octet-stream") : file.mediaType.toLatin1().toLower();
        // A message goes as itself where its bytes can (7-bit lines, as message/rfc822
        // requires), else as a file like any other.
        std::optional<QByteArray> asMessage;
        if (leaf.mediaType == "message/rfc822") {
            asMessage = mimeMessageBody(file.bytes);
            if (!asMessage) leaf.mediaType = "application/octet-stream";
        } else if (leaf.mediaType.startsWith("message/") || leaf.mediaType.startsWith("multipart/")) {
            leaf.mediaType = "application/octet-stream";
        }
        leaf.mechanism = asMessage ? MailMimeMechanism::sevenBit : MailMimeMechanism::base64;
        // Quotes and backslashes go encoded too, where no quoted string has to carry them.
        const bool ascii = mimeIsPrintableAscii(name) && !name.contains(QLatin1Char('"')) && !name.contains(QLatin1Char('\\'));
        // An ASCII name stands as it is; another goes as RFC 2231 beside an encoded-word form for
        // readers that know only that.
        leaf.attachment = true;
        leaf.fileName = ascii ? name.toLatin1() : mailEncodeHeaderWords(name);
        if (!ascii) leaf.fileNameExtended = "UTF-8''" + mimePercent(name);
        leaf.size = file.bytes.size();
        if (!asMessage) leaf.params.append({"name", leaf.fileName});
        draft.files.append(encodedLeaf(std::move(leaf), asMessage ? Body{std::move(*asMessage)} : Body{{}, &file.bytes}));
    }
    const QByteArray shell = mimeEngine().write(draft);
    // The markers' room is left over at the end and cut.
    qsizetype total = shell.size();
    for (const Body& one : bodies) total += one.size();
    QByteArray written(total, Qt::Uninitialized);
    char* o = written.data();
    const auto copy = [&o](QByteArrayView bytes) {
        if (bytes.isEmpty()) return;
        std::memcpy(o, bytes.data(), size_t(bytes.size()));
        o += bytes.size();
    };
    qsizetype done = 0;
    qsizetype index = 0;
    for (const Body& one : bodies) {
        const QByteArray& marker = index == 0 ? draft.text.body : draft.files.at(index - 1).body;
        ++index;
        const qsizetype at = shell.indexOf(marker, done);
        if (at < 0) throw std::runtime_error("cannot write the message");
        copy(QByteArrayView(shell).sliced(done, at - done));
        if (one.base64Of)
            o = mimeWriteBase64Lines(*one.base64Of, o);
        else
            copy(one.ready);
        done = at + marker.size();
    }
    copy(QByteArrayView(shell).sliced(done));
    written.truncate(o - written.constData());
    return written;
}

} // namespace zelvora
