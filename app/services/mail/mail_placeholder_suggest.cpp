#include "services/mail/mail_placeholder_suggest.h"

#include "platform/preferences.h"
#include "repositories/contact_repository.h"
#include "repositories/mail_template_repository.h"
#include "services/mail/mail_template_fill.h"
#include "services/mail/mail_template_values.h"
#include "services/settings/l10n_service.h"

#include <QSet>

namespace zelvora {

namespace {

const bool mtplSuggestFormsInstalled = [] {
    MailTemplateRepository::setTextForms({&mtplCanonical, &mtplDisplay});
    return true;
}();

QString mtplRecentKey(const QString& key) {
    return QStringLiteral("mtpl_recent_") + key;
}

QStringList mtplStoredRecent(const QString& key) {
    try {
        return Preferences::instance().getStringList(mtplRecentKey(key)).value_or(QStringList());
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

bool mtplStoreFormsInstalled() {
    return mtplSuggestFormsInstalled;
}

std::optional<Contact> _matchedContact(const QString& toText) {
    const std::optional<QString> address = mtplFirstAddress(toText);
    if (!address) return std::nullopt;
    for (const Contact& c : ContactRepository::instance().contacts())
        for (const ContactField& e : c.emails)
            if (e.value.trimmed().toLower() == *address) return c;
    return std::nullopt;
}

QCoro::Task<QStringList> mtplRecentValues(QString key) {
    co_return mtplStoredRecent(key);
}

QCoro::Task<> mtplRememberValue(QString key, QString value) {
    const QString v = value.trimmed();
    if (v.isEmpty() || v.size() > kMtplRecentValueMax || v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r'))) co_return;
    QStringList list{v};
    for (const QString& stored : mtplStoredRecent(key)) {
        if (list.size() >= kMtplRecentMax) break;
        if (stored != v) list.append(stored);
    }
    try {
        Preferences::instance().setStringList(mtplRecentKey(key), list);
    } catch (const std::exception&) {
    }
}

QList<MtplQuickDate> mtplQuickDates(const QString& lang, QDate today) {
    QList<MtplQuickDate> out;
    for (int days : {0, 1, 7, 14, 30}) out.append({days, mtplDateFor(lang, today.addDays(days))});
    return out;
}

QString mtplSourceLabel(PhSource source) {
    static const char* const keys[] = {"mtpl_src_contact", "mtpl_src_account", "mtpl_src_inventory", "mtpl_src_product", "mtpl_src_form",
                                       "mtpl_src_issuer",  "mtpl_src_group",   "mtpl_src_recent",    "mtpl_src_date"};
    return l10n().tr(QString::fromLatin1(keys[int(source)]));
}

QCoro::Task<QList<PhSuggestion>> mtplSuggestions(QString key, EmailAccount account, QString lang, QString toText) {
    auto ensuring = mtplEnsureSources();
    co_await ensuring;
    const std::optional<Contact> matched = _matchedContact(toText);
    QList<PhSuggestion> made;
    auto add = [&made](const QString& value, const QString& detail, PhSource source, bool primary) {
        if (value.trimmed().isEmpty()) return;
        made.append({value, value, detail, source, primary});
    };
    const QList<Contact>& contacts = ContactRepository::instance().contacts();
    if (key == QLatin1String("recipient_name")) {
        if (matched) {
            QStringList names;
            auto put = [&names](const QString& n) {
                if (!n.trimmed().isEmpty() && !names.contains(n)) names.append(n);
            };
            const QString english = matched->englishName.trimmed();
            const QString effective = matched->effectiveName();
            if (lang != QLatin1String("ko")) put(english);
            if (!effective.contains(QLatin1Char('@'))) put(effective);
            put(english);
            for (const QString& n : names) add(n, matched->organization, PhSource::contact, true);
        }
        for (const Contact& c : contacts) {
            QStringList parts;
            if (!c.organization.trimmed().isEmpty()) parts << c.organization.trimmed();
            if (!c.emails.isEmpty() && !c.emails.first().value.isEmpty()) parts << c.emails.first().value;
            const QString detail = parts.join(QStringLiteral(" · "));
            const QString effective = c.effectiveName();
            if (!effective.contains(QLatin1Char('@'))) add(effective, detail, PhSource::contact, false);
            const QString english = c.englishName.trimmed();
            if (!english.isEmpty() && english != effective) add(english, detail, PhSource::contact, false);
        }
    } else if (key == QLatin1String("company")) {
        if (matched && !matched->organization.trimmed().isEmpty())
            add(matched->organization.trimmed(), matched->effectiveName(), PhSource::contact, true);
        for (const Contact& c : contacts) add(c.organization.trimmed(), c.effectiveName(), PhSource::contact, false);
    } else if (key == QLatin1String("my_name")) {
        if (!account.displayName.contains(QLatin1Char('@'))) add(account.displayName.trimmed(), account.emailAddress, PhSource::issuer, true);
    } else if (key == QLatin1String("my_email")) {
        add(account.emailAddress, QString(), PhSource::issuer, true);
    }
    auto recent = mtplRecentValues(key);
    for (const QString& v : co_await recent) add(v, QString(), PhSource::recent, false);

    QList<PhSuggestion> ordered;
    for (const PhSuggestion& s : made)
        if (s.primary) ordered.append(s);
    for (const PhSuggestion& s : made)
        if (!s.primary) ordered.append(s);
    QList<PhSuggestion> out;
    QSet<QString> seen;
    for (const PhSuggestion& s : ordered) {
        const QString norm = s.value.trimmed().toLower();
        if (seen.contains(norm)) continue;
        seen.insert(norm);
        out.append(s);
    }
    co_return out;
}

} // namespace zelvora
