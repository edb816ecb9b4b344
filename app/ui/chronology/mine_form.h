#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zelvora {

// The form for one of the user's own chronology entries, or for the user's version of a built-in
// or research event. It builds the entry map; the screen stores it.
class MineForm : public QWidget {
    Q_OBJECT
  public:
    using Json = nlohmann::ordered_json;
    struct Callbacks {
        std::function<void()> onCancel;
        // Only for the user's own entries.
        std::function<void()> onDelete;
        std::function<void(Json)> onSave;
        std::function<QCoro::Task<std::optional<QString>>()> onAddCategory;
    };
    struct Fields {
        QString year, month, day, title, note, people, places, track;
        QStringList images;
    };
    static inline const QString kNewCategory = QString(QChar(0)) + QStringLiteral("new");
    static constexpr int kThumbW = 96;
    static constexpr int kThumbH = 72;

    // `entry` is the edited event's map; none for a new entry.
    MineForm(std::optional<Json> entry, QStringList tracks, Callbacks callbacks, QWidget* parent = nullptr);

    // A list field's parts: split at ",", "，" and "、", trimmed, empty parts left out.
    static QStringList split(const QString& text);
    // The note field's lines for a window of that height.
    static int noteLines(int windowHeight);
    // The map a save stores, "_ts" left to the caller. `nowMs` makes a new entry's id.
    static Json entryFrom(const Json& edited, const Fields& fields, qint64 nowMs, bool korean);
    // `name` in `folder`, with " (1)", " (2)" … before the extension while that name is taken.
    static QString freeTarget(const QString& folder, const QString& name);
    // Copies the picked pictures into `folder` under "<ms>_<name>", stopping at the first that
    // is no regular picture file or does not copy. Runs on a worker.
    static QStringList copyPhotos(const QStringList& files, const QString& folder, qint64 nowMs);
    // The documents folder's "chronology_photos".
    static QString photoFolder();

    const QStringList& tracks() const { return _tracks; }
    const QString& track() const { return _track; }
    const QStringList& images() const { return _imgs; }
    const std::optional<QString>& error() const { return _error; }
    bool adding() const { return _adding; }
    QString key() const { return _key; }
    Fields fields() const;

    void setTrack(const QString& track);
    // The track menu's new-category item.
    QCoro::Task<> chooseNewCategory();
    void save();
    QCoro::Task<> _addPhotos();
    QWidget* _thumb(const QString& ref, QWidget* parent);

  Q_SIGNALS:
    void photosAdded();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _fillTracks();
    void _rebuildPhotos();
    void _fitNote();

    Json _j;
    QString _key;
    Callbacks _cb;
    QStringList _tracks;
    QString _track;
    QStringList _imgs;
    std::optional<QString> _error;
    bool _adding = false;

    QLineEdit* _yC = nullptr;
    QLineEdit* _mC = nullptr;
    QLineEdit* _dC = nullptr;
    QLineEdit* _tC = nullptr;
    QPlainTextEdit* _nC = nullptr;
    QLineEdit* _peC = nullptr;
    QLineEdit* _plC = nullptr;
    QComboBox* _trackMenu = nullptr;
    QLabel* _photoCount = nullptr;
    QPushButton* _addButton = nullptr;
    QWidget* _thumbs = nullptr;
    QLabel* _errorLabel = nullptr;
};

} // namespace zelvora
