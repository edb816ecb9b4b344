#pragma once

#include "platform/native_plugin.h"

#include <QList>
#include <QString>

namespace zelvora {

// One entry of the phone's own address book, as the platform hands it over.
struct PhoneContactRecord {
    enum class PhoneLabel { mobile, iPhone, workMobile, home, homeFax, work, workFax, companyMain, workPager, main, other };
    enum class Label { home, work, other };
    struct Phone {
        QString number;
        PhoneLabel label = PhoneLabel::other;
    };
    struct Email {
        QString address;
        Label label = Label::other;
    };
    struct Organization {
        QString company;
        QString title;
    };
    struct Address {
        QString street, formatted, city, state, postalCode, country;
        Label label = Label::other;
    };
    QString displayName;
    QString firstName;
    QString lastName;
    QList<Phone> phones;
    QList<Email> emails;
    QList<Organization> organizations;
    QList<Address> addresses;
    QList<QString> websites;
};

enum class PhoneContactsStatus { granted, limited, denied, permanentlyDenied, restricted, notDetermined };

// The phone's contact store and its permission. A desktop has neither, so the host registers none.
class PhoneContactsPlugin : public NativePlugin {
  public:
    PluginId id() const override { return PluginId::PhoneContacts; }
    QString registrarName() const override { return QStringLiteral("PhoneContactsPlugin"); }

    virtual PhoneContactsStatus status() = 0;
    // Asks the user; the answer.
    virtual PhoneContactsStatus request() = 0;
    virtual void openSettings() = 0;
    virtual QList<PhoneContactRecord> readAll() = 0;
};

} // namespace zelvora
