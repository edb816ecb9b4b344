#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

class AppDatabase;

// Optional parts of a new suggestion row.
struct SuggestionOptions {
    std::optional<QString> at;
    QString decidedAt;
    QString decidedBy;
    QString decidedName;
    bool evolve = false;
    QString note;
    // Analysis items appended to the note when it is a list.
    std::optional<nlohmann::ordered_json> rationale;
    std::optional<QString> sid;
    QString status = QStringLiteral("open");
};

// The library sync bridge: its tables in the workspace database, sync ids of local items, this
// device's identity, and the paragraph suggestions kept in the synced kqz_suggestions. Every
// operation takes the active workspace's database, so it follows switches without being told.
class KqzBridge {
  public:
    // Writes a fresh book package of the book and gives its path; the scan copies it into the
    // packages folder and deletes it. Called on the thread that runs the scan.
    using PackageExporter = std::function<QString(qint64 bookId)>;

    struct ScanOptions {
        PackageExporter exportPkg;           // without it new books are skipped
        std::optional<QString> pkgDir;       // folder of the synced book packages
        std::optional<QString> filesDir;     // folder of the synced file copies; without it new files are skipped
        QString masterName;                  // device name written into folders the scan creates
    };

    struct DesignateCounts {
        int folders = 0;
        int books = 0;
        int newParaUids = 0;
    };

    // A suggestion note is the human note, optionally this separator and the JSON list of its
    // analysis items; the mark alone tells an analysis suggestion.
    static inline const QString kItemsSeparator = QStringLiteral("\n\u27E6R\u27E7");
    static inline const QString kAnalysisMark = QStringLiteral("\u27E6R\u27E7");

    // Tables, indexes, later columns and the paragraph-note triggers; once per database object
    // until it has succeeded. Database errors reach the caller.
    static void install(AppDatabase& db);

    static std::optional<QString> meta(AppDatabase& db, const QString& key);
    static void setMeta(AppDatabase& db, const QString& key, const QString& value);
    // "dev", "author" and "author_name" (the author id when the name is empty).
    static void setIdentity(AppDatabase& db, const QString& author, const QString& authorName,
                            const QString& deviceId);

    // The prefix and 15 characters of a-z0-9 from the system's secure random source.
    static QString newUid(const QString& prefix);
    static std::optional<QString> uidOf(AppDatabase& db, const QString& kind, const QString& local);
    static std::optional<QString> uidOf(AppDatabase& db, const QString& kind, qint64 local);
    static std::optional<QString> localOf(AppDatabase& db, const QString& kind, const QString& uid);
    // The existing uid, else `uid`, else a new one ("f-" and the id for the two fixed folders).
    static QString ensureUid(AppDatabase& db, const QString& kind, const QString& local,
                             const std::optional<QString>& uid = std::nullopt);
    // First 16 hexadecimal digits of the SHA-1 of the UTF-8 text.
    static QString hashOf(const QString& text);
    // This database's uid ("db" and 15 characters), made and stored on first use.
    static QString dbUid(AppDatabase& db);
    // Gives the book and every paragraph of it a uid where missing; returns the book's uid.
    static QString ensureBookIds(AppDatabase& db, qint64 bookId);
    // The trash is never put into sync.
    static bool isNeverSync(const QString& nodeId);
    // Name of a file's copy in the synced files folder: the uid, with the name's extension when it
    // is one to twelve ASCII letters or digits.
    static QString fileStoreName(const QString& uid, const QString& name);

    // --- book packages ---

    // The local book that carries the sync uid while its row exists; a mapping left by a deleted
    // book is cleared with that book's leftover rows (errors ignored).
    static std::optional<qint64> liveBookOf(AppDatabase& db, const QString& bookUid);
    // The "sync" block of the book's package; gives the book and its paragraphs uids first.
    static nlohmann::ordered_json manifestBlock(AppDatabase& db, qint64 bookId);
    // Takes a package of a book that lives here as suggestions on it: (local book id, number of
    // suggestions added), or none when the package names no live local book.
    using UserNoteLookup = std::function<QString(qint64 paragraphId)>;
    static std::optional<std::pair<qint64, int>> mergeAsSuggestions(AppDatabase& db,
                                                                    const nlohmann::ordered_json& manifest,
                                                                    const UserNoteLookup& userNoteOf);
    // A newly imported book takes the package's sync uids (where no local item holds them) and
    // its suggestions.
    static void adoptImported(AppDatabase& db, const nlohmann::ordered_json& sync,
                              const QHash<qint64, qint64>& paragraphIdMap, qint64 newBookId);

    // --- designation and the local scan ---

