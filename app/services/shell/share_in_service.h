#pragma once

#include "services/packages/wqm_box_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>

namespace zelvora {

// Where the home screen goes for the boxes of a library import.
enum class ShareInLanding { none, home, library, photoAlbum, docsFolder, agenda, contacts, calendar };

// What one import into the library brought.
struct ShareInLibraryReport {
    int batch = 0;
    int books = 0;                // books made from packages and documents
    WqmBoxCounts boxes;           // summed over the boxes
    QStringList failed;           // packages, boxes and documents that did not come in
    std::exception_ptr lastError; // the last of their errors
    QStringList others;           // none of those: copied to the documents folder
    ShareInLanding landing = ShareInLanding::none;
    QString agendaKind; // for ShareInLanding::agenda
};

// Files the platform shares into the application. This platform offers no such sharing, so
// nothing is ever received here; a platform which does hands its files to receive().
// Research and index databases attach at once; the rest wait until the workspace is ready and
// then go to the library, or where ShareInAsk answers. The outcomes are signalled for the screen
// that shows them.
class ShareInService : public QObject {
    Q_OBJECT
  public:
    static ShareInService& i();

    // Hands over what the platform holds for the application; here there is nothing, so it
    // returns at once.
    void drain();
    // One list of paths shared in together.
    void receive(const QStringList& paths);

    // Ready once the first-run seeding is through; becoming ready takes the files queued meanwhile.
    bool workspaceReady() const { return _ready; }
    void setWorkspaceReady(bool ready);
    QStringList queued() const { return _queued; }

    QCoro::Task<> attachDatabases(QStringList paths);
    // Packages, boxes and documents into the library; whatever is none of them is copied to the
    // documents folder.
    QCoro::Task<> toLibrary(QStringList paths);
    // Copies under free names into the folder of that name in the documents folder; `label`
    // names it to the user.
    QCoro::Task<> copyTo(QStringList paths, QString folderName, QString label);

    // Where the boxes send the home screen, given the books that came in with them.
    static ShareInLanding landingFor(const WqmBoxCounts& boxes, int books);

    // The last part of a path, with either kind of separator.
    static QString fileNameOf(const QString& path);
    // File kinds: by the name, and where asked by the content.
    static QString extOf(const QString& path);
    static bool isPkgExt(const QString& path);
    static bool isPkgOrZip(const QString& path);
    static bool isBoxFile(const QString& path);
    static bool isBookPackage(const QString& path);
    static bool isDatabase(const QString& path);
    static bool hasDocumentExt(const QString& ext);
    static bool hasMediaExt(const QString& ext);

  Q_SIGNALS:
    void received(const QStringList& paths);
    // One mark line ("✓ name" or "✕ name") per shared database.
    void databasesAttached(const QStringList& marks);
    // Shared files that are all for the library are on their way there.
    void headingToLibrary(bool onlyBoxes);
    void importStarted(int batch);
    void libraryImported(const ShareInLibraryReport& report);
    // After the copy of the others.
    void libraryLanded(const ShareInLibraryReport& report);
    // The batch stopped as a whole.
    void libraryFailed(int batch, std::exception_ptr error);
    void copied(int count, const QString& label);

  private:
    ShareInService() = default;
    void _place(const QStringList& paths);
    QCoro::Task<> _askWhere(QStringList paths);
    // A new book in the inbox with the document attached; the file is copied before the book exists.
    static QCoro::Task<> _addAttachmentBook(QString path);

    bool _ready = false;
    QStringList _queued;
    int _batches = 0;
};

inline ShareInService& shareInService() {
    return ShareInService::i();
}

} // namespace zelvora
