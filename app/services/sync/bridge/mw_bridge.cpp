/*
 * Keeps a folder of .qdelta and .txt files and the writing rows of agenda_docs in step, in both
 * directions. A pass first reads both sides, then compares them with mw_seen, which remembers for
 * an id its path and the hashes of file and row when they last agreed; that memory tells an edit
 * or a deletion on one side from something new on the other. Rows are settled first, then files no
 * row claimed, then folders, since the later steps rely on what the earlier ones marked. The id
 * and folder helpers at the end touch rows alone, and the next pass carries their changes to disk.
 */
#include "services/sync/bridge/mw_bridge.h"

#include "db/sqlite_text.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_text.h"
#include "util/json_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringDecoder>
#include <optional>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// A delta held as its UTF-8 bytes, which its content hash is taken over; the text is made only
// when a pass needs it. A pass over unchanged files compares and hashes bytes and decodes nothing.
class DeltaText {
  public:
    DeltaText() = default;
    // Fills both forms at once and leaves _exact false, as these bytes may differ from the file's
    // own, for example after a .txt was turned into a delta.
    static DeltaText ofText(const QString& text) {
        DeltaText d;
        d._utf8 = text.toUtf8();
        d._text = text;
        d._decoded = true;
        return d;
    }
    // Bytes that `exact` found whose text, written back as UTF-8, gives the same bytes.
    static DeltaText ofExactUtf8(QByteArray bytes) {
        DeltaText d;
        d._utf8 = std::move(bytes);
        d._exact = true;
        return d;
    }
    // Well-formed UTF-8 (no byte-order mark) decodes without error and writes back unchanged.
    static bool exact(const QByteArray& bytes) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
        return !bytes.startsWith("\xEF\xBB\xBF") &&
               (SqliteText::ascii(p, bytes.size()) || SqliteText::keptThroughUtf16(p, bytes.size()));
    }

    // Decodes on the first call and keeps the result, which is why the cache members are mutable.
    // The reference is valid as long as this object is.
    const QString& text() const {
        if (!_decoded) {
            _text = QString::fromUtf8(_utf8);
            _decoded = true;
        }
        return _text;
    }
    // SHA-1 of the UTF-8 bytes, lower-case hex, first 16 characters.
    QString hash() const {
        // These hashes are stored in mw_seen. With another algorithm or length, a remembered
        // document would look changed on both sides at the next pass and get a conflict copy.
        return QString::fromLatin1(QCryptographicHash::hash(_utf8, QCryptographicHash::Sha1).toHex().left(16));
    }
    // Texts without lone surrogates (all a pass reads) are equal exactly when their UTF-8 is.
    bool operator==(const DeltaText& other) const { return _utf8 == other._utf8; }
    const QByteArray& utf8() const { return _utf8; }
    bool exactBytes() const { return _exact; }

  private:
    QByteArray _utf8;
    bool _exact = false;
    mutable QString _text;
    mutable bool _decoded = false;
};

