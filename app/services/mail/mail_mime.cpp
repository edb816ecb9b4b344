#include "services/mail/mail_mime.h"

#include "services/mail/mail_header_decode.h"
#include "util/crypto/crypto.h"

#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>
#include <algorithm>
#include <cstring>
#include <list>
#include <vector>
#include <libetpan/libetpan.h>

namespace zelvora {

namespace {

QString mimeText(const char* s) {
    if (!s) return {};
    QString t = QString::fromUtf8(s);
    // Folded header lines come back with their line breaks.
    t.replace(QStringLiteral("\r\n"), QString());
    t.replace(QLatin1Char('\n'), QString());
    return t;
}

void mimeMailboxes(const mailimf_mailbox_list* list, QList<MailAddress>& out) {
    if (!list || !list->mb_list) return;
    for (clistiter* it = clist_begin(list->mb_list); it; it = clist_next(it)) {
        const auto* mb = static_cast<const mailimf_mailbox*>(clist_content(it));
        if (mb) out.append({mimeText(mb->mb_display_name), mimeText(mb->mb_addr_spec)});
    }
}

void mimeAddresses(const mailimf_address_list* list, QList<MailAddress>& out) {
    if (!list || !list->ad_list) return;
    for (clistiter* it = clist_begin(list->ad_list); it; it = clist_next(it)) {
        const auto* ad = static_cast<const mailimf_address*>(clist_content(it));
        if (!ad) continue;
        if (ad->ad_type == MAILIMF_ADDRESS_MAILBOX && ad->ad_data.ad_mailbox)
            out.append({mimeText(ad->ad_data.ad_mailbox->mb_display_name), mimeText(ad->ad_data.ad_mailbox->mb_addr_spec)});
        else if (ad->ad_type == MAILIMF_ADDRESS_GROUP && ad->ad_data.ad_group)
            mimeMailboxes(ad->ad_data.ad_group->grp_mb_list, out);
    }
}

std::optional<QDateTime> mimeDate(const mailimf_date_time* dt) {
    if (!dt) return std::nullopt;
    const QDate day(dt->dt_year, dt->dt_month, dt->dt_day);
    const QTime time(dt->dt_hour, dt->dt_min, dt->dt_sec);
    if (!day.isValid() || !time.isValid()) return std::nullopt;
    // The zone is written as +hhmm in one number: 900 is nine hours east.
    const int zone = dt->dt_zone;
    const int sign = zone < 0 ? -1 : 1;
    const int hhmm = zone * sign;
    if (hhmm % 100 >= 60 || hhmm > 1400) return std::nullopt;
    const int offset = sign * ((hhmm / 100) * 3600 + (hhmm % 100) * 60);
    const QDateTime t(day, time, Qt::OffsetFromUTC, offset);
    if (!t.isValid()) return std::nullopt;
    return t.toUTC();
}

void mimeIdList(const clist* ids, QStringList& out) {
    if (!ids) return;
    for (clistiter* it = clist_begin(const_cast<clist*>(ids)); it; it = clist_next(it))
        if (const auto* id = static_cast<const char*>(clist_content(it)); id && *id) out.append(QLatin1Char('<') + mimeText(id) + QLatin1Char('>'));
}

void mimeReadFields(const mailimf_fields* fields, MailParsedMessage& m) {
    if (!fields || !fields->fld_list) return;
    bool fromSeen = false, toSeen = false, ccSeen = false;
    QStringList references, inReplyTo;
    for (clistiter* it = clist_begin(fields->fld_list); it; it = clist_next(it)) {
        const auto* f = static_cast<const mailimf_field*>(clist_content(it));
        if (!f) continue;
        switch (f->fld_type) {
        case MAILIMF_FIELD_FROM:
            if (!fromSeen && f->fld_data.fld_from) mimeMailboxes(f->fld_data.fld_from->frm_mb_list, m.from);
            fromSeen = true;
            break;
        case MAILIMF_FIELD_TO:
            if (!toSeen && f->fld_data.fld_to) mimeAddresses(f->fld_data.fld_to->to_addr_list, m.to);
            toSeen = true;
            break;
        case MAILIMF_FIELD_CC:
            if (!ccSeen && f->fld_data.fld_cc) mimeAddresses(f->fld_data.fld_cc->cc_addr_list, m.cc);
            ccSeen = true;
            break;
        case MAILIMF_FIELD_SUBJECT:
            if (!m.subject && f->fld_data.fld_subject) m.subject = mimeText(f->fld_data.fld_subject->sbj_value).trimmed();
            break;
        case MAILIMF_FIELD_ORIG_DATE:
            if (!m.date && f->fld_data.fld_orig_date) m.date = mimeDate(f->fld_data.fld_orig_date->dt_date_time);
            break;
        case MAILIMF_FIELD_REFERENCES:
            if (f->fld_data.fld_references) {
                references.clear();
                mimeIdList(f->fld_data.fld_references->mid_list, references);
            }
            break;
        case MAILIMF_FIELD_IN_REPLY_TO:
            if (f->fld_data.fld_in_reply_to) mimeIdList(f->fld_data.fld_in_reply_to->mid_list, inReplyTo);
            break;
        case MAILIMF_FIELD_MESSAGE_ID:
            if (!m.messageId && f->fld_data.fld_message_id)
                m.messageId = QLatin1Char('<') + mimeText(f->fld_data.fld_message_id->mid_value) + QLatin1Char('>');
            break;
        default: break;
        }
    }
    m.references = references.isEmpty() ? inReplyTo : references;
}

constexpr int kMimeMaxDepth = 64;
constexpr int kMimeMaxParts = 10000;

bool mimeIsAttachment(const mailmime_fields* fields) {
    if (!fields || !fields->fld_list) return false;
    for (clistiter* it = clist_begin(fields->fld_list); it; it = clist_next(it)) {
        const auto* f = static_cast<const mailmime_field*>(clist_content(it));
        if (f && f->fld_type == MAILMIME_FIELD_DISPOSITION && f->fld_data.fld_disposition &&
            f->fld_data.fld_disposition->dsp_type &&
            f->fld_data.fld_disposition->dsp_type->dsp_type == MAILMIME_DISPOSITION_TYPE_ATTACHMENT)
            return true;
    }
    return false;
}

// Walks the parts, no deeper than 64 and no more than 10,000 of them.
bool mimeHasAttachment(const mailmime* mime, int depth, int& parts) {
    if (!mime || depth > kMimeMaxDepth || ++parts > kMimeMaxParts) return false;
    if (mimeIsAttachment(mime->mm_mime_fields)) return true;
    if (mime->mm_type == MAILMIME_MULTIPLE && mime->mm_data.mm_multipart.mm_mp_list) {
        for (clistiter* it = clist_begin(mime->mm_data.mm_multipart.mm_mp_list); it; it = clist_next(it))
            if (mimeHasAttachment(static_cast<const mailmime*>(clist_content(it)), depth + 1, parts)) return true;
    } else if (mime->mm_type == MAILMIME_MESSAGE) {
        return mimeHasAttachment(mime->mm_data.mm_message.mm_msg_mime, depth + 1, parts);
    }
    return false;
}

QString mimeMediaType(const mailmime_content* ct) {
    if (!ct || !ct->ct_type) return {};
    QString type;
    const mailmime_type* t = ct->ct_type;
    if (t->tp_type == MAILMIME_TYPE_DISCRETE_TYPE && t->tp_data.tp_discrete_type) {
        switch (t->tp_data.tp_discrete_type->dt_type) {
        case MAILMIME_DISCRETE_TYPE_TEXT: type = QStringLiteral("text"); break;
        case MAILMIME_DISCRETE_TYPE_IMAGE: type = QStringLiteral("image"); break;
        case MAILMIME_DISCRETE_TYPE_AUDIO: type = QStringLiteral("audio"); break;
        case MAILMIME_DISCRETE_TYPE_VIDEO: type = QStringLiteral("video"); break;
        case MAILMIME_DISCRETE_TYPE_APPLICATION: type = QStringLiteral("application"); break;
        default: type = mimeText(t->tp_data.tp_discrete_type->dt_extension); break;
        }
    } else if (t->tp_type == MAILMIME_TYPE_COMPOSITE_TYPE && t->tp_data.tp_composite_type) {
        switch (t->tp_data.tp_composite_type->ct_type) {
        case MAILMIME_COMPOSITE_TYPE_MESSAGE: type = QStringLiteral("message"); break;
        case MAILMIME_COMPOSITE_TYPE_MULTIPART: type = QStringLiteral("multipart"); break;
        default: type = mimeText(t->tp_data.tp_composite_type->ct_token); break;
        }
    }
    if (type.isEmpty()) return {};
    return (type + QLatin1Char('/') + mimeText(ct->ct_subtype)).toLower();
}

std::optional<QString> mimeParameter(const mailmime_content* ct, const char* name) {
    if (!ct || !ct->ct_parameters) return std::nullopt;
    for (clistiter* it = clist_begin(ct->ct_parameters); it; it = clist_next(it)) {
        const auto* p = static_cast<const mailmime_parameter*>(clist_content(it));
        if (p && p->pa_name && qstricmp(p->pa_name, name) == 0) return mimeText(p->pa_value);
    }
    return std::nullopt;
}

QByteArray mimeUndoQuotedPrintable(const QByteArray& raw) {
    size_t index = 0;
    char* out = nullptr;
    size_t length = 0;
    QByteArray bytes;
    if (mailmime_part_parse(raw.constData(), size_t(raw.size()), &index, MAILMIME_MECHANISM_QUOTED_PRINTABLE, &out, &length) ==
            MAILIMF_NO_ERROR &&
        out) {
        bytes = QByteArray(out, qsizetype(length));
        mailmime_decoded_part_free(out);
    }
    return bytes;
}

// The message up to the first part that lies deeper than kMimeMaxDepth or past kMimeMaxParts, as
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
                if (qsizetype(_open.size()) > kMimeMaxDepth || ++_parts > kMimeMaxParts) return delimiter >= 0 ? delimiter : at;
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

struct MimeWalk {
    MailMimeTree& tree;
    // The parsed message's buffer, when the walk may take it for the bytes of its only part.
    QByteArray* lend = nullptr;
    int count = 0;

