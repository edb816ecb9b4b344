#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace zelvora {

// One chapter in reading order, or one entry of the contents.
struct EpubChapter {
    QString path;   // normalised archive path of the chapter's (X)HTML file
    QString title;

    bool operator==(const EpubChapter&) const = default;
};

class EpubArchive;

// An EPUB 2 or 3 book read from a file: chapters, contents and the archive's files. It holds the
// file's bytes, so it stays the same when the file is replaced while it is open; entries inflate
// only when read. Copies share the archive. Only a file that cannot be read, is too large or is no
// ZIP archive fails; broken or missing documents inside lead to fallbacks.
class EpubBook {
  public:
    // Throws StateError with a localised text. Reads the whole file: call it on a worker.
    static EpubBook parse(const QString& path);


    const QList<EpubChapter>& chapters() const { return _chapters; }
    const QList<EpubChapter>& toc() const { return _toc; }
    // The normalised names of the file entries, in archive order (a name given twice counts once,
    // in its first place).
    const QStringList& files() const { return _files; }
    bool hasFile(const QString& normalisedPath) const;

    // The chapter's body as HTML; the whole text when it has no body; empty for an unknown path.
    QString chapterHtml(const QString& chapterPath) const;
    // The bytes that `src` names relative to the chapter; none for inline data or what is not in
    // the book.
    std::optional<QByteArray> resource(const QString& chapterPath, const QString& src) const;

    // Backslashes as "/", then POSIX normalisation: "." segments, doubled and trailing separators
    // dropped, "x/.." cancelled; a leading ".." stays, and the empty path is ".".
    static QString _norm(const QString& path);

    // What lies between the first "<body ...>" and the next "</body>" after it, letter case
    // ignored; none without such a pair. Plain searches, so a hostile chapter costs linear time.
    static std::optional<QString> bodyContent(const QString& html);

  private:
    EpubBook() = default;
    // The entry's bytes, or none when missing, refused or over the per-entry cap.
    std::optional<QByteArray> _entry(const QString& normalisedPath) const;
    QString _entryText(const QString& path) const;

    std::shared_ptr<EpubArchive> _archive;
    QHash<QString, qint64> _index;
    QStringList _files;
    QList<EpubChapter> _chapters;
    QList<EpubChapter> _toc;
};

// Either a book or the text of the failure.
struct EpubParsed {
    std::optional<EpubBook> book;
    QString error;
};
// `EpubBook::parse` that never throws, and the same on a worker of the global pool.
EpubParsed parseEpubQuietly(const QString& path);
QFuture<EpubParsed> parseEpubOnWorker(const QString& path);

} // namespace zelvora
