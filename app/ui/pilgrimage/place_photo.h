#pragma once

#include "services/records/holy_place.h"
#include "services/records/j_entry.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

namespace zelvora {

// The picture of a place: the user's cover, else the built-in photo, else a light box with the
// place's category icon.
class PlacePhoto : public QWidget {
    Q_OBJECT
  public:
    enum class Fit { cover, contain };
    PlacePhoto(const HolyPlace& place, std::optional<int> height, Fit fit = Fit::cover, QWidget* parent = nullptr);

    // What is shown: the decoded image (null when the fallback box is drawn).
    const QImage& image() const { return _image; }
    // The cover file was named but could not be shown: a plain light box.
    bool plainBox() const { return _plain; }
    QString iconName() const { return _icon; }

    // Paints a category icon of HolyPlace::icon into `box`.
    static void paintIcon(QPainter& p, const QString& name, const QColor& color, const QRectF& box);
    // The image of a file or an asset, decoded under the allocation limit and kept for the next
    // card; a null image when it does not decode.
    static QImage loadCached(const QString& key, bool asset);

  protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

  private:
    QImage _image;
    bool _plain = false;
    QString _icon;
    Fit _fit;
    int _height;
};

QWidget* _placePhoto(const HolyPlace& place, std::optional<int> height = std::nullopt,
                     PlacePhoto::Fit fit = PlacePhoto::Fit::cover, QWidget* parent = nullptr);
// The place's photo entries whose files are in the journal folder.
QList<JEntry> _placePhotos(const QString& placeId);

} // namespace zelvora