    // The part's bytes as sent: the lent buffer cut in place to them, else a copy.
    QByteArray sentBytes(const char* text, qsizetype size) {
        if (lend && lend->isDetached() && text >= lend->constData() && text + size <= lend->constData() + lend->size()) {
            const qsizetype from = text - lend->constData();
            QByteArray bytes = std::move(*lend);
            lend = nullptr;
            // Neither moves what stays: the parser's pointers into the buffer stay good.
            bytes.truncate(from + size);
            bytes.remove(0, from);
            return bytes;
        }
        return QByteArray(text, size);
    }

    void leaf(const mailmime* mime, const QString& number) {
        MailMimePart part;
        part.number = number;
        part.mediaType = mimeMediaType(mime->mm_content_type);
        if (part.mediaType.isEmpty()) part.mediaType = QStringLiteral("text/plain");
        part.charset = mimeParameter(mime->mm_content_type, "charset");
        part.fileName = mimeParameter(mime->mm_content_type, "name");
        int encoding = MAILMIME_MECHANISM_8BIT;
        if (mime->mm_mime_fields && mime->mm_mime_fields->fld_list) {
            for (clistiter* it = clist_begin(mime->mm_mime_fields->fld_list); it; it = clist_next(it)) {
                const auto* f = static_cast<const mailmime_field*>(clist_content(it));
                if (!f) continue;
                if (f->fld_type == MAILMIME_FIELD_TRANSFER_ENCODING && f->fld_data.fld_encoding) {
                    encoding = f->fld_data.fld_encoding->enc_type;
                    switch (encoding) {
                    case MAILMIME_MECHANISM_7BIT: part.transferEncoding = QStringLiteral("7bit"); break;
                    case MAILMIME_MECHANISM_8BIT: part.transferEncoding = QStringLiteral("8bit"); break;
                    case MAILMIME_MECHANISM_BINARY: part.transferEncoding = QStringLiteral("binary"); break;
                    case MAILMIME_MECHANISM_QUOTED_PRINTABLE: part.transferEncoding = QStringLiteral("quoted-printable"); break;
                    case MAILMIME_MECHANISM_BASE64: part.transferEncoding = QStringLiteral("base64"); break;
                    default: part.transferEncoding = mimeText(f->fld_data.fld_encoding->enc_token).toLower(); break;
                    }
                } else if (f->fld_type == MAILMIME_FIELD_ID && f->fld_data.fld_id) {
                    part.contentId = mimeText(f->fld_data.fld_id);
                } else if (f->fld_type == MAILMIME_FIELD_DISPOSITION && f->fld_data.fld_disposition) {
                    const mailmime_disposition* d = f->fld_data.fld_disposition;
                    if (d->dsp_type && d->dsp_type->dsp_type == MAILMIME_DISPOSITION_TYPE_ATTACHMENT)
                        part.disposition = QStringLiteral("attachment");
                    else if (d->dsp_type && d->dsp_type->dsp_type == MAILMIME_DISPOSITION_TYPE_INLINE)
                        part.disposition = QStringLiteral("inline");
                    for (clistiter* p = d->dsp_parms ? clist_begin(d->dsp_parms) : nullptr; p; p = clist_next(p)) {
                        const auto* parm = static_cast<const mailmime_disposition_parm*>(clist_content(p));
                        if (!parm) continue;
                        if (parm->pa_type == MAILMIME_DISPOSITION_PARM_FILENAME) part.fileName = mimeText(parm->pa_data.pa_filename);
                        if (parm->pa_type == MAILMIME_DISPOSITION_PARM_SIZE) part.dispositionSize = qint64(parm->pa_data.pa_size);
                        // RFC 2231 "filename*=charset'lang'%XX": kept in that form for the name repair.
                        if (parm->pa_type == MAILMIME_DISPOSITION_PARM_PARAMETER && parm->pa_data.pa_parameter &&
                            parm->pa_data.pa_parameter->pa_name && qstricmp(parm->pa_data.pa_parameter->pa_name, "filename*") == 0 &&
                            !part.fileName)
                            part.fileName = mimeText(parm->pa_data.pa_parameter->pa_value);
                    }
                }
            }
        }
        // An attached message is kept whole, as the file it was.
        const mailmime_data* body = mime->mm_type == MAILMIME_SINGLE ? mime->mm_data.mm_single : mime->mm_body;
        if (body && body->dt_type == MAILMIME_DATA_TEXT && body->dt_data.dt_text.dt_data) {
            const char* text = body->dt_data.dt_text.dt_data;
            const qsizetype textSize = qsizetype(body->dt_data.dt_text.dt_length);
            if (encoding == MAILMIME_MECHANISM_BASE64) {
                // Qt's decoder is several times quicker on large attachments and skips the same
                // bytes outside the alphabet; it only drops a lone sextet at the end, which makes no byte.
                part.decoded = QByteArray::fromBase64(QByteArray::fromRawData(text, textSize));
                part.content = part.decoded;
            } else {
                part.content = sentBytes(text, textSize);
                part.decoded = encoding == MAILMIME_MECHANISM_QUOTED_PRINTABLE ? mimeUndoQuotedPrintable(part.content) : part.content;
            }
        }
        tree.parts.append(std::move(part));
    }

