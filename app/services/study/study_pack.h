#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace zelvora {

struct StudyPackFile {
    QString path;   // below the pack folder
    QString file;   // below the base address
    QString sha256; // lower case
    qint64 size = 0;
    bool operator==(const StudyPackFile&) const = default;
};

struct StudyPackOffer {
    qint64 rev = 0;
    QList<StudyPackFile> files;
    qint64 size() const;
};

// The study data that does not ship with the application (word origins, reference links), from a
// pack on the product's site: checked against its manifest, downloaded over verified HTTPS,
// checked by SHA-256 and installed whole into the pack folder. The files are data read as JSON.
class StudyPack : public QObject {
    Q_OBJECT
  public:
    static StudyPack& instance();

    static inline const QString kWordEty = QStringLiteral("study/word_ety.json");
    static inline const QString kRefLinks = QStringLiteral("study/ref_links.json");
    static constexpr qint64 kMaxInflated = 64LL * 1024 * 1024;
    static constexpr qint64 kMaxManifest = 1024LL * 1024;

    // The asset first, then the installed pack file; none when neither can be read.
    static QCoro::Task<std::optional<QString>> loadString(QString assetPath);
    // -1 when the word origins ship as an asset, else the installed revision (0 when none).
    static int installedRev();
    static bool ready();
    // None when nothing is to be offered; throws StateError ("manifest", "format", "empty") when
    // the manifest cannot be fetched or read.
    static QCoro::Task<std::optional<StudyPackOffer>> check();
    // None on success, else "busy", "net", "http <status> <file>", "sha256 <file>" or the error's text.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    static QCoro::Task<std::optional<QString>> download(StudyPackOffer offer, Progress onProgress);
    static bool _asset(const QString& name);
    static QString _dir();
    static QString baseUrl();
    // Goes up by one after every install.
    int changeCount() const { return _changed; }
    bool busy() const { return _busy; }

    // The manifest's offer, or the error word ("format", "empty").
    struct Manifest {
        std::optional<StudyPackOffer> offer;
        QString error;
    };
    static Manifest _readManifest(const QByteArray& body);
    // A relative path of plain components that stays inside the pack folder.
    static bool _safePath(const QString& path);
    // The gzip stream's bytes, at most `cap`; none when it is damaged or larger.
    static std::optional<QByteArray> _gunzip(const QByteArray& bytes, qint64 cap);

    static void setTimeoutsForTests(std::chrono::milliseconds manifest, std::chrono::milliseconds file);

  Q_SIGNALS:
    void changed();

  private:
    StudyPack();
    int _changed = 0;
    bool _busy = false;
    // What a write killed at its rename left beside the pack's files, removed at the first use.
    QFuture<void> _swept;
};

} // namespace zelvora
