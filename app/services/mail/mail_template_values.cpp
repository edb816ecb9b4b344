#include "services/mail/mail_template_values.h"

#include "repositories/contact_repository.h"
#include "util/js_text.h"

#include <QDebug>
#include <exception>

namespace zelvora {

const QRegularExpression& _emailRe() {
    static const QRegularExpression re(QStringLiteral("[A-Za-z0-9_.+\\-]+@[A-Za-z0-9_\\-]+(\\.[A-Za-z0-9_\\-]+)+"));
    return re;
}

std::optional<QString> mtplFirstAddress(const QString& text) {
    const QRegularExpressionMatch m = _emailRe().match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(0).toLower();
}

MtplRecipientValues mtplRecipientFor(const QString& toText, const QString& lang) {
    const std::optional<QString> address = mtplFirstAddress(toText);
    if (!address) return {};
    const Contact* found = nullptr;
    for (const Contact& c : ContactRepository::instance().contacts()) {
        for (const ContactField& e : c.emails)
            if (jsTrimmed(e.value).toLower() == *address) {
                found = &c;
                break;
            }
        if (found) break;
    }
    if (!found) return {};
    const QString english = jsTrimmed(found->englishName);
    const QString effective = jsTrimmed(found->effectiveName());
    MtplRecipientValues out;
    if (lang == QLatin1String("ko") || english.isEmpty()) {
        const bool noName = effective.contains(QLatin1Char('@')) || effective == QStringLiteral("(이름 없음)") ||
                            effective == Contact::noNameLabel();
        out.name = noName ? QString() : effective;
    } else {
        out.name = english;
    }
    out.company = jsTrimmed(found->organization);
    return out;
}

QCoro::Task<MtplIssuerInfo> mtplIssuerInfo() {
    co_return MtplIssuerInfo{};
}

QCoro::Task<MtplValues> mtplSenderValues(EmailAccount account) {
    const QString display = jsTrimmed(account.displayName);
    MtplValues v;
    v.insert(QStringLiteral("my_name"), display.contains(QLatin1Char('@')) ? QString() : display);
    v.insert(QStringLiteral("my_email"), jsTrimmed(account.emailAddress));
    const MtplIssuerInfo issuer = co_await mtplIssuerInfo();
    v.insert(QStringLiteral("my_company"), issuer.company);
    v.insert(QStringLiteral("my_phone"), issuer.phone);
    v.insert(QStringLiteral("website"), issuer.website);
    co_return v;
}

QCoro::Task<MtplValues> mtplKnownValues(EmailAccount account, QString lang, QString toText) {
    MtplValues v = co_await mtplSenderValues(std::move(account));
    const MtplRecipientValues r = mtplRecipientFor(toText, lang);
    v.insert(QStringLiteral("recipient_name"), r.name);
    v.insert(QStringLiteral("company"), r.company);
    v.insert(QStringLiteral("date"), mtplDateFor(lang));
    for (auto it = v.begin(); it != v.end();) {
        if (isJsBlank(*it)) it = v.erase(it);
        else ++it;
    }
    co_return v;
}

QCoro::Task<> mtplEnsureSources() {
    ContactRepository& contacts = ContactRepository::instance();
    if (contacts.loaded()) co_return;
    try {
        contacts.reload();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[MTPL] contacts load failed:" << e.what();
    }
}

} // namespace zelvora