QString mwText(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

bool isTxt(const QString& path) {
    return path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
}

// One mw_seen row: the path, the hash of the file read as a delta (fh) and the hash of the row's
// delta (rh). The two may differ for one agreed state, because a .txt file cannot hold formatting.
// Folder entries leave both hashes empty.
struct Seen {
    QString rel;
    QString fh;
    QString rh;
};

// Paths of one pass under the writings folder, checked before each write: every part that exists
// must be a real folder (no link), so nothing reaches outside however the folder tree looks.
class WritingsFolder {
  public:
    explicit WritingsFolder(const QString& root) : _root(QDir::cleanPath(QDir(root).absolutePath())) {}
    QString root() const { return _root; }
    QString pathOf(const QString& rel) const { return _root + QLatin1Char('/') + rel; }

    // Walks the path from the top: "a/b.txt" tests <root>/a, then <root>/a/b.txt. Parts that do
    // not exist yet pass, so a new target can be checked before it is made. An empty path gives
    // one empty part and so is refused.
    bool safeTarget(const QString& rel) const {
        QString at = _root;
        const QStringList parts = rel.split(QLatin1Char('/'));
        for (const QString& part : parts) {
            if (part.isEmpty() || part == u"." || part == u".." || part.contains(QLatin1Char('\\')) ||
                part.contains(QChar(0)))
                return false;
            at += QLatin1Char('/') + part;
            const QFileInfo fi(at);
            if (fi.isSymLink()) return false;
        }
        return true;
    }
    bool makeFolder(const QString& rel) const {
        // The empty path means the root, which run() has already made. It must be answered before
        // safeTarget, which refuses it.
        if (rel.isEmpty()) return true;
        if (!safeTarget(rel)) return false;
        return QDir().mkpath(pathOf(rel));
    }
    // The free relative path "name<ext>", else "name (2)<ext>", … in the folder `relFolder`.
    QString unique(const QString& relFolder, const QString& name, const QString& ext) const {
        // exists() follows links and is false for a link whose target is gone, so isSymLink is
        // asked as well; otherwise such a name would count as free.
        const auto candidate = [&](const QString& n) { return MwBridge::_join(relFolder, n + ext); };
        QString rel = candidate(name);
        for (int n = 2; QFileInfo::exists(pathOf(rel)) || QFileInfo(pathOf(rel)).isSymLink(); ++n)
            rel = candidate(name + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')'));
        return rel;
    }

  private:
    QString _root;
};

// A file as a delta: its UTF-8 text, a plain text made into a delta; none (logged) when it cannot
// be read or is no UTF-8.
std::optional<DeltaText> fileDelta(const QString& path, const QString& rel) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        debugLog("MWB", QStringLiteral("file skipped (unreadable): %1").arg(rel));
        return std::nullopt;
    }
    QByteArray bytes = f.readAll();
    // A .txt file cannot take this shortcut because its bytes are not a delta yet. Other files
    // that fail the exact test, such as those with a byte-order mark, go through the decoder
    // below.
    if (!isTxt(path) && DeltaText::exact(bytes)) return DeltaText::ofExactUtf8(std::move(bytes));
    QStringDecoder decode(QStringConverter::Utf8);
    QString out = decode(bytes);
    if (decode.hasError()) {
        debugLog("MWB", QStringLiteral("file skipped (not UTF-8): %1").arg(rel));
        return std::nullopt;
    }
    // A .txt file is compared and hashed in its delta form, so "Hi" and "Hi" with a final newline
    // count as the same content.
    return DeltaText::ofText(isTxt(path) ? MwBridge::plainToDelta(out) : out);
}

// Writes a delta in the form the extension asks for. The whole path is checked before parent
// folders are made, and an existing file is overwritten in place.
bool writeFile(const WritingsFolder& wf, const QString& rel, const QString& delta) {
    if (!wf.safeTarget(rel) || !wf.makeFolder(MwBridge::folderOf(rel))) return false;
    QFile f(wf.pathOf(rel));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray bytes = (isTxt(rel) ? MwBridge::deltaToPlain(delta) : delta).toUtf8();
    // The flush is part of the result because QFile buffers: a full disk may show up only there.
    const bool ok = f.write(bytes) == bytes.size() && f.flush();
    f.close();
    return ok;
}

// Without a kind, ids of all kinds are returned. An id is unique across the whole table, so a
// search for a free one has to see them all.
QSet<QString> allDocIds(Database& sql, const char* kind = nullptr) {
    QSet<QString> ids;
    if (kind)
        sql.forEach(QStringLiteral("SELECT id FROM agenda_docs WHERE kind = ?"), {QString::fromLatin1(kind)},
                    [&](const SqlCursor& c) { ids.insert(c.text(0)); });
    else
        sql.forEach(QStringLiteral("SELECT id FROM agenda_docs"), {}, [&](const SqlCursor& c) { ids.insert(c.text(0)); });
    return ids;
}

