#pragma once

#include "contacts/contact_window_fixture.h"

#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>

namespace zelvora::test {

// The contacts store of a fresh workspace and a window with a message surface to host the
// widgets under test.
class Mc2Fixture : public Ct3Fixture {
  protected:
    void TearDown() override {
        Ct3Fixture::TearDown();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    static bool shot(QWidget* w, const QString& name) {
        settle();
        const QString dir = screenshotFolder() + QStringLiteral("/mc2");
        QDir().mkpath(dir);
        return w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
    static Contact mk(const QString& name, QStringList emails = {}, const QString& org = {}) {
        Contact c;
        c.displayName = name;
        c.organization = org;
        for (const QString& e : emails) c.emails << ContactField{QStringLiteral("home"), e};
        return c;
    }
};

} // namespace zelvora::test
