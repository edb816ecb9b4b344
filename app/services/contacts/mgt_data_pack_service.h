#pragma once

#include "models/contact.h"
#include "services/backup/device_backup_zip.h"
#include "services/contacts/vcf_service.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <nlohmann/json.hpp>

namespace zelvora {

// Where a pack was written, from its head; empty texts when the head or the key is missing.
struct MgtPackInfo {
    QString device;
    QString created;
};

// A pack read into its own private folder, which it owns until `dispose`.
struct MgtPackData {
    MgtPackInfo info;
    QString folder;
    QList<PackContact> contacts;

    // Removes the folder with everything in it; failures are ignored.
    void dispose();
    // The same on a worker: a pack of many contacts takes a while to delete.
    void disposeOnWorker();
};

struct MgtPutResult {
    QMap<QString, QString> idMap; // pack contact id to the local contact that now stands for it
    int inserted = 0;
    int updated = 0;
    int skipped = 0; // duplicates of stored contacts or of earlier ones of the pack
};

// The contact object of a pack; `photoEntry` and `cardEntry` only when those entries were written.
nlohmann::ordered_json mgtContactToJson(const Contact& contact, const QString& cardEntry,
                                        const QList<QPair<QString, QString>>& groups, const QString& photoEntry);
// Texts absent are empty; a value of another type raises std::runtime_error. Photo and card
// paths stay empty: the reader resolves them in its folder.
Contact mgtContactFromJson(const nlohmann::ordered_json& object);

// Contact data packs: ZIP files of contacts with their groups, photos and card images. Packs
// come from other people: the reader keeps to `ZipLimits`, writes only regular files strictly
// inside its private folder, and a failed read leaves nothing behind.
class MgtDataPackService {
  public:
    static MgtDataPackService& instance();

    static ZipLimits packLimits() {
        return {.maxEntries = 20'000, .maxEntryBytes = 256LL * 1024 * 1024, .maxTotalBytes = 2048LL * 1024 * 1024};
    }

    // The path written. The pack appears there whole or not at all: it is built under a
    // temporary name beside the target and renamed when complete. Without `outPath` it goes
    // into a new private folder as safeName(name) + ".qrvcpkg".
    QCoro::Task<QString> exportContacts(QList<Contact> contacts, QString name = QStringLiteral("Tavir_Contacts"),
                                        QString outPath = {});
    // Raises a StateError with the reason ("no zip entries", a decoding error, a limit).
    QCoro::Task<MgtPackData> read(QString path, ZipLimits limits = packLimits());
    // Adds new contacts (duplicates skipped), rewrites stored ones when `overwrite`, and applies
    // every item's groups to the contact that stands for it.
    QCoro::Task<MgtPutResult> putContacts(QList<PackContact> items, bool overwrite);

    // The blocking halves, for workers and tests.
    struct ExportItem {
        Contact contact;
        QList<QPair<QString, QString>> groups;
    };
    static void writePack(const QList<ExportItem>& items, const QString& target);
    static MgtPackData readPack(const QString& path, const ZipLimits& limits);

    static void _addJson(ZipWriter& zip, const QString& entryName, const nlohmann::ordered_json& value);
    // `fileName` in a new folder "mgtpack…" of the private temporary folder.
    static QString _tempOut(const QString& fileName);
    // Every regular file entry under `folder` at its relative path; links, devices, names that
    // lead outside and later entries of a name already written are passed over. Raises
    // ZipError ("no zip entries" for an empty archive, or a limit passed).
    static void _extract(const QString& packPath, const QString& folder, const ZipLimits& limits = packLimits());
    // The contact id or extension as a file-name part: letters, digits, ".", "_" and "-".
    static QString _cleanPart(const QString& text, int maxLength = -1);

  private:
    MgtDataPackService() = default;
};

} // namespace zelvora
