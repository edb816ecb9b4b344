#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

namespace zelvora {

// One saved mind-map picture.
struct MindImageItem {
    QString id;
    QString title;
    QString path;
    int w = 0;
    int h = 0;
    QDateTime at = QDateTime::currentDateTime();

    nlohmann::ordered_json toJson() const;
    static MindImageItem fromJson(const nlohmann::ordered_json& object);
};

// The pictures of the year mind map: PNG files in "MindMapImages" of the application folder and
// their index, newest first, in this device's preferences.
class MindImageBox : public QObject {
    Q_OBJECT
  public:
    static inline const QString storeKey = QStringLiteral("mr_mind_box_v1");

    static MindImageBox& instance();
    static QString folder();

    const QList<MindImageItem>& items() const { return _items; }
    bool isLoaded() const { return _loaded; }

    // Reads the index once per process; entries whose file is not one of the box's own are left out.
    void load();
    // Writes the picture whole and lists it first. Throws StateError (nothing added) on failure.
    MindImageItem addPng(const QByteArray& png, const QString& title, int width, int height);
    // Takes the item out and deletes its file when it is one of the box's own; unknown ids change nothing.
    void remove(const QString& id);
    // Deletes the box's own files and stores the empty list.
    void clear();
    // Notifies, then writes the index; errors are logged.
    void _save();

    // The item's file, when it lies directly in the box's folder, is named after the item's id and
    // is a regular file; the index is a preference that a restored profile can fill with any path.
    static bool isOwnFile(const MindImageItem& item);

    // Test hooks: forget what was loaded; a fixed clock in microseconds.
    void _reset();
    static inline qint64 (*_clock)() = nullptr;

  Q_SIGNALS:
    void changed();

  private:
    MindImageBox() = default;
    QList<MindImageItem> _items;
    bool _loaded = false;
};

} // namespace zelvora
