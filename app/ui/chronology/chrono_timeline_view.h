#pragma once

#include "services/records/chronology_events.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QThreadPool;
class QVariantAnimation;

namespace zelvora {

struct ChronoRowLines;

// The chronology's timeline: the shown events grouped by era under pinned era headers, each row a
// card with its date, track, title, note and thumbnail. Rows are painted, not built as widgets, so
// ten thousand events scroll as smoothly as ten. Breaking the texts into lines is what a row's
// height costs: at a new width the rows in and near the view are measured at once, the others keep
// the height they had (or one guessed from their text) until a worker has measured them, and the
// row at the top stays where it is while they settle.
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
    EvPtr selected() const { return _selected; }
    // Every row measured at the current width and no measuring under way.
    bool settled() const;
    // Where rows are measured off the UI thread.
    static QThreadPool* measuringPool();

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
    // What a row's height depends on, shared by the rows of equal texts, and the height at the
    // width it was last measured at.
    struct Slot {
        QString title;
        QString note;
        bool thumb = false;
        bool wide = true;
        int width = -1; // -1: never measured
        int h = 0;
        // The lines of the title and the note drawn at that width, which make the height.
        QStringList titlePieces{};
        QStringList notePieces{};
        int queuedWidth = -1; // handed to the worker at this width
        double titleAdvance = -1;
        double noteAdvance = -1;
    };
    using SlotPtr = std::shared_ptr<Slot>;
    struct Item {
        bool header = false;
        int era = 0;
        int count = 0;
        EvPtr ev;
        SlotPtr slot;
        int y = 0;
        int h = 0;
    };
    // Where the view stands: a row and the distance into it, or a bare offset while the offset
    // was set by code and not moved since.
    struct Anchor {
        int index = -1;
        int delta = 0;
        int value = 0;
    };
    struct Known {
        std::weak_ptr<const Ev> ev;
        bool ko = true;
        bool wide = true;
        SlotPtr slot;
    };
    void _layout();
    SlotPtr _slotFor(const EvPtr& e);
    void _prune();
    int _heightOf(Slot& s) const;
    Anchor _anchor() const;
    void _place(const Anchor& a);
    void _measure(const std::vector<Slot*>& todo);
    void _settleNear(int first, int last);
    void _settleView(int margin);
    void _measureLater();
    void _measured(int width, const std::vector<SlotPtr>& batch, const std::vector<ChronoRowLines>& rows);
    int _indexAt(int y) const;
    QSize _thumbSize() const;
    void _paintHeader(QPainter& p, const Item& item, int y) const;
    void _paintRow(QPainter& p, const Item& item, int y, const QColor& era);
    const Item* _headerFor(int y) const;

    Looks _looks;
    QList<EvPtr> _shown;
    QList<Item> _items;
    QHash<const Ev*, int> _rowIndex;
    QHash<int, int> _sectionCounts;
    QHash<QString, SlotPtr> _slots;  // by wide flag, thumb flag and texts
    QHash<const Ev*, Known> _known; // the slot of an event object while it lives
    EvPtr _selected;
    EvPtr _revealing;
    bool _ko = true;
    bool _wide = true;
    int _contentHeight = 0;
    int _width = -1;
    bool _held = true;    // the offset was set by code: settling keeps the number
    bool _placing = false; // our own moves of the scroll bar
    bool _inFlight = false;
    QPointer<QVariantAnimation> _anim;
};

} // namespace zelvora