// The first free "<prefix><folder>/<base><suffix><ext>" with suffix "", " (2)", " (3)", …
QString freeId(const QSet<QString>& taken, const QString& prefix, const QString& folder, const QString& base,
               const QString& ext) {
    // Looks at the given ids and not at the disk. With "mw:a/b.qdelta" taken, folder "a" and base
    // "b" give "a/b (2).qdelta"; the result comes without the prefix.
    QString candidate = MwBridge::_join(folder, base + ext);
    for (int n = 2; taken.contains(prefix + candidate); ++n)
        candidate = MwBridge::_join(folder, base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + ext);
    return candidate;
}

// Splits at the last dot, as extensionOf does, so the two results joined give the file name again:
// "a/b.c.txt" gives "b.c" and ".txt". A name whose only dot comes first has no extension.
QString baseName(const QString& rel) {
    const QString name = rel.mid(rel.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString extensionOf(const QString& rel) {
    const QString name = rel.mid(rel.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot) : QString();
}

// State of one pass. The maps are filled by the gather steps and not cleared, so an object serves
// a single run().
class Pass {
  public:
    // The time is taken once, so all rows written by a pass carry the same updated_at.
    Pass(AppDatabase& db, const QString& folder) : _sql(db.sql()), _wf(folder), _now(isoLocalNow()) {}

    // Returns the number of row changes and of file changes. The order of the steps matters:
    // looseFiles() needs the paths documents() marked, and folders() must see the folders that
    // file writes and moves have made.
    std::pair<int, int> run() {
        QDir().mkpath(_wf.root());
        gatherFiles();
        gatherRows();
        documents();
        looseFiles();
        folders();
        return {_rows, _files};
    }

  private:
    Database& _sql;
    WritingsFolder _wf;
    QString _now;
    int _rows = 0;
    int _files = 0;
    // Holds the files as they were at the start. Files written later in the pass are not added, so
    // looseFiles() does not meet them.
    QMap<QString, DeltaText> _fileDeltas; // rel -> delta, files read this pass
    // Files that are there but gave no delta. They are kept apart from missing files, because a
    // missing file can cause its row to be deleted.
    QSet<QString> _unreadable;
    // A row's delta_ko is kept as stored until the pass looks at it: most equal their file's.
    struct Doc {
        QString title;
        QByteArray stored;
        bool storedText = false; // a text or blob value, not a number or null
        std::optional<DeltaText> delta;
    };
    QMap<QString, Doc> _docs;
    // Result of safeTarget per folder, so a folder with many files has its path checked once.
    QHash<QString, bool> _safeFolders;

    // A listed file's path: its folders are checked once a pass, the file by its listing.
    bool safeListed(const QString& rel) {
        const QString folder = MwBridge::folderOf(rel);
        auto safe = _safeFolders.constFind(folder);
        if (safe == _safeFolders.cend()) safe = _safeFolders.insert(folder, folder.isEmpty() || _wf.safeTarget(folder));
        const QString name = folder.isEmpty() ? rel : rel.mid(folder.size() + 1);
        return *safe && !name.isEmpty() && name != u"." && name != u".." && !name.contains(QLatin1Char('\\')) &&
               !name.contains(QChar(0));
    }

    // Settles the row's delta on first use. If the stored bytes equal the file's, the file's delta
    // is shared and needs no further check; number and null values were already converted by
    // gatherRows().
    const DeltaText& deltaOf(const QString& id, Doc& doc, const DeltaText* file) {
        if (doc.delta) return *doc.delta;
        if (file && file->exactBytes() && file->utf8() == doc.stored)
            doc.delta = *file;
        else if (DeltaText::exact(doc.stored))
            doc.delta = DeltaText::ofExactUtf8(doc.stored);
        else // as the database reads the text
            doc.delta = DeltaText::ofText(
                mwText(_sql.scalar(QStringLiteral("SELECT delta_ko FROM agenda_docs WHERE id = ?"), {id})));
        return *doc.delta;
    }
    // Mirror of mw_seen; record() and forget() change both together.
    QHash<QString, Seen> _seen;
    // Path to id as read at the start. record() and forget() do not update it, so an id found here
    // must still be looked up in _seen.
    QHash<QString, QString> _idOfRel;
    // Paths documents() has dealt with, including unreadable ones; looseFiles() leaves them alone.
    QSet<QString> _handled;
    // Old paths whose file was renamed for a moved document. They are still in _fileDeltas though
    // nothing is left there.
    QSet<QString> _moved;

    void gatherFiles() {
        // No Hidden flag: hidden files and folders are not listed, and the iterator never follows
        // links into folders; links to files are dropped here.
        QDirIterator it(_wf.root(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        const QDir root(_wf.root());
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo fi = it.fileInfo();
            const QString rel = root.relativeFilePath(path);
            if (fi.isSymLink() || !MwBridge::_wanted(rel) || !safeListed(rel)) continue;
            if (std::optional<DeltaText> delta = fileDelta(path, rel))
                _fileDeltas.insert(rel, std::move(*delta));
            else
                _unreadable.insert(rel);
        }
    }

    void gatherRows() {
        // typeof tells whether the value can be taken as raw bytes. Text and blobs are kept
        // undecoded; anything else is converted to text at once.
        _sql.forEach(QStringLiteral("SELECT id, title, delta_ko, typeof(delta_ko) FROM agenda_docs WHERE kind = 'writing'"),
                     {}, [&](const SqlCursor& c) {
                         Doc doc{mwText(c.value(1)), {}, false, std::nullopt};
                         const QString type = c.text(3);
                         if (type == u"text" || type == u"blob") {
                             doc.stored = c.blob(2);
                             doc.storedText = true;
                         } else {
                             doc.delta = DeltaText::ofText(mwText(c.value(2)));
                         }
                         _docs.insert(mwText(c.value(0)), std::move(doc));
                     });
        _sql.forEach(QStringLiteral("SELECT id, rel, fh, rh FROM mw_seen"), {}, [&](const SqlCursor& c) {
            _seen.insert(c.text(0), Seen{c.text(1), c.text(2), c.text(3)});
            _idOfRel.insert(c.text(1), c.text(0));
        });
    }

    void record(const QString& id, const QString& rel, const QString& fh, const QString& rh) {
        _sql.exec(QStringLiteral("INSERT OR REPLACE INTO mw_seen (id, rel, fh, rh) VALUES (?, ?, ?, ?)"), {id, rel, fh, rh});
        _seen.insert(id, Seen{rel, fh, rh});
    }
    void forget(const QString& id) {
        _sql.exec(QStringLiteral("DELETE FROM mw_seen WHERE id = ?"), {id});
        _seen.remove(id);
    }

    // The row from a file; an existing row keeps its English delta, which the file does not hold.
    void putRow(const QString& id, const QString& rel, const QString& delta) {
        // An upsert and not INSERT OR REPLACE, which would drop the old row and its delta_en with
        // it. The title becomes the file's base name.
        _sql.exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, "
                                 "'writing', ?, ?, '', ?) ON CONFLICT(id) DO UPDATE SET kind = excluded.kind, title = "
                                 "excluded.title, delta_ko = excluded.delta_ko, updated_at = excluded.updated_at"),
                  {id, baseName(rel), delta, _now});
        ++_rows;
    }

    // Moves a file, or a folder when ext is empty, under a free name, so earlier trash is not
    // overwritten. _wanted refuses paths in the trash, so what lands there is not synced again.
    bool toTrash(const QString& rel, const QString& name, const QString& ext) {
        if (!_wf.makeFolder(MwBridge::kTrash)) return false;
        const QString target = _wf.unique(MwBridge::kTrash, name, ext);
        if (!_wf.safeTarget(rel) || !QDir().rename(_wf.pathOf(rel), _wf.pathOf(target))) {
            debugLog("MWB", QStringLiteral("not moved to the trash: %1").arg(rel));
            return false;
        }
        ++_files;
        return true;
    }

    void documents() {
        // Files whose document is gone, by content: a moved document finds its old file here.
        QHash<QString, QString> vanished;
        // After a move from "mw:a/x.qdelta" to "mw:b/x.qdelta" the old id has no row, but its file
        // a/x.qdelta is still there and is listed here by its hash. Of several files with equal
        // content, one is kept.
        for (auto it = _seen.cbegin(); it != _seen.cend(); ++it) {
            if (_docs.contains(it.key()) || it.key().startsWith(QLatin1String("mwd:"))) continue;
            const auto file = _fileDeltas.constFind(it->rel);
            if (file == _fileDeltas.cend()) continue;
            const QString h = file->hash();
            if (!vanished.contains(h)) vanished.insert(h, it->rel);
        }

        for (auto doc = _docs.begin(); doc != _docs.end(); ++doc) {
            const QString& id = doc.key();
            const auto seenIt = _seen.constFind(id);
            // A copy, because record() and forget() change _seen inside this loop and could leave
            // an iterator or reference dangling.
            const std::optional<Seen> s = seenIt == _seen.cend() ? std::nullopt : std::optional<Seen>(*seenIt);
            QString rel;
            if (s)
                rel = s->rel;
            else if (id.startsWith(QLatin1String("mw:")))
                rel = id.mid(3);
            // An id without a path and without memory gets a file at the top named after its
            // title: "a/b" becomes "a_b.qdelta". record() then keeps that path for later passes.
            if (rel.isEmpty() && !id.startsWith(QLatin1String("mw:")))
                rel = _wf.unique(QString(), MwBridge::_safe(doc->title), QStringLiteral(".qdelta"));
            const auto file = _fileDeltas.constFind(rel);
            // A file gathered this pass had its path checked then; every write checks again.
            const bool gathered = file != _fileDeltas.cend() || _unreadable.contains(rel);
            if (!MwBridge::_wanted(rel) || !(gathered || _wf.safeTarget(rel))) continue;
            _handled.insert(rel);
            // Without this, the unreadable file would count as missing below and a remembered
            // document would lose its row.
            if (_unreadable.contains(rel)) continue;

            const DeltaText& d = deltaOf(id, *doc, file != _fileDeltas.cend() ? &*file : nullptr);
            // A row that holds its file's delta has its hash too.
            const QString fh = file != _fileDeltas.cend() ? file->hash() : QString();
            const QString rh = file != _fileDeltas.cend() && *file == d ? fh : d.hash();
            if (file != _fileDeltas.cend()) {
                const DeltaText& fd = *file;
                if (!s) {
                    // With no memory of an earlier state, the file wins where the two differ.
                    if (!(fd == d)) putRow(id, rel, fd.text());
                } else {
                    const bool fileChanged = fh != s->fh;
                    const bool rowChanged = rh != s->rh;
                    // From here: only the row changed, so the file is written; only the file
                    // changed, so the row is; both changed, so the row's text goes to a copy and
                    // the file wins.
                    if (!fileChanged && !rowChanged) continue;
                    if (!fileChanged) {
                        if (writeFile(_wf, rel, d.text())) {
                            ++_files;
                            // The file is read back because a .txt keeps less than the row. Bold
                            // "Hi" is written as Hi and reads back as a plain insert, with another
                            // hash. If the row's hash were recorded for the file, the next pass
                            // would see a file change and replace the formatted row.
                            const std::optional<DeltaText> now = fileDelta(_wf.pathOf(rel), rel);
                            record(id, rel, (now ? *now : d).hash(), rh);
                        }
                        continue;
                    }
                    if (rowChanged) {
                        // The row's text is saved before putRow() overwrites it. For "a/b.qdelta"
                        // the copy lies beside it in "a", and the next pass finds it as a new file
                        // and gives it a row of its own.
                        const QString copy = _wf.unique(MwBridge::folderOf(rel),
                                                        baseName(rel) + QStringLiteral(" (다른 기기 고침)"), extensionOf(rel));
                        if (writeFile(_wf, copy, d.text())) ++_files;
                    }
                    putRow(id, rel, fd.text());
                }
                // Row and file now hold the same delta, so one hash stands for both.
                record(id, rel, fh, fh);
                continue;
            }

            if (!s) {
                // A row with neither file nor memory is new or moved. If an old file holds the
                // same content, it is renamed; if that fails, control falls through to the plain
                // write below.
                if (const auto from = vanished.constFind(rh); from != vanished.cend()) {
                    const QString old = *from;
                    // One old file can serve one document; a second with equal content is written
                    // afresh.
                    vanished.erase(from);
                    if (_wf.makeFolder(MwBridge::folderOf(rel)) && _wf.safeTarget(old) &&
                        QDir().rename(_wf.pathOf(old), _wf.pathOf(rel))) {
                        ++_files;
                        _moved.insert(old);
                        if (const auto oldId = _idOfRel.constFind(old); oldId != _idOfRel.cend()) forget(*oldId);
                        const std::optional<DeltaText> now = fileDelta(_wf.pathOf(rel), rel);
                        record(id, rel, (now ? *now : d).hash(), rh);
                        continue;
                    }
                }
            } else {
                // The pair was known and the file is gone, so it was removed on disk and the row
                // follows.
                _sql.exec(QStringLiteral("DELETE FROM agenda_docs WHERE id = ?"), {id});
                ++_rows;
                forget(id);
                continue;
            }
            // Reached by new rows without a matching old file. A failed write records nothing, so
            // the next pass tries again.
            if (writeFile(_wf, rel, d.text())) {
                ++_files;
                const std::optional<DeltaText> now = fileDelta(_wf.pathOf(rel), rel);
                record(id, rel, (now ? *now : d).hash(), rh);
            }
        }
    }

    void looseFiles() {
        for (auto file = _fileDeltas.cbegin(); file != _fileDeltas.cend(); ++file) {
            const QString& rel = file.key();
            if (_handled.contains(rel) || _moved.contains(rel)) continue;
            const auto id = _idOfRel.constFind(rel);
            // A file whose path is unknown is new: "a/b.txt" becomes the row "mw:a/b.txt" with the
            // title "b". If the path is remembered and its id has no row, the document was deleted
            // and the file goes to the trash.
            if (id == _idOfRel.cend() || _docs.contains(*id) || !_seen.contains(*id)) {
                const QString newId = QStringLiteral("mw:") + rel;
                putRow(newId, rel, file->text());
                // The empty entry only marks the id as present; its delta is not read again in
                // this pass.
                _docs.insert(newId, {});
                const QString h = file->hash();
                record(newId, rel, h, h);
            } else {
                // The memory is dropped only after the move worked. Forgotten too early, the file
                // would look new at the next pass and bring the deleted document back.
                if (toTrash(rel, baseName(rel), extensionOf(rel))) forget(*id);
            }
        }
    }

    // Folders carry no content, so being remembered or not decides alone: a known one missing on
    // one side was removed there, an unknown one is new and is made on the other.
    void folders() {
        QSet<QString> onDisk;
        QDirIterator it(_wf.root(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        const QDir root(_wf.root());
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = root.relativeFilePath(path);
            if (it.fileInfo().isSymLink() || !MwBridge::_wanted(rel, false)) continue;
            onDisk.insert(rel);
        }
        QSet<QString> rowIds;
        for (const QString& id : allDocIds(_sql, "writing_dir")) {
            rowIds.insert(id);
            const QString rel = id.mid(4);
            if (!id.startsWith(QLatin1String("mwd:")) || !MwBridge::_wanted(rel, false)) continue;
            if (!onDisk.contains(rel)) {
                if (_seen.contains(id)) {
                    _sql.exec(QStringLiteral("DELETE FROM agenda_docs WHERE id = ?"), {id});
                    ++_rows;
                    forget(id);
                } else if (_wf.makeFolder(rel)) {
                    ++_files;
                    record(id, rel, {}, {});
                }
            } else if (!_seen.contains(id)) {
                record(id, rel, {}, {});
            }
        }
        QStringList sorted(onDisk.cbegin(), onDisk.cend());
        // Sorted, a parent comes before its children, as "a" is a prefix of "a/b".
        sorted.sort();
        for (const QString& rel : std::as_const(sorted)) {
            const QString id = QStringLiteral("mwd:") + rel;
            if (rowIds.contains(id)) continue;
            // Hidden and System are named so that a folder holding just a hidden file does not
            // count as empty. A folder that still holds something gets its row back instead of
            // going to the trash.
            if (_seen.contains(id) && QDir(_wf.pathOf(rel)).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                const QString name = rel.mid(rel.lastIndexOf(QLatin1Char('/')) + 1);
                if (toTrash(rel, name, QString())) forget(id);
                continue;
            }
            _sql.exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, "
                                     "'writing_dir', ?, '', '', ?)"),
                      {id, rel.mid(rel.lastIndexOf(QLatin1Char('/')) + 1), _now});
            ++_rows;
            record(id, rel, {}, {});
        }
    }
};

} // namespace

