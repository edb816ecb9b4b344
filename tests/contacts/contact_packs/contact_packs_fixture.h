/*
 * Gives the tests helpers for building, reading and storing contact packs and for checking what an
 * operation leaves behind. The calls to the pack service are asynchronous and go through
 * awaitTask, so a test can use them like plain functions. storeText() and filesLeft() are taken
 * before and after an operation and compared as text, which is why both sort whatever has no fixed
 * order.
 */
#pragma once

#include "contacts/contacts_fixture.h"

#include "platform/standard_folders.h"
#include "services/backup/device_backup_zip.h"
#include "services/contacts/mgt_data_pack_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "util/private_temp.h"

#include <QDirIterator>
#include <QProcess>

namespace zelvora::test {

// The contacts fixture with packs: hostile ones written by Python's zipfile, and a look at every
// place a pack may leave files behind.
class PackFixture : public ContactsFixture {
  protected:
    // A fixture of make_pack_fixtures.py under `fileName` (the case's name plus ".zip" when empty).
    QString fixturePack(const QString& kase, const QString& fileName = {}) {
        const QString out = path(fileName.isEmpty() ? kase + QStringLiteral(".zip") : fileName);
        QProcess p;
        p.start(python(), {sourceDir() + QStringLiteral("/tests/contacts/contact_packs/make_pack_fixtures.py"), kase, out});
        // The checks run in this order because the exit code means something only once the process
        // has finished. A failure is recorded but does not stop the test, so the returned path may
        // then name no file.
        if (!p.waitForStarted(60000) || !p.waitForFinished(-1) || p.exitCode() != 0)
            ADD_FAILURE() << "fixture " << kase.toStdString() << ": " << p.readAllStandardError().toStdString();
        return out;
    }
    QString writeFile(const QString& rel, const QByteArray& bytes) {
        const QString p = path(rel);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        // A failed open is recorded and the test goes on. The file is closed on return, so the
        // caller can read it at once.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }
    static QByteArray readAll(const QString& p) {
        QFile f(p);
        // A file that cannot be opened gives the same empty result as an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Every file under the documents folder and the private temporary folder, with its size:
    // what a failed read or merge must leave as it was.
    static QStringList filesLeft() {
        QStringList out;
        for (const QString& root : {StandardFolders::documents(), privateTempFolder()}) {
            // Folders are listed as well as files, and hidden entries too, so even an empty folder
            // left behind shows up.
            QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                out << it.filePath() + QStringLiteral(" ") + QString::number(it.fileInfo().size());
            }
        }
        out.sort();
        return out;
    }
    // The contacts, groups and memberships as text, to compare a store before and after.
    static QString storeText() {
        QStringList lines;
        for (const Contact& c : store().contacts()) {
            QStringList groups(store().groupsOf(c.id).values());
            // The ids come from a set, whose order may differ between two equal sets. The contacts
            // themselves keep the store's order, so a changed order counts as a difference.
            groups.sort();
            lines << c.id + u'|' + c.displayName + u'|' + c.photoPath + u'|' + c.cardPath + u'|' + groups.join(u',');
        }
        for (const ContactGroup& g : store().groups()) lines << g.id + u'|' + g.name + u'|' + g.folder;
        return lines.join(u'\n');
    }

    static void clearStore() {
        for (const char* table : {"contact_group_members", "contact_groups", "contacts"})
            database().sql().exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        // The rows were deleted past the repository, so its held records have to be read again.
        store().reload();
    }
    static MgtPackData readPack(const QString& p, ZipLimits limits = MgtDataPackService::packLimits()) {
        return awaitTask(MgtDataPackService::instance().read(p, limits), 60000);
    }
    static MgtPutResult put(const QList<PackContact>& items, bool overwrite) {
        return awaitTask(MgtDataPackService::instance().putContacts(items, overwrite), 60000);
    }
    static QString exportPack(const QList<Contact>& contacts, const QString& name = QStringLiteral("Tavir_Contacts"),
                              const QString& outPath = {}) {
        return awaitTask(MgtDataPackService::instance().exportContacts(contacts, name, outPath), 60000);
    }
    static nlohmann::ordered_json entryJson(const QString& pack, const QString& name) {
        ZipReader zip(pack);
        const auto i = zip.indexOf(name);
        // A missing entry gives a JSON null, while content that is not valid JSON makes parse()
        // throw. The ordered type keeps the keys as they stand in the file.
        if (!i) return {};
        const QByteArray b = zip.read(*i, 1 << 24);
        return nlohmann::ordered_json::parse(b.constData(), b.constData() + b.size());
    }
    static PackContact packed(const QString& id, const QString& name, const QString& phone = {},
                              QList<QPair<QString, QString>> groups = {}) {
        PackContact pc;
        pc.contact = person(name, phone);
        // Set after person() has built the contact, so the id is the caller's own.
        pc.contact.id = id;
        pc.groups = std::move(groups);
        return pc;
    }
};

} // namespace zelvora::test
