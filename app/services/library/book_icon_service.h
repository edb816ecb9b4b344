#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zelvora {

// The icon a user chose for one book or folder: a glyph key, a palette colour index and a picture
// path, each absent when not chosen. The meaning of keys and indexes belongs to the drawing.
struct BookIconChoice {
    std::optional<QString> glyph;  // "i"
    std::optional<int> colour;     // "c"
    std::optional<QString> picture; // "p"

    bool isEmpty() const { return !glyph && !colour && !picture; }
    // "i" text, "c" number (cut to an integer), "p" text, each may be absent; none for another type.
    static std::optional<BookIconChoice> fromJson(const QJsonObject& json);
    // Present fields only, in the order "i", "c", "p".
    QJsonObject toJson() const;
    bool operator==(const BookIconChoice&) const = default;
};

// The icon choices of the library's books and folders, kept on this device in the preferences
// under "book_icon_v1". A book's row id and a folder's id only mean something inside their own
// workspace database, so every choice is kept under the workspace it was made in: one object per
// workspace ("db:" and the workspace id), each holding icon keys and choices. Pictures live in
// "book_icons" in the documents folder and belong to the service.
class BookIconService : public QObject {
    Q_OBJECT
  public:
    static inline const QString kPrefKey = QStringLiteral("book_icon_v1");
    static constexpr int kPictureMaxPx = 256;
    static constexpr int kPictureQuality = 85;

    static BookIconService& instance();

    static QString keyBook(qint64 bookId) { return QStringLiteral("b") + QString::number(bookId); }
    static QString keyFolder(const QString& folderId) { return QStringLiteral("f") + folderId; }
    // The scope of the active workspace ("db:" alone when none is open).
    static QString activeScope();

    // The choice under the key in the active workspace. The first call before any load starts
    // the load on a later turn and answers from what is there (nothing).
    std::optional<BookIconChoice> of(const QString& key);
    std::optional<BookIconChoice> of(const QString& scope, const QString& key) const;
    // Reads the store once per process; later calls do nothing. A store that cannot be read or
    // holds no JSON object leaves the choices empty. Always notifies at the end of the first run.
    void load();
    bool loaded() const { return _loaded; }

    // Replace or remove the key's choice in the active workspace; a picture the key no longer
    // names is deleted (a failed deletion is ignored). Both save and notify; store errors reach
    // the caller.
    void set(const QString& key, const BookIconChoice& choice);
    void reset(const QString& key);

    // Lets the user pick a picture and gives the path of the service's copy (at most 256 by 256,
    // JPEG), or none when cancelled. Stores no choice. Errors reach the caller.
    std::optional<QString> pickImage(const QString& key);
    // The picker: gives the chosen file's path, or none. Tests replace it.
    using ImagePicker = std::function<std::optional<QString>()>;
    static ImagePicker& imagePicker();
    static QString pictureFolder();

    // Tests start again from an unloaded, empty service.
    void resetForTests();

  Q_SIGNALS:
    void changed();

  private:
    BookIconService() = default;
    using Entries = std::vector<std::pair<QString, BookIconChoice>>;
    Entries* _entries(const QString& scope);
    const Entries* _entries(const QString& scope) const;
    void _save();

    bool _loaded = false;
    bool _loadQueued = false;
    // Scope to its choices, both in the order they were first stored.
    std::vector<std::pair<QString, Entries>> _scopes;
    // Members of the stored object that belong to no workspace; written back unchanged.
    QJsonObject _unscoped;
};

BookIconService& bookIconService();

} // namespace zelvora