// Can be run again without effect on an existing table; syncFiles calls it before a pass reads
// mw_seen.
void MwBridge::install(AppDatabase& db) {
    db.sql().exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS mw_seen (id TEXT PRIMARY KEY, rel TEXT NOT NULL, fh TEXT NOT NULL DEFAULT '', rh TEXT "
        "NOT NULL DEFAULT '')"));
}

// Both arguments are taken by value, so they live in the coroutine's frame and the database
// outlasts the pass. There is no co_await inside: the pass runs to its end without giving up
// control.
QCoro::Task<std::pair<int, int>> MwBridge::syncFiles(std::shared_ptr<AppDatabase> db, QString folder) {
    install(*db);
    co_return Pass(*db, folder).run();
}

// Applied to paths from disk and to paths taken from ids. The trash is refused only as the first
// part, and the dot test also covers "." and "..". With file false, no extension is asked for.
bool MwBridge::_wanted(const QString& rel, bool file) {
    if (rel.isEmpty() || rel.startsWith(QLatin1Char('/'))) return false;
    const QStringList parts = rel.split(QLatin1Char('/'));
    if (parts.first() == kTrash) return false;
    for (const QString& part : parts)
        if (part.isEmpty() || part.startsWith(QLatin1Char('.')) || part.contains(QLatin1Char('\\')) ||
            part.contains(QLatin1Char(':')) || part.contains(QChar(0)))
            return false;
    if (!file) return true;
    return rel.endsWith(QLatin1String(".qdelta"), Qt::CaseInsensitive) || isTxt(rel);
}

