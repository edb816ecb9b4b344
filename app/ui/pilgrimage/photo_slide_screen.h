#pragma once

#include "services/records/holy_place.h"
#include "services/records/j_entry.h"
#include "ui/pilgrimage/pil_photo_screen.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

class QDialog;

namespace zelvora {

// One place's journal photos, one at a time, with share and delete and the grid to pick from.
class PhotoSlideScreen : public PilPhotoScreen {
    Q_OBJECT
  public:
    PhotoSlideScreen(HolyPlace place, std::optional<JEntry> entry, int index, QWidget* parent = nullptr);
    static QWidget* page(HolyPlace place, std::optional<JEntry> entry, int index);

    const QList<JEntry>& _list() const { return _photos; }
    std::optional<JEntry> _cur() const;
    QString _pathOf(const JEntry& e) const;

    QCoro::Task<> _delete();
    QCoro::Task<> _share();
    QCoro::Task<> _showGrid();

  Q_SIGNALS:
    void deleteDialogShown(QDialog* dialog);

  protected:
    void _refresh() override;

  private:
    void _reload(int index);

    HolyPlace _place;
    QList<JEntry> _photos;
};

} // namespace zelvora
