#pragma once

#include "services/records/holy_place.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace zelvora {

// The form of a place of the user's own: name, city, group, description, position and cover.
// Closes its page with the values ("name", "city", "desc", "lat", "lng", "cover", "region") on
// Save, with nothing otherwise; it changes no place itself.
class PlaceEditScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kCoverMaxWidth = 1600;
    static constexpr int kCoverQuality = 85;
    // Never a group value, never stored: the "New category…" item.
    static inline const QString kNewCat = QString(QChar(u'\0')) + QStringLiteral("new");

    PlaceEditScreen(std::optional<HolyPlace> place, QStringList cats,
                    std::function<QCoro::Task<>(QString)> onNewCat, QWidget* parent = nullptr);

    QString region() const { return _region; }
    const QStringList& cats() const { return _cats; }
    std::optional<double> lat() const { return _lat; }
    std::optional<double> lng() const { return _lng; }
    QString cover() const { return _cover; }
    bool locating() const { return _locating; }
    // The values Save closes with.
    QVariantMap values() const;

    // The picked file as a cover: decoded and scaled on a worker, written as JPEG into `dir`.
    // The new file's name, or none when the file is no picture or cannot be written.
    static std::optional<QString> writeCover(const QString& source, const QString& dir, const QString& name);

    QCoro::Task<> _newCat();
    QCoro::Task<> _pickCover();
    QCoro::Task<> _currentPosition();
    QCoro::Task<> _mapPosition();
    // False when the name is blank (a message says so); else the page closes with the values.
    bool _save();

  Q_SIGNALS:
    void newCatDialogShown(QWidget* dialog);
    void changed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _fillCats();
    void _showPosition();
    void _showCover();
    void _close(const QVariant& result);

    bool _isNew;
    QStringList _cats;
    std::function<QCoro::Task<>(QString)> _onNewCat;
    std::optional<double> _lat, _lng;
    QString _cover;
    QString _region;
    bool _locating = false;

    QLineEdit* _name = nullptr;
    QLineEdit* _city = nullptr;
    QPlainTextEdit* _desc = nullptr;
    QComboBox* _cat = nullptr;
    QLabel* _coverBox = nullptr;
    QLabel* _position = nullptr;
    QToolButton* _clearPosition = nullptr;
    QPushButton* _here = nullptr;
};

} // namespace zelvora
