#pragma once

#include "ui/research/orbit/orbit_state.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QScrollArea;

namespace zelvora {

// The nodes linked to `index` in the 3D graph, ascending (time order), counting only links whose
// two ends have appeared in playback; empty for an index below 0.
QList<int> _nbrOf(_RsOrbitViewState& s, int index);
// Why two events are linked: the people of `a` that `b` names too, then its places, the first
// three joined by " · ". Names match after trimming, exactly otherwise; a name that cannot be shown
// in the UI language gives nothing.
QString rsWhy(const ResearchEvent& a, const ResearchEvent& b);
// Opens an event: the docked editor's switch when one is open, else the view's opener.
void _orbOpen(_RsOrbitViewState& s, const std::shared_ptr<ResearchEvent>& event);

// Where the window stands in an area of the given size: its stored place and size (or the
// defaults), and the shown rectangle kept within reach.
struct _OrbRelGeom {
    QPointF at;
    QSizeF size;
    QRectF shown;
};
_OrbRelGeom _relWindowGeom(const _RsOrbitViewState& s, QSizeF area);
inline constexpr double kRelMinW = 260, kRelMaxW = 900, kRelMinH = 220, kRelMaxH = 1400;
inline constexpr double kRelScaleMin = 0.6, kRelScaleMax = 2.2;
// A drag of the strip moves the stored place (from the default when none).
void _relMove(_RsOrbitViewState& s, QPointF d, QSizeF area);
// A drag of the corner resizes within the bounds.
void _relResize(_RsOrbitViewState& s, QPointF d, QSizeF area);
// One step of the list's text scale.
void _relScaleStep(_RsOrbitViewState& s, bool larger);

// One event card of the list; a tap opens it.
QWidget* card(_RsOrbitViewState& s, const std::shared_ptr<ResearchEvent>& event, QColor c, bool main = false,
              const QString& why = {}, QWidget* parent = nullptr);

// The floating related-events window of the selected 3D node.
class _OrbRelWindow : public QFrame {
    Q_OBJECT
  public:
    _OrbRelWindow(_RsOrbitViewState& s, QWidget* parent);
    // Places it for the area and remakes the list when the selection, the shown neighbours, the
    // scale or the language changed.
    void follow(QSizeF area);
    QWidget* panel() const { return _panel; }
    QWidget* dragStrip() const { return _strip; }
    QWidget* resizeHandle() const { return _grip; }
    QLabel* header() const { return _header; }
    // The cards of the list, the selected event's first.
    QList<QWidget*> cards() const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _relPanel();
    _RsOrbitViewState& _s;
    QWidget* _panel = nullptr;
    QLabel* _header = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _strip = nullptr;
    QWidget* _grip = nullptr;
    QString _key;
    QSizeF _area;
};

} // namespace zelvora
