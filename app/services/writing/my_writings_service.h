#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace zelvora {

// One listed file or folder of the writings folder.
struct MyWritingsEntry {
    QString path;
    bool isDir = false;
    QString name;

    // The extension without its dot, lower-cased; empty when there is none.
    QString ext() const;
    bool isRich() const { return !isDir && ext() == QLatin1String("qdelta"); }
};

// The user's writings folder and the counter the writings views reload on.
class MyWritingsService : public QObject {
    Q_OBJECT
  public:
    static MyWritingsService& instance();

    // "MyWritings" in the application's own support folder, created when missing; a folder left in
    // the unscoped support folder by an older version is moved there when it is the only one.
    static QString root();

    // File operations inside the writings folder; failures throw StateError with a localised message.
    // The text of a new rich-text writing: one empty line.
    static QString emptyDelta() { return QStringLiteral("[{\"insert\":\"\\n\"}]"); }

    // One level; folders first, then by name without regard to case; names starting with "."
    // are left out. Empty for a folder that does not exist.
    static QList<MyWritingsEntry> list(const QString& folder);
    // Makes "<safe title>.<extension>" (with " (n)" when taken) holding an empty document.
    static QString createFile(const QString& folder, const QString& title, const QString& extension);
    // UTF-8 text of a regular file of at most `maxBytes`.
    static QString read(const QString& path, qint64 maxBytes = 64LL * 1024 * 1024);
    // Replaces the content as a whole: a failed or killed write leaves the old file.
    static void write(const QString& path, const QString& text);
    // Gives the file or folder the safe, unique new name, keeping a file's extension.
    static QString rename(const QString& path, const QString& newName);
    // Makes a uniquely named "나의 리서치" folder in `parent`.
    static QString createFolder(const QString& parent);
    // Moves the file or folder into "휴지통" under a unique name; inside the trash it is deleted
    // for good. Bumps the revision.
    static void remove(const QString& path);
    // Every ".qdelta" and ".txt" file (any case) below the root, the trash included; links are not
    // followed and only regular files count. Names are without extension, sorted lower-cased.
    static QList<MyWritingsEntry> listAllNotes();
    static QList<MyWritingsEntry> listAllNotesIn(const QString& root);
    static QString trashName() { return QStringLiteral("휴지통"); }
    static QString researchName() { return QStringLiteral("나의 리서치"); }

    static QString _safe(const QString& name);
    static QString _unique(const QString& folder, const QString& base, const QString& extensionWithDot);

    int revision() const { return _revision; }
    void bump();

  Q_SIGNALS:
    void changed();

  private:
    MyWritingsService() = default;
    int _revision = 0;
};

// Adds 1 to the writings revision; the writings views reload.
void bumpMyWritingsRevision();

} // namespace zelvora