    void walk(const mailmime* mime, const QString& number, int depth) {
        if (!mime) return;
        if (depth > kMimeMaxDepth || count >= kMimeMaxParts) {
            tree.truncated = true;
            return;
        }
        ++count;
        if (mime->mm_type == MAILMIME_SINGLE) {
            leaf(mime, number.isEmpty() ? QStringLiteral("1") : number);
        } else if (mime->mm_type == MAILMIME_MULTIPLE && mime->mm_data.mm_multipart.mm_mp_list) {
            int i = 0;
            for (clistiter* it = clist_begin(mime->mm_data.mm_multipart.mm_mp_list); it; it = clist_next(it)) {
                ++i;
                walk(static_cast<const mailmime*>(clist_content(it)), number.isEmpty() ? QString::number(i) : number + u'.' + QString::number(i), depth + 1);
                if (tree.truncated) return;
            }
        } else if (mime->mm_type == MAILMIME_MESSAGE && depth > 0 && mimeIsAttachment(mime->mm_mime_fields)) {
            leaf(mime, number.isEmpty() ? QStringLiteral("1") : number);
        } else if (mime->mm_type == MAILMIME_MESSAGE) {
            walk(mime->mm_data.mm_message.mm_msg_mime, number, depth + 1);
        }
    }
};

} // namespace

namespace {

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
    size_t index = 0;
    mailmime* mime = nullptr;
    if (mailmime_parse(within.constData(), size_t(within.size()), &index, &mime) != MAILIMF_NO_ERROR || !mime) {
        tree.truncated = cut;
        return tree;
    }
    tree.parsed = true;
    const mailmime* top = mime->mm_type == MAILMIME_MESSAGE ? mime->mm_data.mm_message.mm_msg_mime : mime;
    if (top) {
        tree.topMediaType = mimeMediaType(top->mm_content_type);
        if (tree.topMediaType.isEmpty()) tree.topMediaType = QStringLiteral("text/plain");
        tree.topParts = top->mm_type == MAILMIME_MULTIPLE && top->mm_data.mm_multipart.mm_mp_list
                            ? int(clist_count(top->mm_data.mm_multipart.mm_mp_list))
                            : -1;
    }
    MimeWalk walk{tree};
    // Only a message of one part: a part's bytes holding the whole buffer would keep the other
    // parts' bytes in memory twice, for as long as the tree lives.
    if (mayLend && top && top->mm_type == MAILMIME_SINGLE) walk.lend = &within;
    walk.walk(mime, QString(), 0);
    mailmime_free(mime);
    tree.truncated = tree.truncated || cut;
    return tree;
}

} // namespace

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
    size_t index = 0;
    mailimf_fields* fields = nullptr;
    if (mailimf_fields_parse(headers.constData(), size_t(headers.size()), &index, &fields) == MAILIMF_NO_ERROR && fields) {
        mimeReadFields(fields, m);
        mailimf_fields_free(fields);
    }
    return m;
}

