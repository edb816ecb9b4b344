#pragma once

#include <QSet>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace zelvora {

enum class LibFeedKind { newBook, update, deleted, needsApp };

// One offered entry of the online catalogue.
struct LibFeedItem {
    QString id;
    QString code;
    QString titleEn;
    QString titleKo;
    QString folder;
    QString file;
    QString sha256; // lower case
    qint64 rev = 1;
    qint64 size = 0;
    LibFeedKind kind = LibFeedKind::newBook;
    std::optional<qint64> localBookId;
    QString finalLang;
    QStringList langs;
    // The book's sync uid as the catalogue names it.
    QString uid;
};

// Folder path -> {"ko": title, "en": title}.
using LibFeedFolders = QHash<QString, QHash<QString, QString>>;

struct LibFeedCheck {
    // "net", "version" or "format"; none on success.
    std::optional<QString> error;
    QList<LibFeedItem> items;
    LibFeedFolders folders;
    QString baseUrl;

    int newCount() const;
    int updCount() const;
    bool hasOffer() const { return newCount() + updCount() > 0; }
};

struct LibFeedApplyResult {
    int added = 0;
    int updated = 0;
    int failed = 0;
    QString folderLabel;
};

// The items the offer starts with ticked: new books and updates, for a Korean or English UI only.
QSet<QString> libFeedPreselect(const QList<LibFeedItem>& items, const QString& languageCode);

// New and revised books from the catalogue on the product's own site: the check compares the
// catalogue with the library and with what this device already took; the apply downloads the
// chosen packages (host-checked at every hop, size-capped, SHA-256-verified) and brings them in.
class LibraryFeed : public QObject {
    Q_OBJECT
  public:
    static LibraryFeed& instance();

    // The site that serves the catalogue: "host" or "host:port" in the preference of this key.
    static inline const QString kSitePref = QStringLiteral("libfeed_site");
    static inline const QString kDefaultSite = QStringLiteral("zelvora.app");
    static inline const QString kSeenPref = QStringLiteral("libfeed_seen");
    static QString siteHost();
    static int sitePort();
    static QString catalogueUrl();

    static constexpr std::chrono::seconds kCheckTimeout{15};
    static constexpr std::chrono::seconds kDownloadTimeout{180};
    static constexpr qint64 kMaxCatalogueBytes = 8LL * 1024 * 1024;
    // A package may run this far past its declared size; without a declared size, this cap holds.
    static constexpr qint64 kSizeMargin = 64LL * 1024;
    static constexpr qint64 kMaxUndeclaredBytes = 256LL * 1024 * 1024;
    static qint64 downloadCap(qint64 declaredSize);

    bool isBusy() const { return _busy; }

    QCoro::Task<LibFeedCheck> check();
    QCoro::Task<LibFeedApplyResult> apply(LibFeedCheck check, QList<LibFeedItem> chosen, bool korean);

    static QString newBooksName();

    // The certificate authorities trusted for the site; none uses the system's. TLS errors are
    // never ignored either way.
    void setCaCertificates(std::optional<QList<QSslCertificate>> certificates) { _caCertificates = std::move(certificates); }

    static QHash<QString, qint64> _seen();
    static void _saveSeen(const QHash<QString, qint64>& seen);
    static bool _ourUrl(const QString& text);
    static int _cmpVer(const QString& a, const QString& b);
    static QStringList _langsOf(const QJsonObject& entry);
    static std::optional<qint64> _localByCode(const QString& code);
    static bool _onlyInTrash(qint64 bookId);
    static bool _underTrash(const QString& folderId);
    // A local book found through its sync uid; a mapping left by a deleted book is cleaned up.
    static std::optional<qint64> _liveBookOf(const QString& bookUid);
    // A paragraph the user edited by hand, by its history or its hand-edit mark.
    static bool _editedByHand(qint64 paragraphId);

    QString _newBooksFolder();
    QString _folderFor(const QString& folderPath, const LibFeedFolders& folders, bool korean);
    // Replaces the book's chapters and paragraphs from the package in one transaction; hand-edited
    // paragraphs keep their text and get the package's as a suggestion. Throws on failure.
    QCoro::Task<> _applyUpdate(QString packagePath, qint64 bookId);

    struct Fetched {
        int status = 0;
        QByteArray body;
        QString error; // empty on a complete answer
    };
    // Sees a 200 answer's body piece by piece as it arrives, in order, on the calling thread; the
    // Fetched still holds the whole body, and only its error says whether the body is complete.
    using BodySink = std::function<void(const QByteArray& piece)>;
    // GET with manual redirects: every hop must pass _ourUrl; the body stops at `maxBytes`.
    QCoro::Task<Fetched> _fetch(QString url, std::chrono::milliseconds timeout, qint64 maxBytes, BodySink sink = {});
    // The check's result from the catalogue's answer.
    static LibFeedCheck _readCatalogue(const Fetched& fetched);

  Q_SIGNALS:
    void changed();

  private:
    LibraryFeed() = default;
    QNetworkAccessManager& _network();

    bool _busy = false;
    std::optional<QList<QSslCertificate>> _caCertificates;
};

LibraryFeed& libraryFeed();

} // namespace zelvora
