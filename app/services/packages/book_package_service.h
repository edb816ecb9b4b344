#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace zelvora {

class AppDatabase;

// True when the lower-cased name ends with one of the package, bundle or box endings.
bool isPkgFileName(const QString& name);

// Reads book packages (one book with its chapters, paragraphs, history, key words, extras and
// attachment) and bundles of packages into the active workspace. Archives come from outside:
// they are read through the capped ZIP reader and an import that fails leaves no book behind.
class BookPackageService : public QObject {
    Q_OBJECT
  public:
    static BookPackageService& instance();

    // Imports one package; returns the id of the book that holds its content (the local book when
    // the same-book question cancelled). With no folder the book goes to the library inbox.
    QCoro::Task<qint64> importPackage(QString path, std::optional<QString> folderNodeId = std::nullopt);
    // A single package (returns 1) or a bundle whose entries are packages, re-creating the
    // bundle's folder paths under the given folder. Fails with "not-a-package" when it holds neither.
    QCoro::Task<int> importPackages(QString path, std::optional<QString> folderNodeId = std::nullopt);
    // A package of a book that lives here under its own ids (same code, paragraphs lining up by
    // number) gives that book its sync uids and the other device's translations; returns the
    // local book, or none when the package should be imported as a new book. A translation that
    // would replace a local one on the strength of a bad or future decision time stays a
    // suggestion instead.
    QCoro::Task<std::optional<qint64>> adoptIntoExisting(QString path, QString folderId);
    // Whether the file is a package, or a bundle holding one (one level down). Never throws.
    QCoro::Task<bool> looksLikePackage(QString path);
    // One line about the last import; empty after one that the same-book question cancelled.
    QString summary() const { return _summary; }

    // Makes sure a workspace is active: the first registered one, else a new automatic one.
    void _ensureWorkspaceOpen();
    // The folders that hold a local book, named for the same-book question.
    QString _whereOf(qint64 bookId);
    // A book code that does not collide: earlier import suffixes stripped, a fresh one added.
    // `step` moves the time-based suffix on, for a retry after a collision.
    static QString _uniqueBookCode(const QString& code, int step = 0);

    // Writes one book into a package in the workspace's "exports" folder (a private temporary
    // folder without workspace) and returns its path. The archive is encoded on a worker.
    QCoro::Task<QString> exportBook(qint64 bookId);
    // Writes the books' packages into one bundle whose entries carry the folder paths.
    QCoro::Task<QString> exportBooksBundle(QList<qint64> bookIds, QHash<qint64, QString> folderPaths,
                                           std::optional<QString> bundleName = std::nullopt);
    // Book id -> folder path ("구약|Old Testament/sub") under the given folders, from the loaded tree.
    QHash<qint64, QString> folderDirsFor(const QStringList& folderIds) const;
    // The same package written at once on the calling thread, reading only `db` and files, into
    // `folder`: the exporter of the library sync scan, which runs on a worker.
    static QString exportBookBlocking(AppDatabase& db, qint64 bookId, const QString& folder);

  Q_SIGNALS:
    void changed();

  private:
    BookPackageService();
    QString _summary;
};

BookPackageService& bookPackageService();

} // namespace zelvora
