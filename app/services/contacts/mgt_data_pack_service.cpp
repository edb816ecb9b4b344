/*
 * Exports contacts as a ZIP pack and merges a pack back into the contact store. An export gathers
 * each contact's groups on the calling thread, then a worker builds the archive and renames it
 * into place. An import takes two calls: `read` extracts and parses the pack in a private folder,
 * and `putContacts` copies photos and cards out of that folder and writes the rows. The folder
 * must therefore outlive the merge and be disposed of afterwards. Workers hand expected failures
 * back as text, which the coroutines raise as StateError on the calling side.
 */
#include "services/contacts/mgt_data_pack_service.h"

#include "platform/standard_folders.h"
#include "db/database.h"
#include "models/app_database.h"
#include "repositories/contact_repository.h"
#include "services/contacts/contact_import_service.h"
#include "services/contacts/mgt_packs.h"
#include "util/iso_time.h"
#include "util/json_text.h"
#include "util/kill_point.h"
#include "util/path_util.h"
#include "util/private_temp.h"
#include "util/state_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <cstdio>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// A missing key is an ordinary case and gives an empty text, so callers read optional keys
// unchecked. A value such as "id": 7 throws, and inside `readPack` that ends the read of the whole
// pack.
QString mgtText(const Json& o, const char* key) {
    const Json* v = JsonText::member(o, key);
    if (!v) return {};
    if (!v->is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not a text");
    return JsonText::qstr(v->get_ref<const std::string&>());
}

// Both keys of an element go through mgtText, so [{"value":"x"}] gives one field with an empty
// type. One element that is not an object fails the whole list, not just itself.
QList<ContactField> mgtFields(const Json& o, const char* key) {
    const Json* v = JsonText::member(o, key);
    if (!v) return {};
    if (!v->is_array()) throw std::runtime_error(std::string("\"") + key + "\" is not a list");
    QList<ContactField> out;
    for (const Json& e : *v) {
        if (!e.is_object()) throw std::runtime_error(std::string("\"") + key + "\" holds a value that is not an object");
        out << ContactField{mgtText(e, "type"), mgtText(e, "value")};
    }
    return out;
}

// Starting from an explicit array makes an empty list come out as [] rather than null, which
// mgtFields would refuse as not a list.
Json mgtFieldsJson(const QList<ContactField>& fields) {
    Json a = Json::array();
    for (const ContactField& f : fields) a.push_back(f.toJson());
    return a;
}

// A new folder of this process alone, named `prefix` and a random part.
QString mgtNewPrivateFolder(const QString& prefix) {
    const QString base = privateTempFolder();
    if (base.isEmpty()) throw std::runtime_error("no private temporary folder");
    // The random part is the first 16 of the 32 hex digits of a UUID. `mkdir` fails on a name that
    // exists, so a clash throws instead of sharing somebody's folder.
    const QString name = prefix + QUuid::createUuid().toString(QUuid::Id128).left(16);
    QDir dir(base);
    if (!dir.mkdir(name)) throw std::runtime_error("cannot make a temporary folder");
    const QString path = dir.filePath(name);
    // On POSIX this is mode 0700: nobody else may list or enter a folder that holds names, phone
    // numbers and photos.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Parser errors are rethrown with `what` in front, so the reason shown to the user tells which
// file of the pack was broken.
Json mgtReadJsonFile(const QString& path, const char* what) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string(what) + ": cannot be read");
    const QByteArray bytes = f.readAll();
    try {
        return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const Json::exception& e) {
        throw std::runtime_error(std::string(what) + ": " + e.what());
    }
}

// Shape only: an empty list passes, and the keys inside the objects are left to whoever reads
// them.
void mgtCheckObjectList(const Json& value, const char* what) {
    if (!value.is_array()) throw std::runtime_error(std::string(what) + " is not a list");
    for (const Json& e : value)
        if (!e.is_object()) throw std::runtime_error(std::string(what) + " holds a value that is not an object");
}

// The extracted file `name` names inside `folder`, or nothing when it leads outside or is no file.
QString mgtInsideFile(const QString& folder, const QString& name) {
    // `cleanPath` resolves ".." before the test, so "files/../../x" is judged by where it really
    // leads. An absolute name comes through `filePath` unchanged and meets the same test. A
    // refused name costs the contact its picture, not the pack its read.
    if (name.isEmpty()) return {};
    const QString path = QDir::cleanPath(QDir(folder).filePath(name));
    if (!isInsideFolder(path, folder) || !QFileInfo(path).isFile()) return {};
    return path;
}

