#pragma once

#include "services/records/holy_place.h"
#include "services/records/j_entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class QDialog;
class QLabel;
class QToolButton;

namespace zelvora {

class PilDarkBar;
class PilPhotoPager;

// One place's journal photos, one at a time, with share and delete and the grid to pick from.
class PhotoSlideScreen : public QWidget {
    Q_OBJECT
  public:
    PhotoSlideScreen(HolyPlace place, std::optional<JEntry> entry, int index, QWidget* parent = nullptr);
    static QWidget* page(HolyPlace place, std::optional<JEntry> entry, int index);

    const QList<JEntry>& _list() const { return _photos; }
    int current() const;
    std::optional<JEntry> _cur() const;
    QString _pathOf(const JEntry& e) const;
    QString title() const;
    QString caption() const;
    PilPhotoPager* pager() const { return _pager; }

    void _go(int step);
    QCoro::Task<> _delete();
    QCoro::Task<> _share();
    QCoro::Task<> _showGrid();

  Q_SIGNALS:
    void deleteDialogShown(QDialog* dialog);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _reload(int index);
    void _refresh();

    HolyPlace _place;
    QList<JEntry> _photos;
    PilDarkBar* _bar = nullptr;
    PilPhotoPager* _pager = nullptr;
    QLabel* _caption = nullptr;
    QToolButton* _prev = nullptr;
    QToolButton* _next = nullptr;
};

} // namespace zelvora
