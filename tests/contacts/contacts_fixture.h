/*
 * Gives each contact test its own folder with two workspaces, the first one open and its contact
 * tables ready. SetUp builds this in a fixed order: preferences and language, folder, workspaces,
 * tables, then a reload of the store. The helpers make contacts, compare the store's memory with
 * its database, and run the system's Python as an outside reader and writer of vCards. Repository,
 * workspaces and language are shared instances, so SetUp has to bring them to a known state each
 * time.
 */
#pragma once

#include "db/database.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/contact_repository.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// Two workspaces of one temporary home, "first" open with the contact tables in it.
class ContactsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Preferences are kept in memory, so a test neither reads nor changes stored settings.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // The temporary home is shared, so a fresh UUID keeps the files and workspaces of one test
        // away from those of another.
        _base = QDir(TempHome::current()->path()).filePath(QStringLiteral("contacts-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        ASSERT_TRUE(QDir().mkpath(_base));
        auto& ws = DatabaseWorkspaceService::instance();
        ws.initialize();
        first = makeWorkspace(QStringLiteral("first"));
        second = makeWorkspace(QStringLiteral("second"));
        ws.openWorkspace(first.id());
        // The tables have to exist before reload() reads them, and the workspace must be open
        // before they are made.
        ContactRepository::ensureTables(database().sql());
        ContactRepository::instance().reload();
    }

    DatabaseWorkspace makeWorkspace(const QString& name) {
        const QString dir = QDir(_base).filePath(name);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(QDir().mkpath(dir));
        return DatabaseWorkspaceService::instance().createWorkspace(name, dir, false);
    }
    QString path(const QString& rel) const { return QDir(_base).filePath(rel); }

    static ContactRepository& store() { return ContactRepository::instance(); }
    static Contact person(const QString& name, const QString& phone = {}, const QString& email = {}) {
        Contact c;
        c.displayName = name;
        if (!phone.isEmpty()) c.phones << ContactField{QStringLiteral("cell"), phone};
        if (!email.isEmpty()) c.emails << ContactField{QStringLiteral("home"), email};
        return c;
    }
    // What the store holds against what a reload reads: every record, its place and its groups.
    static void expectAsReloaded(const std::string& what) {
        // Held contacts, groups and memberships are all copied before the reload, which replaces
        // what the store has in memory. Afterwards the store stays reloaded, so a difference shows
        // up in one call only.
        const QList<Contact> held = store().contacts();
        const QList<ContactGroup> heldGroups = store().groups();
        QList<QSet<QString>> heldMembers;
        for (const Contact& c : held) heldMembers << store().groupsOf(c.id);
        store().reload();
        const QList<Contact>& read = store().contacts();
        // Stops before the loop, which uses the same index in both lists.
        ASSERT_EQ(held.size(), read.size()) << what;
        for (qsizetype i = 0; i < held.size(); ++i) {
            EXPECT_TRUE(held[i] == read[i]) << what << ": at " << i << " held " << held[i].id.toStdString() << " '"
                                            << held[i].displayName.toStdString() << "', read " << read[i].id.toStdString() << " '"
                                            << read[i].displayName.toStdString() << "'";
            EXPECT_EQ(heldMembers[i], store().groupsOf(held[i].id)) << what << ": groups of " << held[i].id.toStdString();
        }
        EXPECT_EQ(heldGroups, store().groups()) << what;
    }
    // Rows written long ago, so that a record whose time was not patched differs from the read one.
    static void ageStoredRows() {
        database().sql().exec(QStringLiteral("UPDATE contacts SET created_at = '2001-02-03 04:05:06', updated_at = '2001-02-03 04:05:06'"));
        // The update goes past the repository, so the store must read the rows again to hold the
        // old times as well.
        store().reload();
    }
    static qint64 rows(const QString& table) {
        // A table name cannot be bound as a parameter and is joined into the statement, so pass
        // fixed names only.
        return database().sql().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }

    // The distribution's interpreter carries the distribution's python3-vobject.
    static QString python() {
        // The full path comes first because another python3 found through PATH may lack the
        // vobject module.
        return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    }
    // With "read" the output is JSON describing the cards in the file; with "write" the script
    // creates the file. A failed run is recorded and gives empty output.
    static QByteArray runVobject(const QString& mode, const QString& file) {
        QProcess p;
        p.start(python(), {sourceDir() + QStringLiteral("/tests/contacts/vcf_vobject.py"), mode, file});
        if (!p.waitForStarted(60000) || !p.waitForFinished(-1) || p.exitCode() != 0) {
            ADD_FAILURE() << "vobject " << mode.toStdString() << " failed (scripts/install-deps.sh installs python3-vobject): "
                          << p.readAllStandardError().toStdString();
            return {};
        }
        return p.readAllStandardOutput();
    }

    DatabaseWorkspace first, second;

  private:
    QString _base;
};

} // namespace zelvora::test