// Turns a title into one path part: "a/b?" gives "a_b_". The cut to 80 counts UTF-16 units and
// comes before callers add an extension or a number.
QString MwBridge::_safe(const QString& title) {
    QString s = title;
    for (QChar& c : s)
        if (QStringLiteral("\\/:*?\"<>|").contains(c)) c = QLatin1Char('_');
    s = s.trimmed();
    if (s.isEmpty()) return QStringLiteral("untitled");
    return s.size() > 80 ? s.left(80) : s;
}

// An empty folder must not leave a leading "/", which _wanted refuses.
QString MwBridge::_join(const QString& folder, const QString& name) {
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

// An id with "mw:" carries its path; for others the path is derived from the title without a look
// at mw_seen or the disk.
QString MwBridge::relOf(const QString& id, const QString& title) {
    return id.startsWith(QLatin1String("mw:")) ? id.mid(3) : _safe(title) + QStringLiteral(".qdelta");
}

QString MwBridge::folderOf(const QString& rel) {
    const qsizetype cut = rel.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QString() : rel.left(cut);
}

QString MwBridge::plainToDelta(const QString& plain) {
    // The text of a delta document ends with a newline, so a missing one is added; an empty file
    // becomes a single newline.
    const QString t = plain.endsWith(QLatin1Char('\n')) ? plain : plain + QLatin1Char('\n');
    // Written as text: a move of thousands of notes built and dumped a JSON tree for each.
    std::string out = "[{\"insert\":";
    JsonWriter::appendString(out, t);
    out += "}]";
    return QString::fromStdString(out);
}

// Joins the string inserts. Attributes and embedded objects leave no trace, and JSON that is not
// an array is returned as it came.
QString MwBridge::deltaToPlain(const QString& delta) {
    const Json ops = JsonText::parse(delta);
    if (!ops.is_array()) return delta;
    QString out;
    for (const Json& op : ops) {
        const Json* insert = JsonText::member(op, "insert");
        if (insert && insert->is_string()) out += JsonText::qstr(insert->get_ref<const std::string&>());
    }
    // Takes off one final newline, the one plainToDelta adds: an insert of "Hi" plus newline gives
    // "Hi".
    if (out.endsWith(QLatin1Char('\n'))) out.chop(1);
    return out;
}

// Only picks the id; no row is inserted, so until the caller does so a second call can return the
// same one.
QString MwBridge::newDocId(AppDatabase& db, const QString& folder, const QString& title) {
    return QStringLiteral("mw:") + freeId(allDocIds(db.sql()), QStringLiteral("mw:"), folder, _safe(title), QStringLiteral(".qdelta"));
}

// Adds the row only; the folder on disk is made by the next pass. A second "x" in "p" returns "p/x
// (2)" while its title stays "x".
QString MwBridge::createFolder(AppDatabase& db, const QString& parent, const QString& title) {
    const QString name = _safe(title);
    const QString rel = freeId(allDocIds(db.sql(), "writing_dir"), QStringLiteral("mwd:"), parent, name, QString());
    db.sql().exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, "
                                 "'writing_dir', ?, '', '', ?)"),
                  {QStringLiteral("mwd:") + rel, name, isoLocalNow()});
    return rel;
}

