#pragma once

#include "models/library_tree_records.h"

#include <QByteArray>
#include <QDate>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// What one guide update wrote: the PDF's path and what the guide counted.
struct DocLocationResult {
    QString path;
    int documents = 0;
    int folders = 0;
};

// Where a document link of the guide points: the placement and the folder that holds it.
struct GuideDocRef {
    QString folderId;
    QString placementId;
    bool operator==(const GuideDocRef&) const = default;
};

// A guide path handed to whoever shows it. Publishing clears it first, so a listener hears the
// same path published twice.
class DocGuideViewRequest : public QObject {
    Q_OBJECT
  public:
    std::optional<QString> value() const { return _value; }
    void set(const std::optional<QString>& value);
    void publish(const QString& path) {
        set(std::nullopt);
        set(path);
    }

  Q_SIGNALS:
    void changed();

  private:
    std::optional<QString> _value;
};

DocGuideViewRequest& docGuideViewRequest();

// The document-location guide of the active workspace: a snapshot of the folder tree (JSON) and
// the PDF laid out from it, both in the workspace's "guides" folder; whether the stored guide is
// still current; and the guide's links back into the library.
class DocLocationService : public QObject {
    Q_OBJECT
  public:
    static DocLocationService& instance();

    static inline const QString snapshotFileName = QStringLiteral("document_location_snapshot.json");
    static inline const QString guideFileName = QStringLiteral("document_location_guide.pdf");
    static constexpr int snapshotVersion = 2;

    // Set by the caller right before an update and put back afterwards. None or "root": the
    // whole library.
    std::optional<QString> scopeFolderId;
    // Top-level folders left out of the roots of a whole-library guide (still in its nodes).
    QSet<QString> excludedRootIds;
    // A folder's display title; none falls back to the stored titles.
    std::function<std::optional<QString>(const LibraryNode&)> folderTitleFn;

    bool busy() const { return _busy; }

    // Writes a new snapshot and guide. Fails with "busy" while one runs, with the localised
    // switching text while a workspace is being opened or changed under it, and with the
    // failure's own text otherwise. The PDF is written before the snapshot, each through a
    // temporary file, so a failed update leaves the previous pair as it was.
    QCoro::Task<DocLocationResult> update();

    // Full paths in the active workspace's "guides" folder (created when missing). Throw the
    // workspace service's error when no workspace is active.
    QString snapshotPath();
    QString guidePath();

    // Whether the guide at `guidePath` and the snapshot beside it still fit the active workspace
    // and its loaded tree.
    bool isCurrent(const QString& guidePath) const;
    // Distinct books over all loaded placements, the trash included.
    int docCount() const;

    static QString guideFolderUri(const QString& folderId);
    static QString guideDocUri(const QString& folderId, const QString& placementId);
    static std::optional<QString> guideFolderIdFromUri(const QUrl& uri);
    static std::optional<GuideDocRef> guideDocFromUri(const QUrl& uri);

    // Composes decomposed Hangul syllables and common accented Latin letters (not a full
    // normalisation); text without jamo or combining marks comes back unchanged.
    static QString _nfc(const QString& text);
    // The workspace title as the guide names it in the UI language.
    static QString _dbLabel(const QString& title);
    // Today's date as the guide's title lines write it.
    static QString guideDate(const QDate& date);

    // The bytes of a guide font by file name ("NotoSansKR-Regular.ttf"); throws when there is
    // none. Tests replace the source; an empty function brings back the bundled and system fonts.
    using FontSource = std::function<QByteArray(const QString& fileName)>;
    static void setFontSourceForTests(FontSource source);
    static QByteArray guideFont(const QString& fileName);

  Q_SIGNALS:
    void changed();

  private:
    DocLocationService() = default;
    nlohmann::ordered_json _snapshot();
    QString _dir();
    bool _switching() const;
    bool _matchesActive(const nlohmann::ordered_json& snapshot) const;
    QString _folderTitle(const LibraryNode& node, bool ko) const;

    bool _busy = false;
};

DocLocationService& docLocationService();

} // namespace zelvora