MailParsedMessage MailParsedMessage::parseMessage(const QByteArray& rfc822) {
    MailParsedMessage m = parseHeaders(rfc822);
    bool cut = false;
    const QByteArray within = rfc822.size() > MailMimeTree::kMaxBytes ? QByteArray() : mimeWithinLimits(rfc822, cut);
    size_t index = 0;
    mailmime* mime = nullptr;
    if (!within.isEmpty() && mailmime_parse(within.constData(), size_t(within.size()), &index, &mime) == MAILIMF_NO_ERROR && mime) {
        int parts = 0;
        m.hasAttachment = mimeHasAttachment(mime, 0, parts);
        mailmime_free(mime);
    }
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

char* mimeDup(const QByteArray& text) { return strdup(text.constData()); }

// Frees what libetpan did not take over when a step fails half way.
struct MimeOwned {
    mailmime* mime = nullptr;
    ~MimeOwned() {
        if (mime) mailmime_free(mime);
    }
};

// `body` in base64 as a message carries it: lines of 76 characters, each ended by CRLF. Written
// in one pass straight into the lines: a file of many megabytes is encoded while the connection
// waits for it.
QByteArray mimeBase64Lines(const QByteArray& body) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    constexpr qsizetype kLineBytes = 57; // 76 characters
    const auto* in = reinterpret_cast<const unsigned char*>(body.constData());
    const qsizetype size = body.size();
    const qsizetype chars = (size + 2) / 3 * 4;
    QByteArray out(chars + (size + kLineBytes - 1) / kLineBytes * 2, Qt::Uninitialized);
    char* o = out.data();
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
    return out;
}

