#include "services/mail/mail_mime.h"

#include <QTimeZone>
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

void mimeReadFields(const mailimf_fields* fields, MailParsedMessage& m) {
    if (!fields || !fields->fld_list) return;
    bool fromSeen = false, toSeen = false;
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
        case MAILIMF_FIELD_SUBJECT:
            if (!m.subject && f->fld_data.fld_subject) m.subject = mimeText(f->fld_data.fld_subject->sbj_value).trimmed();
            break;
        case MAILIMF_FIELD_ORIG_DATE:
            if (!m.date && f->fld_data.fld_orig_date) m.date = mimeDate(f->fld_data.fld_orig_date->dt_date_time);
            break;
        case MAILIMF_FIELD_MESSAGE_ID:
            if (!m.messageId && f->fld_data.fld_message_id)
                m.messageId = QLatin1Char('<') + mimeText(f->fld_data.fld_message_id->mid_value) + QLatin1Char('>');
            break;
        default: break;
        }
    }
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

} // namespace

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
    size_t index = 0;
    mailmime* mime = nullptr;
    if (mailmime_parse(rfc822.constData(), size_t(rfc822.size()), &index, &mime) == MAILIMF_NO_ERROR && mime) {
        int parts = 0;
        m.hasAttachment = mimeHasAttachment(mime, 0, parts);
        mailmime_free(mime);
    }
    m.size = rfc822.size();
    return m;
}

} // namespace zelvora
