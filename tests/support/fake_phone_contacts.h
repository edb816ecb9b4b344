#pragma once

#include "platform/phone_contacts_plugin.h"

namespace zelvora::test {

// A phone's address book for the import tests: its entries, its permission and its answer to a
// request, and how often the settings were opened.
class FakePhoneContacts final : public PhoneContactsPlugin {
  public:
    PhoneContactsStatus statusNow = PhoneContactsStatus::notDetermined;
    PhoneContactsStatus answer = PhoneContactsStatus::granted;
    QList<PhoneContactRecord> entries;
    int requests = 0;
    int settingsOpened = 0;

    PhoneContactsStatus status() override { return statusNow; }
    PhoneContactsStatus request() override {
        ++requests;
        return statusNow = answer;
    }
    void openSettings() override { ++settingsOpened; }
    QList<PhoneContactRecord> readAll() override { return entries; }
};

} // namespace zelvora::test
