#include "services/mail/mail_mime_engine.h"

#include "services/mail/mail_mime.h"

#include <QDateTime>
#include <QTimeZone>
#include <cstring>
#include <libetpan/libetpan.h>
#include <stdexcept>

// The MIME engine on libetpan: its only user in the program, so that the library and the ones it
// brings are loaded when mail is first read or written.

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
    if (!mime || depth > MailMimeTree::kMaxDepth || ++parts > MailMimeTree::kMaxParts) return false;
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
        if (depth > MailMimeTree::kMaxDepth || count >= MailMimeTree::kMaxParts) {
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


char* mimeDup(const QByteArray& text) { return strdup(text.constData()); }

// Frees what libetpan did not take over when a step fails half way.
struct MimeOwned {
    mailmime* mime = nullptr;
    ~MimeOwned() {
        if (mime) mailmime_free(mime);
    }
};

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

int mimeMechanism(MailMimeMechanism m) {
    switch (m) {
    case MailMimeMechanism::sevenBit: return MAILMIME_MECHANISM_7BIT;
    case MailMimeMechanism::quotedPrintable: return MAILMIME_MECHANISM_QUOTED_PRINTABLE;
    case MailMimeMechanism::base64: break;
    }
    return MAILMIME_MECHANISM_BASE64;
}

mailimf_mailbox* mimeMailbox(const MailMimeMailbox& a) {
    return mailimf_mailbox_new(a.name.isEmpty() ? nullptr : mimeDup(a.name), mimeDup(a.address));
}

mailimf_address_list* mimeAddressList(const QList<MailMimeMailbox>& list) {
    if (list.isEmpty()) return nullptr;
    mailimf_address_list* out = mailimf_address_list_new_empty();
    for (const MailMimeMailbox& a : list) {
        mailimf_address* address = mailimf_address_new(MAILIMF_ADDRESS_MAILBOX, mimeMailbox(a), nullptr);
        if (!address || mailimf_address_list_add(out, address) != 0) {
            mailimf_address_list_free(out);
            throw std::runtime_error("out of memory");
        }
    }
    return out;
}

clist* mimeIdClist(const std::optional<QList<QByteArray>>& ids) {
    if (!ids) return nullptr;
    clist* list = clist_new();
    if (!list) throw std::runtime_error("out of memory");
    for (const QByteArray& id : *ids) {
        char* copy = mimeDup(id);
        if (!copy || clist_append(list, copy) != 0) {
            free(copy);
            for (clistiter* it = clist_begin(list); it; it = clist_next(it)) free(clist_content(it));
            clist_free(list);
            throw std::runtime_error("out of memory");
        }
    }
    return list;
}

mailmime* mimeDraftLeaf(const MailMimeLeaf& leaf) {
    const int mechanism = mimeMechanism(leaf.mechanism);
    if (!leaf.attachment) {
        mailmime_fields* fields = mailmime_fields_new_encoding(mechanism);
        if (!fields) throw std::runtime_error("out of memory");
        return mimeLeaf(leaf.mediaType, leaf.params, fields, leaf.body, mechanism);
    }
    mailmime_fields* fields = mailmime_fields_new_filename(MAILMIME_DISPOSITION_TYPE_ATTACHMENT, mimeDup(leaf.fileName), mechanism);
    if (!fields) throw std::runtime_error("out of memory");
    for (clistiter* it = clist_begin(fields->fld_list); it; it = clist_next(it)) {
        auto* field = static_cast<mailmime_field*>(clist_content(it));
        if (field->fld_type != MAILMIME_FIELD_DISPOSITION) continue;
        mailmime_disposition* dsp = field->fld_data.fld_disposition;
        mailmime_disposition_parm* size =
            mailmime_disposition_parm_new(MAILMIME_DISPOSITION_PARM_SIZE, nullptr, nullptr, nullptr, nullptr, size_t(leaf.size), nullptr);
        if (size) clist_append(dsp->dsp_parms, size);
        if (leaf.fileNameExtended) {
            mailmime_parameter* ext = mailmime_parameter_new(strdup("filename*"), mimeDup(*leaf.fileNameExtended));
            mailmime_disposition_parm* extParm =
                ext ? mailmime_disposition_parm_new(MAILMIME_DISPOSITION_PARM_PARAMETER, nullptr, nullptr, nullptr, nullptr, 0, ext) : nullptr;
            if (extParm) clist_append(dsp->dsp_parms, extParm);
        }
    }
    return mimeLeaf(leaf.mediaType, leaf.params, fields, leaf.body, mechanism);
}

class EtpanMimeEngine final : public MailMimeEngine {
  public:
    void readHeaders(const QByteArray& headers, MailParsedMessage& m) const override {
        size_t index = 0;
        mailimf_fields* fields = nullptr;
        if (mailimf_fields_parse(headers.constData(), size_t(headers.size()), &index, &fields) == MAILIMF_NO_ERROR && fields) {
            mimeReadFields(fields, m);
            mailimf_fields_free(fields);
        }
    }

    bool hasAttachment(const QByteArray& within) const override {
        size_t index = 0;
        mailmime* mime = nullptr;
        if (within.isEmpty() || mailmime_parse(within.constData(), size_t(within.size()), &index, &mime) != MAILIMF_NO_ERROR || !mime)
            return false;
        int parts = 0;
        const bool found = mimeHasAttachment(mime, 0, parts);
        mailmime_free(mime);
        return found;
    }

    void readTree(QByteArray& within, bool mayLend, MailMimeTree& tree) const override {
        size_t index = 0;
        mailmime* mime = nullptr;
        if (mailmime_parse(within.constData(), size_t(within.size()), &index, &mime) != MAILIMF_NO_ERROR || !mime) return;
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
    }

    QByteArray write(const MailMimeDraft& draft) const override {
        mailimf_mailbox_list* from = mailimf_mailbox_list_new_empty();
        mailimf_mailbox_list_add(from, mimeMailbox(draft.from));
        mailimf_address_list* to = mimeAddressList(draft.to);
        mailimf_address_list* cc = mimeAddressList(draft.cc);
        mailimf_fields* fields =
            mailimf_fields_new_with_data_all(mailimf_get_current_date(), from, nullptr, nullptr, to, cc, nullptr, mimeDup(draft.messageId),
                                             mimeIdClist(draft.inReplyTo), mimeIdClist(draft.references), mimeDup(draft.subject));
        if (!fields) throw std::runtime_error("out of memory");

        MimeOwned root;
        root.mime = mailmime_new_message_data(nullptr);
        if (!root.mime) {
            mailimf_fields_free(fields);
            throw std::runtime_error("out of memory");
        }
        mailmime_set_imf_fields(root.mime, fields);

        mailmime* text = mimeDraftLeaf(draft.text);
        if (draft.files.isEmpty()) {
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
            for (const MailMimeLeaf& file : draft.files) {
                mailmime* part = mimeDraftLeaf(file);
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
        QByteArray written = r == MAILIMF_NO_ERROR ? QByteArray(out->str, qsizetype(out->len)) : QByteArray();
        mmap_string_free(out);
        if (r != MAILIMF_NO_ERROR) throw std::runtime_error("cannot write the message");
        return written;
    }
};

} // namespace

} // namespace zelvora

extern "C" Q_DECL_EXPORT int zelvora_mail_mime_abi() {
    return zelvora::kMailMimeEngineAbi;
}

extern "C" Q_DECL_EXPORT const zelvora::MailMimeEngine* zelvora_mail_mime_engine() {
    static const zelvora::EtpanMimeEngine engine;
    return &engine;
}