// A leaf whose body libetpan writes as it stands: `body` is already in its transfer encoding.
// Always a single part, even for message/rfc822, whose nested-message form needs header fields
// of its own that a file's bytes do not give.
mailmime* mimeLeaf(const QByteArray& mediaType, const QList<std::pair<QByteArray, QByteArray>>& params, mailmime_fields* fields,
                   const QByteArray& body, int mechanism) {
    mailmime_content* content = mailmime_content_new_with_str(mediaType.constData());
    if (!content) {
        mailmime_fields_free(fields);
        throw std::runtime_error("bad media type");
    }
    for (const auto& [name, value] : params) {
        // The library copies both strings.
        mailmime_parameter* param = mailmime_param_new_with_data(const_cast<char*>(name.constData()), const_cast<char*>(value.constData()));
        if (!param || clist_append(content->ct_parameters, param) != 0) {
            mailmime_content_free(content);
            mailmime_fields_free(fields);
            throw std::runtime_error("out of memory");
        }
    }
    // libetpan keeps a pointer to the bytes, which outlive the write.
    mailmime_data* data = mailmime_data_new(MAILMIME_DATA_TEXT, mechanism, 1, body.constData(), size_t(body.size()), nullptr);
    if (!data) {
        mailmime_content_free(content);
        mailmime_fields_free(fields);
        throw std::runtime_error("out of memory");
    }
    mailmime* part = mailmime_new(MAILMIME_SINGLE, nullptr, 0, fields, content, data, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!part) {
        mailmime_data_free(data);
        mailmime_content_free(content);
        mailmime_fields_free(fields);
        throw std::runtime_error("out of memory");
    }
    return part;
}