// The entry's path below the extraction folder as plain components, or nothing for a name
// that is absolute, climbs out, or carries characters no file name should.
std::optional<QStringList> mgtEntryParts(const QString& name) {
    // Tested before the split, because the loop below drops empty parts: "/etc/x" would otherwise
    // turn into the harmless-looking relative path "etc/x".
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\')) return std::nullopt;
    QStringList parts;
    // Both separators split on every platform, so "files\a.jpg" and "files//./a.jpg" each give
    // "files" and "a.jpg".
    for (const QString& part : name.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
        if (part.isEmpty() || part == QLatin1String(".")) continue;
        if (!isPlainPathComponent(part, true)) return std::nullopt;
        for (const QChar c : part)
            if (c.unicode() < 32) return std::nullopt;
        parts << part;
    }
    // A name such as "./" leaves no part at all; the caller takes `last()` of the result, which
    // must not be empty.
    if (parts.isEmpty()) return std::nullopt;
    return parts;
}

// A photo or card file copied into `folderName` of the documents folder; empty when there is no
// file or the folder is not where it should be.
QString mgtCopyInto(const QString& extracted, const QString& folderName, const QString& contactId, const QString& documents) {
    if (extracted.isEmpty() || !QFileInfo(extracted).isFile() || documents.isEmpty()) return {};
    QDir docs(documents);
    if (!docs.mkpath(folderName)) return {};
    // The path is resolved through links and its last component compared, so a link called
    // `folderName` that points to a folder of another name is refused.
    const QString canonical = QFileInfo(docs.filePath(folderName)).canonicalFilePath();
    if (canonical.isEmpty() || QFileInfo(canonical).fileName() != folderName || !QFileInfo(canonical).isDir()) return {};
    // The id comes from the pack and may hold separators: "a/b:c" becomes "abc", and an id with no
    // usable character becomes "contact".
    QString stem = MgtDataPackService::_cleanPart(contactId);
    if (stem.isEmpty()) stem = QStringLiteral("contact");
    const QString ext = MgtDataPackService::_cleanPart(QFileInfo(extracted).suffix(), 8);
    // For id "ct1" and a JPEG this gives "ct1-1700000000000.jpg", the number being the current
    // time in milliseconds. A new name leaves a picture already stored for the contact in place.
    const QString name = stem + u'-' + QString::number(QDateTime::currentMSecsSinceEpoch()) +
                         (ext.isEmpty() ? QString() : u'.' + ext);
    const QString target = QDir(canonical).filePath(name);
    // Written straight to a new name: QFile::copy goes through an unnamed temporary file, which
    // costs more than the copy itself on some file systems, 2,000 photos over.
    QFile in(extracted), out(target);
    // NewOnly fails when the name exists, so no file is overwritten; the contact is then handled
    // as one without a new picture.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return {};
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    // `read` gives 0 at the end and -1 on an error, and both end the loop; the check of
    // `in.error()` below tells them apart.
    for (qint64 n; (n = in.read(buffer.data(), buffer.size())) > 0;)
        if (out.write(buffer.constData(), n) != n) {
            out.remove();
            return {};
        }
    // `flush` pushes out what QFile still buffers, where a full disk may first show. A file that
    // is not complete is removed, so a returned path names a fully copied one.
    if (in.error() != QFileDevice::NoError || !out.flush()) {
        out.remove();
        return {};
    }
    return target;
}

// Carries a read from the worker to the coroutine: an empty `error` means that `data` is valid and
// owns its folder.
struct MgtReadOutcome {
    MgtPackData data;
    QString error;
};

} // namespace

Json mgtContactToJson(const Contact& c, const QString& cardEntry, const QList<QPair<QString, QString>>& groups,
                      const QString& photoEntry) {
    // ordered_json keeps keys in the order of insertion, so the pack's text has a fixed key order.
    // The local `photoPath` and `cardPath` and the stored times are not written; pictures appear
    // only under their entry names.
    Json o = Json::object();
    o["id"] = JsonText::str(c.id);
    o["displayName"] = JsonText::str(c.displayName);
    o["englishName"] = JsonText::str(c.englishName);
    o["firstName"] = JsonText::str(c.firstName);
    o["lastName"] = JsonText::str(c.lastName);
    o["kakaoId"] = JsonText::str(c.kakaoId);
    o["organization"] = JsonText::str(c.organization);
    o["jobTitle"] = JsonText::str(c.jobTitle);
    o["emails"] = mgtFieldsJson(c.emails);
    o["phones"] = mgtFieldsJson(c.phones);
    Json addresses = Json::array();
    for (const ContactAddress& a : c.addresses) addresses.push_back(a.toJson());
    o["addresses"] = std::move(addresses);
    o["urls"] = mgtFieldsJson(c.urls);
    o["country"] = JsonText::str(c.country);
    o["note"] = JsonText::str(c.note);
    if (!photoEntry.isEmpty()) o["photo"] = JsonText::str(photoEntry);
    if (!cardEntry.isEmpty()) o["card"] = JsonText::str(cardEntry);
    Json g = Json::array();
    // A list of pairs that each begin with a text becomes an object: "n" holds the group's name
    // and "f" its folder, the two keys `readPack` looks up.
    for (const auto& [name, folder] : groups) g.push_back(Json{{"n", name.toStdString()}, {"f", folder.toStdString()}});
    o["groups"] = std::move(g);
    return o;
}

