#pragma once

#include <QPoint>
#include <QString>
#include <utility>

namespace zelvora {

// A text display that keeps its own selection by character positions, which a wrapper can carry
// on into the texts next to it when a drag leaves it.
class RevSelText {
  public:
    virtual ~RevSelText() = default;
    virtual bool selEnabled() const = 0;
    virtual QString selWhole() const = 0;
    virtual std::pair<qsizetype, qsizetype> selRange() const = 0;
    // Where the press of the current drag was.
    virtual qsizetype selAnchorPos() const = 0;
    virtual qsizetype selPosAt(const QPoint& local) const = 0;
    // Shows [start, end) selected, leaving the drag's anchor and announcing no finished selection.
    virtual void selShow(qsizetype start, qsizetype end) = 0;
    // The point just above (or below) the line that holds `pos`, in the display's coordinates.
    virtual QPoint selEdge(qsizetype pos, bool below) const = 0;
    // The wrapper finishes this drag: it ends without the display's own menu.
    virtual void selEndDrag() = 0;
};

} // namespace zelvora