// The path is part of the id, so a move replaces the row by one with a new id, and the caller must
// go on with the returned id. It is the old id if the row is missing or already in the target
// folder.
QString MwBridge::moveDoc(AppDatabase& db, const QString& id, const QString& target) {
    const std::optional<QVariantMap> row =
        db.sql().queryOne(QStringLiteral("SELECT title, delta_ko, delta_en FROM agenda_docs WHERE id = ?"), {id});
    if (!row) return id;
    const QString title = mwText(row->value(QStringLiteral("title")));
    const QString rel = relOf(id, title);
    if (folderOf(rel) == target) return id;
    const QString fresh = freeId(allDocIds(db.sql()), QStringLiteral("mw:"), target, baseName(rel), extensionOf(rel));
    // One transaction, so a failure between the two statements leaves neither two rows nor none.
    // mw_seen is left as it is: its old entry lets the next pass find the file and rename it.
    db.sql().transaction([&] {
        db.sql().exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, "
                                     "'writing', ?, ?, ?, ?)"),
                      {QStringLiteral("mw:") + fresh, title, mwText(row->value(QStringLiteral("delta_ko"))),
                       mwText(row->value(QStringLiteral("delta_en"))), isoLocalNow()});
        db.sql().exec(QStringLiteral("DELETE FROM agenda_docs WHERE id = ?"), {id});
    });
    return QStringLiteral("mw:") + fresh;
}

} // namespace zelvora