// A message file as a message/rfc822 part carries it: 7-bit lines of at most 998 bytes ended by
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
    std::list<QByteArray> markers;
    QList<QByteArray> encodedBodies;
    const auto encodedLeaf = [&](const QByteArray& mediaType, const QList<std::pair<QByteArray, QByteArray>>& params,
                                 mailmime_fields* fields, QByteArray encoded, int mechanism) {
        encodedBodies.push_back(std::move(encoded));
        markers.push_back(bodyMarker + QByteArray::number(qsizetype(markers.size())) + "\r\n");
        return mimeLeaf(mediaType, params, fields, markers.back(), mechanism);
    };
    const auto mailbox = [](const MailAddress& a) -> mailimf_mailbox* {
        const QString name = mimeTidyName(a.name);
        return mailimf_mailbox_new(name.isEmpty() ? nullptr : mimeDup(mailEncodeHeaderWords(name)), mimeDup(a.address.toLatin1()));
    };
    const auto addressList = [&](const QList<MailAddress>& list) -> mailimf_address_list* {
        if (list.isEmpty()) return nullptr;
        mailimf_address_list* out = mailimf_address_list_new_empty();
        for (const MailAddress& a : list) {
            mailimf_address* address = mailimf_address_new(MAILIMF_ADDRESS_MAILBOX, mailbox(a), nullptr);
            if (!address || mailimf_address_list_add(out, address) != 0) {
                mailimf_address_list_free(out);
                throw std::runtime_error("out of memory");
            }
        }
        return out;
    };
    // Identifiers as libetpan takes them: without their angle brackets, which it writes itself.
    const auto bare = [](const QString& id) {
        QString t = id.trimmed();
        if (t.startsWith(QLatin1Char('<'))) t.remove(0, 1);
        if (t.endsWith(QLatin1Char('>'))) t.chop(1);
        return t.toLatin1();
    };
    const auto idList = [&](const QStringList& ids) -> clist* {
        if (ids.isEmpty()) return nullptr;
        clist* list = clist_new();
        if (!list) throw std::runtime_error("out of memory");
        for (const QString& id : ids) {
            const QByteArray one = bare(id);
            if (one.isEmpty() || one.contains('<') || one.contains('>') || one.contains(' ') || one.contains('\r') || one.contains('\n'))
                continue;
            char* copy = mimeDup(one);
            if (!copy || clist_append(list, copy) != 0) {
                free(copy);
                for (clistiter* it = clist_begin(list); it; it = clist_next(it)) free(clist_content(it));
                clist_free(list);
                throw std::runtime_error("out of memory");
            }
        }
        return list;
    };
    mailimf_mailbox_list* from = mailimf_mailbox_list_new_empty();
    mailimf_mailbox_list_add(from, mailbox(message.from));
    mailimf_address_list* to = addressList(message.to);
    mailimf_address_list* cc = addressList(message.cc);
    QString subject = message.subject;
    subject.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QStringList references = message.references;
    if (message.inReplyTo && !references.contains(message.inReplyTo->trimmed())) references.append(message.inReplyTo->trimmed());
    mailimf_fields* fields = mailimf_fields_new_with_data_all(
        mailimf_get_current_date(), from, nullptr, nullptr, to, cc, nullptr, mimeDup(bare(mailNewMessageId(message.from.address))),
        message.inReplyTo ? idList({*message.inReplyTo}) : nullptr, idList(references), mimeDup(mailEncodeHeaderWords(mimeTidyName(subject))));
    if (!fields) throw std::runtime_error("out of memory");

    MimeOwned root;
    root.mime = mailmime_new_message_data(nullptr);
    if (!root.mime) {
        mailimf_fields_free(fields);
        throw std::runtime_error("out of memory");
    }
    mailmime_set_imf_fields(root.mime, fields);

    QByteArray body = message.body.toUtf8();
    body.replace("\r\n", "\n");
    body.replace('\r', '\n');
    body.replace("\n", "\r\n");
    mailmime* text = encodedLeaf("text/plain", {{"charset", "utf-8"}}, mailmime_fields_new_encoding(MAILMIME_MECHANISM_QUOTED_PRINTABLE),
                                 mailQuotedPrintable(body), MAILMIME_MECHANISM_QUOTED_PRINTABLE);
    if (message.attachments.isEmpty()) {
        if (mailmime_smart_add_part(root.mime, text) != MAILIMF_NO_ERROR) {
            mailmime_free(text);
            throw std::runtime_error("cannot build the message");
        }
    } else {
        mailmime* mixed = mailmime_multiple_new("multipart/mixed");
        mailmime* alternative = mailmime_multiple_new("multipart/alternative");
        if (!mixed || !alternative) throw std::runtime_error("out of memory");
        mailmime_smart_add_part(alternative, text);
        mailmime_smart_add_part(mixed, alternative);
        if (mailmime_smart_add_part(root.mime, mixed) != MAILIMF_NO_ERROR) {
            mailmime_free(mixed);
            throw std::runtime_error("cannot build the message");
        }
        for (const MailOutgoingAttachment& file : message.attachments) {
            const QString name = mimeTidyName(file.fileName);
            QByteArray mediaType = file.mediaType.isEmpty() ? QByteArray("application/octet-stream") : file.mediaType.toLatin1().toLower();
            // A message goes as itself where its bytes can (7-bit lines, as message/rfc822
            // requires), else as a file like any other.
            std::optional<QByteArray> asMessage;
            if (mediaType == "message/rfc822") {
                asMessage = mimeMessageBody(file.bytes);
                if (!asMessage) mediaType = "application/octet-stream";
            } else if (mediaType.startsWith("message/") || mediaType.startsWith("multipart/")) {
                mediaType = "application/octet-stream";
            }
            const int mechanism = asMessage ? MAILMIME_MECHANISM_7BIT : MAILMIME_MECHANISM_BASE64;
            // Quotes and backslashes go encoded too, where no quoted string has to carry them.
            const bool ascii = mimeIsPrintableAscii(name) && !name.contains(QLatin1Char('"')) && !name.contains(QLatin1Char('\\'));
            // An ASCII name stands as it is; another goes as RFC 2231 beside an encoded-word
            // form for readers that know only that.
            mailmime_fields* partFields = mailmime_fields_new_filename(MAILMIME_DISPOSITION_TYPE_ATTACHMENT,
                                                                       mimeDup(ascii ? name.toLatin1() : mailEncodeHeaderWords(name)), mechanism);
            if (!partFields) throw std::runtime_error("out of memory");
            for (clistiter* it = clist_begin(partFields->fld_list); it; it = clist_next(it)) {
                auto* field = static_cast<mailmime_field*>(clist_content(it));
                if (field->fld_type != MAILMIME_FIELD_DISPOSITION) continue;
                mailmime_disposition* dsp = field->fld_data.fld_disposition;
                mailmime_disposition_parm* size =
                    mailmime_disposition_parm_new(MAILMIME_DISPOSITION_PARM_SIZE, nullptr, nullptr, nullptr, nullptr, size_t(file.bytes.size()), nullptr);
                if (size) clist_append(dsp->dsp_parms, size);
                if (!ascii) {
                    mailmime_parameter* ext = mailmime_parameter_new(strdup("filename*"), mimeDup("UTF-8''" + mimePercent(name)));
                    mailmime_disposition_parm* extParm =
                        ext ? mailmime_disposition_parm_new(MAILMIME_DISPOSITION_PARM_PARAMETER, nullptr, nullptr, nullptr, nullptr, 0, ext) : nullptr;
                    if (extParm) clist_append(dsp->dsp_parms, extParm);
                }
            }
            QList<std::pair<QByteArray, QByteArray>> params;
            if (!asMessage) params.append({"name", ascii ? name.toLatin1() : mailEncodeHeaderWords(name)});
            mailmime* part = encodedLeaf(mediaType, params, partFields, asMessage ? *asMessage : mimeBase64Lines(file.bytes), mechanism);
            if (mailmime_smart_add_part(mixed, part) != MAILIMF_NO_ERROR) {
                mailmime_free(part);
                throw std::runtime_error("cannot add an attachment");
            }
        }
    }
    MMAPString* out = mmap_string_new("");
    if (!out) throw std::runtime_error("out of memory");
    int col = 0;
    const int r = mailmime_write_mem(out, &col, root.mime);
    if (r != MAILIMF_NO_ERROR) {
        mmap_string_free(out);
        throw std::runtime_error("cannot write the message");
    }
    const QByteArrayView shell(out->str, qsizetype(out->len));
    qsizetype total = shell.size();
    for (const QByteArray& body : std::as_const(encodedBodies)) total += body.size();
    QByteArray written;
    written.reserve(total);
    qsizetype done = 0;
    auto marker = markers.cbegin();
    for (const QByteArray& body : std::as_const(encodedBodies)) {
        const qsizetype at = shell.indexOf(QByteArrayView(*marker), done);
        if (at < 0) {
            mmap_string_free(out);
            throw std::runtime_error("cannot write the message");
        }
        written.append(shell.sliced(done, at - done));
        written.append(body);
        done = at + marker->size();
        ++marker;
    }
    written.append(shell.sliced(done));
    mmap_string_free(out);
    return written;
}

} // namespace zelvora