// Reads the contact's own fields only; "photo", "card" and "groups" of the same object are taken
// by `readPack`, which knows the extraction folder.
Contact mgtContactFromJson(const Json& o) {
    if (!o.is_object()) throw std::runtime_error("a contact is not an object");
    Contact c;
    c.id = mgtText(o, "id");
    c.displayName = mgtText(o, "displayName");
    c.englishName = mgtText(o, "englishName");
    c.firstName = mgtText(o, "firstName");
    c.lastName = mgtText(o, "lastName");
    c.kakaoId = mgtText(o, "kakaoId");
    c.organization = mgtText(o, "organization");
    c.jobTitle = mgtText(o, "jobTitle");
    c.emails = mgtFields(o, "emails");
    c.phones = mgtFields(o, "phones");
    c.urls = mgtFields(o, "urls");
    if (const Json* a = JsonText::member(o, "addresses")) {
        if (!a->is_array()) throw std::runtime_error("\"addresses\" is not a list");
        for (const Json& e : *a) {
            if (!e.is_object()) throw std::runtime_error("\"addresses\" holds a value that is not an object");
            // ContactAddress reports a wrong type as invalid_argument; it is reworded so that the
            // reason names the address as the place.
            try {
                c.addresses << ContactAddress::fromJson(e);
            } catch (const std::invalid_argument& bad) {
                throw std::runtime_error(std::string("an address field is not a text: ") + bad.what());
            }
        }
    }
    c.country = mgtText(o, "country");
    c.note = mgtText(o, "note");
    return c;
}

// Clearing the path makes a second call do nothing, and likewise a call after `disposeOnWorker`.
void MgtPackData::dispose() {
    if (!folder.isEmpty()) QDir(folder).removeRecursively();
    folder.clear();
}

void MgtPackData::disposeOnWorker() {
    // `exchange` empties `folder` before the task starts and gives the task its own copy of the
    // path, so this object may be destroyed at once and a later `dispose` does not race with the
    // deletion.
    if (!folder.isEmpty()) (void)QtConcurrent::run([gone = std::exchange(folder, QString())] { QDir(gone).removeRecursively(); });
}

MgtDataPackService& MgtDataPackService::instance() {
    static MgtDataPackService service;
    return service;
}

// The ASCII test is needed because `isLetterOrNumber` accepts Hangul and other scripts too:
// "김-01/x" gives "-01x". The length is cut after filtering, and a negative `maxLength` means no
// cut.
QString MgtDataPackService::_cleanPart(const QString& text, int maxLength) {
    QString out;
    for (const QChar c : text)
        if ((c.unicode() < 128 && c.isLetterOrNumber()) || c == u'.' || c == u'_' || c == u'-') out += c;
    if (maxLength >= 0 && out.size() > maxLength) out.truncate(maxLength);
    return out;
}

void MgtDataPackService::_addJson(ZipWriter& zip, const QString& entryName, const Json& value) {
    const std::string text = value.dump(1);
    // The bytes are copied into the array, so it does not depend on `text` staying alive.
    zip.addBytes(entryName, QByteArray(text.data(), qsizetype(text.size())), 6, QDateTime::currentDateTime());
}

QString MgtDataPackService::_tempOut(const QString& fileName) {
    // Each call makes its own folder, so two exports with the same file name cannot overwrite each
    // other.
    return QDir(mgtNewPrivateFolder(QStringLiteral("mgtpack"))).filePath(fileName);
}