    // Puts a folder with everything below it into sync: folder rows, a package per placed book,
    // a copy per plain file (when `filesDir` is given). Refuses the trash.
    static DesignateCounts designateFolder(AppDatabase& db, const QString& nodeId, const PackageExporter& exportPkg,
                                           const std::optional<QString>& filesDir, const QString& masterName,
                                           const QString& pkgDir);
    // A book on its own (a loose item): its package in `pkgDir` and a row with folder uid "~".
    // Returns the book's uid.
    static QString designateBook(AppDatabase& db, qint64 bookId, const PackageExporter& exportPkg,
                                 const QString& pkgDir);
    // A library file on its own: its copy in `filesDir` and a loose row. None when the file has no
    // row or its stored file is missing.
    static std::optional<QString> designateFile(AppDatabase& db, const QString& fileId, const QString& filesDir);
    // Takes a loose book ("book") or file (any other kind) out of sync; an item that travels with a
    // folder keeps its row. Only its remembered local state is forgotten.
    static void undesignateItem(AppDatabase& db, const QString& kind, const QString& localId);
    // Takes the folder and every folder designated with it as root out of sync.
    static void undesignateFolder(AppDatabase& db, const QString& nodeId);
    // "item" for a live loose item, "folder" for a live item of a synced folder, else none.
    static std::optional<QString> itemSyncState(AppDatabase& db, const QString& kind, const QString& localId);
    struct LooseLocals {
        QSet<qint64> books;
        QSet<QString> files;
    };
    // Local ids of the live loose books and files.
    static LooseLocals looseLocals(AppDatabase& db);
    // Local ids of the folders in sync (live folder rows), and the local folder of every folder uid
    // (live or not). Neither ensures the tables.
    static QSet<QString> syncedFolderLocals(AppDatabase& db);
    static QHash<QString, QString> folderLocalsByUid(AppDatabase& db);
    // The inbox and the trash are never shared with another ID.
    static bool isNeverXid(const QString& nodeId);
    // Brings the synced folder, book and file rows in line with this device's library and returns
    // the number of rows it changed. Errors end the scan and reach the caller; the caller owns the
    // transaction.
    static int scanLocal(AppDatabase& db, const ScanOptions& options);
    static int rescanMaster(AppDatabase& db, const PackageExporter& exportPkg, const std::optional<QString>& filesDir,
                            const QString& masterName, const QString& pkgDir);
    // Removals, renames, moves and new subfolders only: no new book or file is added.
    static int purgeDeletedLocally(AppDatabase& db);

    // Puts a folder into sync when it has a uid and a live folder row.
    static bool isSyncFolder(AppDatabase& db, const QString& nodeId);
    // Re-marks the live rows of a shared book, file or folder (with every folder below it, reviving
    // those another device found gone) so the next partner exchange carries them again; returns
    // the rows re-marked.
    static int touchShare(AppDatabase& db, const QString& uid);

    // --- the reconcile pass: other devices' rows into this library ---

    using NoteReader = std::function<QString(qint64 paragraphId)>;
    // Written at once; an empty or blank text removes the translation.
    using NoteWriter = std::function<void(qint64 paragraphId, const QString& text)>;
    // Imports the package into the folder and gives the local book, or none; may throw.
    using PackageImporter = std::function<QCoro::Task<std::optional<qint64>>(QString path, QString folderId)>;

    struct ReconcileOptions {
        // Folders of the received packages and file copies; a value elsewhere names no copy.
        QString pkgDir;
        QString filesDir;
        std::chrono::milliseconds importGap{250};
        std::chrono::microseconds importBudget{8'000'000};
        int maxImports = 8;
        // Paragraph rows applied per transaction; the pass yields between them.
        int paraChunk = 500;
    };

    // Brings this library in line with the synced rows of the other devices and returns the number
    // of changes applied. A failed statement ends the pass with its error; what was written stays.
    static QCoro::Task<int> reconcile(std::shared_ptr<AppDatabase> db, NoteReader noteOf, PackageImporter importPkg,
                                      NoteWriter setNote, ReconcileOptions options);
    // Set by a pass that left package imports for a later one; reading clears it.
    static bool takeImportsDeferred();
    static bool importsDeferred() { return _importsDeferred; }

    // Where a received share goes: a library folder, or none to forget it.
    static void setPlace(AppDatabase& db, const QString& uid, const std::optional<QString>& folderId);

    // Pass helpers, shared by its steps.
    static std::optional<QString> _placeOf(AppDatabase& db, const QHash<QString, QString>& places, const QString& uid);
    static bool _underTrash(AppDatabase& db, const QString& folderId);
    static std::optional<QString> _folderLocalSig(AppDatabase& db, const QString& folderId);
    static QHash<QString, QString> _aliveFolders(AppDatabase& db);
    static std::optional<QString> _bookLocalSig(AppDatabase& db, qint64 bookId,
                                                const QHash<QString, QString>& alive, const QString& preferUid);
    // Prints "[KQZDIAG] " and the text, once per text and process, for the first 501 texts.
    static void _diag(const QString& text);
    static bool _diagPrinted(const QString& text);
    static inline bool _importsDeferred = false;

    // --- paragraph suggestions ---

    // "s" and the hash of paragraph uid, author and text.
    static QString sidOf(const QString& paraUid, const QString& author, const QString& text);
    // True when a row was inserted or an analysis suggestion evolved. Does not ensure the tables.
    static bool addSuggestion(AppDatabase& db, const QString& author, const QString& authorName,
                              const QString& base, const QString& bookUid, const QString& text,
                              const QString& paraUid, const SuggestionOptions& options = {});
    // Folds a revised analysis suggestion into the paragraph's live one; none when there is none.
    static std::optional<bool> evolveRevision(AppDatabase& db, const QString& author, const QString& authorName,
                                              const QString& base, const QString& note, const QString& sid,
                                              const QString& text, const QString& paraUid);
    // An open suggestion of this device's author; the paragraph gets a uid when it has none.
    static bool proposeEdit(AppDatabase& db, qint64 paragraphId, const QString& text, const QString& base);
    // A change the user made directly, recorded as an accepted suggestion. Swallows every error;
    // records nothing when the paragraph or its book has no sync id.
    static void recordDirect(AppDatabase& db, qint64 paragraphId, const QString& before, const QString& note,
                             const QString& after);
    static void decideSuggestion(AppDatabase& db, const QString& sid, const QString& status, const QString& note);

    // Per-book reads of the reader; rows whose text the suggestion filter refuses are left out.
    static QSet<qint64> decidedParasForBook(AppDatabase& db, qint64 bookId);
    static QHash<qint64, QString> latestOpenForBook(AppDatabase& db, qint64 bookId);
    static QHash<qint64, int> openCountsForBook(AppDatabase& db, qint64 bookId);

  private:
    static void _installOnce(AppDatabase& db);
};

} // namespace zelvora
