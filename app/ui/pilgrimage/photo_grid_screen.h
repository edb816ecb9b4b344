#pragma once

#include "services/records/holy_place.h"
#include "services/records/j_entry.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QWidget>

class QScrollArea;

namespace zelvora {

class PilDarkBar;

// Thumbnails of one place's journal photos. In pick mode a tap closes the page with the photo's
// index; in browse mode it opens the slide screen there.
class PhotoGridScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kGap = 6;
    static constexpr int kThumbWidth = 360;
    PhotoGridScreen(HolyPlace place, bool pick, QWidget* parent = nullptr);

    // 3 columns, 4 from 560, 5 from 800 and 6 from 1100 logical pixels.
    static int columnsFor(int width);
    int columns() const { return columnsFor(width()); }
    const QList<JEntry>& photos() const { return _photos; }
    QString title() const;
    // A cell's rectangle in the grid's own coordinates.
    QRect cellRect(int index) const;
    QScrollArea* scrollArea() const { return _scroll; }
    // Thumbnails decoded so far; only cells that were in view are.
    int decoded() const { return int(_thumbs.size()); }
    // The cell shows the broken-image box: its file does not decode.
    bool brokenAt(int index) { return index >= 0 && index < _photos.size() && _thumb(index).isNull(); }
    QCoro::Task<> tap(int index);
    void _rebuild();

  Q_SIGNALS:
    void painted();
    // Browse mode: the photo at `index` was tapped; the opener shows it and rebuilds the grid.
    void openAt(int index);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class PilGridCanvas;
    const QImage& _thumb(int index);

    HolyPlace _place;
    bool _pick;
    QList<JEntry> _photos;
    QHash<QString, QImage> _thumbs;
    PilDarkBar* _bar = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _canvas = nullptr;
};

} // namespace zelvora