void MgtDataPackService::writePack(const QList<ExportItem>& items, const QString& target) {
    const QFileInfo targetInfo(target);
    // For "a.qrvcpkg" the partial file is ".a.qrvcpkg.part-" and eight random digits. The leading
    // dot hides it on Unix, which is why the listing asks for hidden files. The sweep takes every
    // file with this prefix, so only one export to a target may run at a time.
    const QString partialPrefix = u'.' + targetInfo.fileName() + QStringLiteral(".part-");
    // What an export ended by a kill left beside this target (ours and libzip's own temporary).
    for (const QString& stale : targetInfo.dir().entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (stale.startsWith(partialPrefix)) QFile::remove(targetInfo.dir().filePath(stale));
    // Kept in the target's own folder because a rename cannot move a file between file systems.
    const QString partial = targetInfo.dir().filePath(partialPrefix + QUuid::createUuid().toString(QUuid::Id128).left(8));
    try {
        // Declared inside the try block, so it is destroyed before the handler deletes the partial
        // file; Windows refuses to delete a file that is open.
        ZipWriter zip(partial);
        Json contacts = Json::array();
        QList<Contact> plain;
        int files = 0;
        for (const ExportItem& item : items) {
            const Contact& c = item.contact;
            // Both pictures of a contact share this stem: id "ct-1" gives "files/ct-1_photo.jpg"
            // and "files/ct-1_card.png".
            const QString stem = QStringLiteral("files/") + _cleanPart(c.id) + QStringLiteral("_");
            auto addOne = [&](const QString& path, const char* what) -> QString {
                // A path whose file has gone gives an empty entry name. The contact is still
                // exported, its JSON lacks the key, and `files` counts only entries that were
                // added.
                if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
                const QString suffix = QFileInfo(path).suffix();
                const QString entry = stem + QLatin1String(what) + (suffix.isEmpty() ? QString() : u'.' + suffix);
                zip.addFile(entry, path, 6);
                ++files;
                return entry;
            };
            // Pictures are added before the contact's JSON is made, so the JSON names only entries
            // the archive has received.
            const QString photo = addOne(c.photoPath, "photo");
            const QString card = addOne(c.cardPath, "card");
            contacts.push_back(mgtContactToJson(c, card, item.groups, photo));
            plain << c;
        }
        // Of this head `readPack` takes "device" and "created", and checks that the three counts
        // are numbers; it does not compare them with the contents.
        Json head = Json::object();
        head["kind"] = "qrvcpkg";
        head["ver"] = 1;
        head["app"] = "qrv";
        head["tier"] = "qrv";
#ifdef Q_OS_WIN
        head["device"] = "windows";
#else
        head["device"] = "linux";
#endif
        head["created"] = isoLocalNow(3).toStdString();
        head["contacts"] = items.size();
        head["accounts"] = 0;
        head["files"] = files;
        _addJson(zip, QStringLiteral("mgtpack.json"), head);
        _addJson(zip, QStringLiteral("contacts.json"), contacts);
        // The same contacts as vCard, which `readPack` turns to only when contacts.json is absent.
        // On that path it fills in neither groups nor picture files.
        const QByteArray vcf = VcfService::instance().exportContacts(plain).toUtf8();
        zip.addBytes(QStringLiteral("contacts.vcf"), vcf, 6, QDateTime::currentDateTime());
        // The archive must be complete before it gets its final name. A failure up to and
        // including the rename reaches the handler, so the target keeps whatever stood there
        // before.
        zip.close();
        killPoint("mgtpack.closed");
        // On POSIX the rename replaces an earlier pack in one step: whoever opens the target finds
        // the old pack or the new one, never a half.
        if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
            throw std::runtime_error("cannot rename the finished pack into place");
        killPoint("mgtpack.renamed");
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
}

void MgtDataPackService::_extract(const QString& packPath, const QString& folder, const ZipLimits& limits) {
    ZipReader zip(packPath);
    // Both counts are tested before anything is written. Directories and entries skipped later
    // count towards the limit too.
    if (zip.count() == 0) throw ZipError(QStringLiteral("no zip entries"));
    if (zip.count() > limits.maxEntries) throw ZipError(QStringLiteral("too many entries"));
    qint64 total = 0;
    for (qint64 i = 0; i < zip.count(); ++i) {
        const ZipEntryInfo info = zip.info(i);
        if (info.directory) continue;
        // The mask keeps the file type bits of the Unix mode. A link with mode 0120777 gives
        // 0120000 and is skipped; 0 means that the archive recorded no Unix type, and such an
        // entry is taken as a regular file.
        const quint32 type = info.unixMode & 0170000;
        if (type != 0 && type != 0100000) continue; // links, devices, pipes
        const std::optional<QStringList> parts = mgtEntryParts(info.name);
        if (!parts) continue;
        QString dir = folder;
        bool placeable = true;
        // Walks the parents only: "files/a.jpg" takes one step, for "files". Folders are made one
        // level at a time so that each is checked for being a link before the next is made inside
        // it; `mkpath` would follow the link.
        for (qsizetype p = 0; p + 1 < parts->size(); ++p) {
            dir = QDir(dir).filePath(parts->at(p));
            const QFileInfo d(dir);
            if (d.isSymLink() || (d.exists() && !d.isDir()) || (!d.exists() && !QDir().mkdir(dir))) {
                placeable = false;
                break;
            }
        }
        // The `break` above leaves only the inner loop; this line is what skips the entry.
        if (!placeable) continue;
        QFile out(QDir(dir).filePath(parts->last()));
        // A name met before keeps its first file; nothing is ever written through a link.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) continue;
        // The tighter of the two limits. Under `packLimits`, with 2,000 MiB already written, an
        // entry gets the remaining 48 MiB and not its usual 256.
        const qint64 room = std::min(limits.maxEntryBytes, limits.maxTotalBytes - total);
        if (room < 0) throw ZipError(QStringLiteral("the archive is larger than allowed"));
        // A short write makes the callback return false, which tells `readInto` that the bytes did
        // not reach the file.
        total += zip.readInto(i, room, [&out](const char* data, qint64 size) { return out.write(data, size) == size; });
    }
}

MgtPackData MgtDataPackService::readPack(const QString& path, const ZipLimits& limits) {
    MgtPackData data;
    data.folder = mgtNewPrivateFolder(QStringLiteral("mgtread"));
    // The folder exists from here on, and a caller who gets an exception has no `data` to dispose
    // of, so every failure must remove it here.
    try {
        _extract(path, data.folder, limits);
        const QDir root(data.folder);
        // The head is optional: without mgtpack.json, device and created stay empty and the
        // contacts are read all the same.
        if (QFileInfo(root.filePath(QStringLiteral("mgtpack.json"))).isFile()) {
            const Json head = mgtReadJsonFile(root.filePath(QStringLiteral("mgtpack.json")), "mgtpack.json");
            if (!head.is_object()) throw std::runtime_error("mgtpack.json is not an object");
            for (const char* key : {"contacts", "accounts", "files"})
                if (const Json* v = JsonText::member(head, key); v && !v->is_number())
                    throw std::runtime_error(std::string("mgtpack.json: \"") + key + "\" is not a number");
            data.info.device = mgtText(head, "device");
            data.info.created = mgtText(head, "created");
        }
        const QString json = root.filePath(QStringLiteral("contacts.json"));
        const QString vcf = root.filePath(QStringLiteral("contacts.vcf"));
        // contacts.json wins when both files exist, as it alone carries groups and pictures. A
        // pack with neither reads as an empty list, not as an error.
        if (QFileInfo(json).isFile()) {
            const Json list = mgtReadJsonFile(json, "contacts.json");
            mgtCheckObjectList(list, "contacts.json");
            for (const Json& o : list) {
                PackContact pc;
                pc.contact = mgtContactFromJson(o);
                if (const Json* g = JsonText::member(o, "groups")) {
                    mgtCheckObjectList(*g, "\"groups\"");
                    for (const Json& e : *g) pc.groups << qMakePair(mgtText(e, "n"), mgtText(e, "f"));
                }
                // These are paths of extracted files, valid only until the pack is disposed of;
                // the merge has to copy them before that.
                pc.photoFile = mgtInsideFile(data.folder, mgtText(o, "photo"));
                pc.cardFile = mgtInsideFile(data.folder, mgtText(o, "card"));
                data.contacts << pc;
            }
        } else if (QFileInfo(vcf).isFile()) {
            for (const Contact& c : VcfService::instance().parseFile(vcf)) {
                PackContact pc;
                pc.contact = c;
                data.contacts << pc;
            }
        }
        // Accounts and rows are checked for shape and not kept in the result, yet a malformed one
        // still fails the read.
        if (const QString accounts = root.filePath(QStringLiteral("accounts.json")); QFileInfo(accounts).isFile())
            mgtCheckObjectList(mgtReadJsonFile(accounts, "accounts.json"), "accounts.json");
        if (const QString rows = root.filePath(QStringLiteral("rows.json")); QFileInfo(rows).isFile()) {
            const Json r = mgtReadJsonFile(rows, "rows.json");
            if (!r.is_object()) throw std::runtime_error("rows.json is not an object");
            // Each key must hold a list of objects: {"t": [{}]} passes and {"t": {}} throws.
            for (const auto& [table, list] : r.items()) mgtCheckObjectList(list, "rows.json");
        }
    } catch (...) {
        data.dispose();
        throw;
    }
    return data;
}

// The parameters are taken by value because the coroutine suspends: a reference could outlive the
// caller's object.
QCoro::Task<QString> MgtDataPackService::exportContacts(QList<Contact> contacts, QString name, QString outPath) {
    const ContactRepository& repo = ContactRepository::instance();
    QList<ExportItem> items;
    items.reserve(contacts.size());
    for (const Contact& c : contacts) {
        ExportItem item{c, {}};
        // Groups are resolved here, before the worker starts, so the worker runs on copies and
        // does not touch the repository. Name and folder go together, which keeps apart groups of
        // one name in different folders.
        const QSet<QString> member = repo.groupsOf(c.id);
        if (!member.isEmpty())
            for (const ContactGroup& g : repo.groups())
                if (member.contains(g.id)) item.groups << qMakePair(g.name, g.folder);
        items << item;
    }
    const QString target = outPath.isEmpty() ? _tempOut(MgtPacks::safeName(name) + QStringLiteral(".qrvcpkg")) : outPath;
    // The worker answers with a text, empty for success, so that a failure of any std::exception
    // type comes out as StateError.
    QFuture<QString> future = QtConcurrent::run([items, target]() -> QString {
        try {
            writePack(items, target);
            return {};
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    });
    co_await future;
    const QString error = future.result();
    if (!error.isEmpty()) throw StateError(error);
    co_return target;
}

QCoro::Task<MgtPackData> MgtDataPackService::read(QString path, ZipLimits limits) {
    QFuture<MgtReadOutcome> future = QtConcurrent::run([path, limits]() -> MgtReadOutcome {
        try {
            return {readPack(path, limits), {}};
        } catch (const std::exception& e) {
            return {{}, QString::fromUtf8(e.what())};
        }
    });
    co_await future;
    // `takeResult` moves the pack out of the future. With it goes the duty to dispose of the
    // folder, which passes on to the caller.
    MgtReadOutcome outcome = future.takeResult();
    if (!outcome.error.isEmpty()) throw StateError(outcome.error);
    MgtPackData data = std::move(outcome.data);
    co_return data;
}

namespace {

// The stored contact that an incoming one duplicates, first in store order, as ContactDedupe
// judges one pair: a shared phone key or e-mail address, or for a contact with neither its name.
class StoredMatch {
  public:
    // Keeps a reference, so `stored` must outlive this object. The maps hold positions in the
    // list, several to a key, since contacts may share a number. Phone keys under 7 characters and
    // blank addresses are left out.
    explicit StoredMatch(const QList<Contact>& stored) : _stored(stored) {
        for (qsizetype i = 0; i < stored.size(); ++i) {
            const Contact& c = stored[i];
            for (const ContactField& p : c.phones)
                if (const QString k = contactPhoneKey(p.value); k.size() >= 7) _phones.insert(k, i);
            for (const ContactField& e : c.emails)
                if (const QString k = e.value.trimmed().toLower(); !k.isEmpty()) _emails.insert(k, i);
            if (const QString n = c.effectiveName().trimmed().toLower(); !n.isEmpty()) _names.insert(n, i);
        }
    }
    QString idOf(const Contact& c) const {
        qsizetype best = -1;
        bool keyed = false;
        // Equal keys of a QMultiHash do not come in store order, so the smallest position is
        // sought. `best` is shared by all lookups: a phone shared with contact 5 and an e-mail
        // shared with contact 2 give 2.
        const auto take = [&best](const QMultiHash<QString, qsizetype>& map, const QString& key) {
            for (auto it = map.constFind(key); it != map.cend() && it.key() == key; ++it)
                if (best < 0 || *it < best) best = *it;
        };
        for (const ContactField& p : c.phones)
            if (const QString k = contactPhoneKey(p.value); k.size() >= 7) {
                // Set even when the lookup finds nothing: a contact with a usable phone or e-mail
                // is not matched by name, however equal the names are.
                keyed = true;
                take(_phones, k);
            }
        for (const ContactField& e : c.emails)
            if (const QString k = e.value.trimmed().toLower(); !k.isEmpty()) {
                keyed = true;
                take(_emails, k);
            }
        // An incoming contact with neither is judged by its name alone.
        if (!keyed) take(_names, c.effectiveName().trimmed().toLower());
        // A contact without a name looks up the empty key, which the constructor never stores, and
        // so ends here without a match.
        return best < 0 ? QString() : _stored[best].id;
    }

  private:
    const QList<Contact>& _stored;
    QMultiHash<QString, qsizetype> _phones, _emails, _names;
};

// What a merge writes, planned and written on a worker against a copy of the store.
struct MgtPutWork {
    // `result` and `error` may both be filled: batches written before a failure stay written and
    // counted.
    MgtPutResult result;
    QString error;
    // Read back after the writes, failed ones included, so it shows what the database really
    // holds.
    std::optional<ContactRepository::Rows> rows;
};

// The pack's groups made where missing and its contacts put in them, each folder's names in one
// transaction; `groups` are the stored ones.
void mgtPutGroups(Database& db, const QList<PackContact>& items, const QMap<QString, QString>& idMap,
                  QList<ContactGroup> groups) {
    // Keeps the folders in the order they are first met, which the hash does not.
    QStringList folders;
    QHash<QString, QStringList> namesByFolder;
    for (const PackContact& item : items)
        for (const auto& [name, folder] : item.groups) {
            if (name.trimmed().isEmpty()) continue;
            // Must come before the `[]` below, which inserts the folder and would make it look
            // already known.
            if (!namesByFolder.contains(folder)) folders << folder;
            QStringList& names = namesByFolder[folder];
            if (!names.contains(name)) names << name;
        }
    QMap<QString, QStringList> members;
    // Two pack contacts can stand for one stored contact, when one of them was skipped as its
    // duplicate; without this the same membership would be listed twice.
    QSet<QPair<QString, QString>> seen;
    for (const QString& folder : std::as_const(folders)) {
        const QMap<QString, QString> ids = ContactRepository::ensureGroupRows(db, groups, namesByFolder.value(folder), folder);
        for (const PackContact& item : items) {
            const QString local = item.contact.id.isEmpty() ? QString() : idMap.value(item.contact.id);
            if (local.isEmpty()) continue;
            // `ids` covers the names of one folder only, so the folder is compared as well; a
            // group of that name elsewhere has its turn in its own round.
            for (const auto& [name, f] : item.groups)
                if (f == folder && ids.contains(name)) {
                    const QString group = ids.value(name);
                    if (!seen.contains({group, local})) {
                        seen.insert({group, local});
                        members[group] << local;
                    }
                }
        }
    }
    if (!members.isEmpty()) ContactRepository::addMemberRows(db, members);
}

// Plans first and writes second: each item becomes an insert, an update or a skip, with its
// pictures copied on the way, and only then is the database touched. Groups come last, because
// they need the finished `idMap`.
MgtPutWork mgtPutOnWorker(Database& db, const QList<PackContact>& items, bool overwrite, const QList<Contact>& storedList,
                          const QList<ContactGroup>& storedGroups, const QString& documents) {
    MgtPutWork work;
    MgtPutResult& result = work.result;
    QHash<QString, qsizetype> stored;
    for (qsizetype i = 0; i < storedList.size(); ++i) stored.insert(storedList[i].id, i);
    // `dedupe` grows with every contact queued, so duplicates within the pack are caught too;
    // `match` knows the stored contacts alone.
    ContactDedupe dedupe(storedList);
    const StoredMatch match(storedList);
    const QString photos = QStringLiteral("ContactPhotos");
    const QString cards = QStringLiteral("ContactCards");
    QList<Contact> queued, updates;
    QSet<QString> queuedIds;
    for (const PackContact& item : items) {
        const QString id = item.contact.id;
        // An id already stored means the same contact, whatever its fields say; only the others go
        // through the duplicate test.
        if (id.isEmpty() || !stored.contains(id)) {
            // Two pack contacts under one id would fail the whole insert on its key: the first stands.
            if (dedupe.isDuplicate(item.contact) || queuedIds.contains(id)) {
                ++result.skipped;
                // An id queued before is already mapped to the contact that took it, and that
                // entry must stand.
                if (!id.isEmpty() && !queuedIds.contains(id))
                    if (const QString local = match.idOf(item.contact); !local.isEmpty()) result.idMap.insert(id, local);
                continue;
            }
            Contact c = item.contact;
            // Keeping the pack's id lets a second import of the same pack find the contact as
            // stored and not add it again.
            c.id = id.isEmpty() ? ContactRepository::newId(QStringLiteral("ct")) : id;
            c.createdAt.reset();
            c.updatedAt.reset();
            // The id must be settled by now, since it becomes part of the file name.
            c.photoPath = mgtCopyInto(item.photoFile, photos, c.id, documents);
            c.cardPath = mgtCopyInto(item.cardFile, cards, c.id, documents);
            queued << c;
            queuedIds.insert(c.id);
            dedupe.add(c);
            if (!id.isEmpty()) result.idMap.insert(id, c.id);
        } else {
            // Mapped even without `overwrite`, so a contact left as it is still receives the
            // pack's groups.
            result.idMap.insert(id, id);
            if (!overwrite) continue;
            const Contact& old = storedList[stored.value(id)];
            Contact c = item.contact;
            const QString photo = mgtCopyInto(item.photoFile, photos, id, documents);
            const QString card = mgtCopyInto(item.cardFile, cards, id, documents);
            // An empty result means that the pack had no picture or that the copy failed; either
            // way the stored one stays.
            c.photoPath = photo.isEmpty() ? old.photoPath : photo;
            c.cardPath = card.isEmpty() ? old.cardPath : card;
            c.createdAt = old.createdAt;
            c.updatedAt = old.updatedAt;
            updates << c;
        }
    }
    try {
        // A batch to a transaction: a long merge never holds the connection from the screen.
        constexpr qsizetype kBatch = 500;
        // 1,200 updates go as 500, 500 and 200. The count rises only after a batch has been
        // written, the `min` covering the short last one.
        for (qsizetype from = 0; from < updates.size(); from += kBatch) {
            ContactRepository::updateRows(db, updates.mid(from, kBatch));
            result.updated += int(std::min(kBatch, updates.size() - from));
        }
        for (qsizetype from = 0; from < queued.size(); from += kBatch) {
            const QList<Contact> batch = queued.mid(from, kBatch);
            const auto [count, error] = ContactRepository::insertRowsUntilFailure(db, batch);
            // Added before the error is looked at, so rows stored ahead of the failing one are
            // counted.
            result.inserted += count;
            if (!error.isEmpty()) throw StateError(error);
        }
        mgtPutGroups(db, items, result.idMap, storedGroups);
    } catch (const std::exception& e) {
        // Kept as text and not thrown, so that the read below still runs and picks up the batches
        // that were written.
        work.error = QString::fromUtf8(e.what());
    }
    work.rows = ContactRepository::readRows(db);
    return work;
}

} // namespace

QCoro::Task<MgtPutResult> MgtDataPackService::putContacts(QList<PackContact> items, bool overwrite) {
    ContactRepository& repo = ContactRepository::instance();
    // The plan compares with the repository's lists; against an unloaded one every pack contact
    // would look new.
    if (!repo.loaded()) repo.reload();
    // The shared pointer keeps the connection alive while the worker uses it, and later tells
    // whether the application has changed to another database.
    const std::shared_ptr<Database> db = database().connection();
    const QList<Contact> storedList = repo.contacts();
    const QList<ContactGroup> storedGroups = repo.groups();
    // Taken with the two lists and no suspension in between, so all three describe one state of
    // the store.
    quint64 generation = repo.generation();
    const QString documents = StandardFolders::documents();
    // Contacts, groups and memberships are written, and every row read back, on a worker: the
    // screen only takes the rows.
    QFuture<MgtPutWork> working = QtConcurrent::run([db, items, overwrite, storedList, storedGroups, documents] {
        return mgtPutOnWorker(*db, items, overwrite, storedList, storedGroups, documents);
    });
    co_await working;
    MgtPutWork work = working.takeResult();
    // Rows of a connection no longer in use would fill the screen with another database's
    // contacts, so they are dropped.
    if (work.rows && database().connection() == db) {
        // Rows read before another write are read again, on a worker too.
        while (repo.generation() != generation) {
            // Noted before the read starts. If it was 7 and is now 8, the rows are read again for
            // 8; a write during that read makes it 9 and the loop goes round once more. Noted
            // afterwards, that write would go unseen.
            generation = repo.generation();
            QFuture<ContactRepository::Rows> again = QtConcurrent::run([db] { return ContactRepository::readRows(*db); });
            co_await again;
            work.rows = again.takeResult();
            if (database().connection() != db) co_return work.result;
        }
        // Nothing suspends between the last test of the generation and this call, so the rows are
        // current when taken over.
        repo.adopt(std::move(*work.rows));
    }
    // Raised only after the rows are adopted, so the screen shows what was stored before the
    // failure.
    if (!work.error.isEmpty()) throw StateError(work.error);
    co_return work.result;
}

} // namespace zelvora
