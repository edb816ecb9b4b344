#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// Lays out the document-location guide: an A4 PDF of the folders of one snapshot with their
// books, every folder and book row a link back into the library. Works only from what it is
// given (it runs on a worker): the snapshot, the bytes of a regular and a bold font with Korean
// and Latin letters, and fallback fonts for what those lack. Reads the size and date of each
// book's attached file from the disk, each file once per build.
class GuideBuilder {
  public:
    struct Output {
        QByteArray pdf;
        int documents = 0;
        int folders = 0;
    };

    // A link rectangle in PDF page space (points, origin at the bottom left) with its URI.
    struct PageLink {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        QString uri;
    };

    GuideBuilder(nlohmann::ordered_json snapshot, QByteArray regularFont, QByteArray boldFont,
                 QList<QByteArray> fallbackFonts);

    // Throws on a snapshot of the wrong shape, fonts that cannot be used, or a PDF that cannot
    // be written.
    Output build();

    // 512 B, 13 KB, 2.4 MB.
    static QString sizeText(qint64 bytes);
    // "pdf", "image", "doc", "sheet", "slide", "media" or "other" by the lower-cased extension.
    static QString kindOfExtension(const QString& path);

    // Adds the link annotations of each page (in page order), a document information dictionary
    // with the title and author, and text maps that read spaces as spaces, to a PDF as an
    // incremental update. Throws when the PDF's structure is not what the writer produces.
    static QByteArray finishPdf(const QByteArray& pdf, const QList<QList<PageLink>>& linksPerPage,
                                      const QString& title, const QString& author);

    struct LinkEntry {
        qint64 bookId = 0;
        QString title;
        std::optional<QString> placementId;
    };
    struct FileFacts {
        qint64 size = 0;
        QString date;
    };

  private:
    const nlohmann::ordered_json* _node(const QString& id) const;
    QStringList _children(const QString& id) const;
    QList<LinkEntry> _links(const QString& id) const;
    QString _title(const QString& id) const;
    QString _L(const QString& key) const;
    int _countDocs(const QString& id) const;
    int _countFolders(const QString& id) const;
    QString _pathOf(qint64 bookId) const;
    QString _kind(qint64 bookId);
    std::optional<FileFacts> _statOf(const QString& path);
    void _tally(const QString& id, QSet<QString>& onPath);

    nlohmann::ordered_json _snapshot;
    QByteArray _regular;
    QByteArray _bold;
    QList<QByteArray> _fallbacks;

    bool _ko = true;
    QHash<QString, std::optional<FileFacts>> _facts;
    QHash<QString, int> _kindTally;
    QSet<qint64> _tallied;
    qint64 _totalSize = 0;
};

} // namespace zelvora
