#pragma once

#include "ui/records/journeys/journey_stop_rows.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>
#include <QStringList>

namespace zelvora {

// The parts that are not empty, joined: a stop's dates and place.
inline QString jsJoined(const QStringList& parts, const QString& sep) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty()) kept << p;
    return kept.join(sep);
}

// The stop list's rows: one per stop, all stops in file order.
class JourneyStopModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { HeadingRole = Qt::UserRole + 1, LineRole, EventRole, NumberRole, ColourRole, SelectedRole, VisitedRole, VisitTextRole, PhotoRole, HasPhotoRole, CreditRole, SourceRole, SourceLabelRole, EditedRole, RefLinesRole, RefLineCountRole };
    // `rows` is the screen the list shows, which also owns the model.
    JourneyStopModel(JourneyStopRows* rows, QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void refresh();
    // Photos are made for this card width and height; a new size makes them again.
    void setPhotoSize(int width, int height);
    int photoWidth() const { return _photoWidth; }
    int photoHeight() const { return _photoHeight; }

  private:
    JourneyStopRows* _rows;
    int _photoWidth = 0;
    int _photoHeight = 0;
    mutable QHash<int, QPixmap> _photos;
    mutable QHash<int, bool> _loads;
};

} // namespace zelvora
