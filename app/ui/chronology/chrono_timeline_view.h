#pragma once

#include "services/records/chronology_events.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <functional>

class QVariantAnimation;

namespace zelvora {

// The chronology's timeline: the shown events grouped by era under pinned era headers, each row a
// card with its date, track, title, note and thumbnail. Rows are painted, not built as widgets, so
// ten thousand events scroll as smoothly as ten.
class ChronoTimelineView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    static constexpr int kHeaderHeight = 34;
    static constexpr int kStripWidth = 34;

    struct Looks {
        std::function<QColor(const QString& track)> trackColor;
        std::function<QString(const QString& track)> trackLabel;
    };

    explicit ChronoTimelineView(Looks looks, QWidget* parent = nullptr);

    // The events to show, in timeline order; `wide` picks the thumbnail size.
    void setEvents(const QList<EvPtr>& shown, bool ko, bool wide);
    void setSelected(const EvPtr& ev);
    // Row heights are kept per event object; a load's new objects may reuse freed addresses.
    void forgetHeights() { _heights.clear(); }
    EvPtr selected() const { return _selected; }

    // Scrolls so that the event's row stands 30 % from the top.
    void reveal(const EvPtr& ev, bool animate = true);
    double offset() const;
    void setOffset(double y);
    int maxOffset() const;

    // For tests and the pinned header: what lies where.
    EvPtr eventAt(const QPoint& viewportPos) const;
    QRect rowRect(const EvPtr& ev) const;
    // The era key of the header pinned at the top; -1 when nothing is shown.
    int pinnedEra() const;
    int sectionCount(int era) const;

  Q_SIGNALS:
    void activated(const EvPtr& ev);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    struct Item {
        bool header = false;
        int era = 0;
        int count = 0;
        EvPtr ev;
        int y = 0;
        int h = 0;
    };
    void _layout();
    int _rowHeight(const Ev& e, int width) const;
    bool _hasThumb(const Ev& e) const;
    QSize _thumbSize() const;
    void _paintHeader(QPainter& p, const Item& item, int y) const;
    void _paintRow(QPainter& p, const Item& item, int y, const QColor& era);
    const Item* _headerFor(int y) const;

    Looks _looks;
    QList<EvPtr> _shown;
    QList<Item> _items;
    QHash<const Ev*, int> _rowIndex;
    QHash<int, int> _sectionCounts;
    mutable QHash<const Ev*, std::pair<int, int>> _heights; // ev -> (width, height)
    EvPtr _selected;
    bool _ko = true;
    bool _wide = true;
    int _contentHeight = 0;
    QPointer<QVariantAnimation> _anim;
};

} // namespace zelvora
