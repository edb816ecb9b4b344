#pragma once

#include "ui/research/orbit/orbit_painter.h"
#include "ui/research/orbit/orbit_state.h"

#include <QWidget>

class QLabel;
#include <QScrollArea>

namespace zelvora {

class _BbView;
class _BbBarPanel;
class _BbLegPanel;
class _OrbFiltPanel;
class _OrbFloatCards;
class _OrbTickPanel;
class _OrbHovFade;
class _OrbImmChrome;
class _OrbImmGroup;
class _OrbImmKeys;
class _OrbPointer;
class _OrbZoomBox;
class _OrbMindView;
class _OrbModeBar;
class _OrbPlayBar;
class _OrbProgressBar;
class _OrbRelWindow;
class _OrbView3D;

// The flat orbit's canvas: repaints on every frame of the rotation and the opening. Where an
// OpenGL context can be made (not on the offscreen platform) the frames are drawn by the same
// painter on a GL surface that fills the canvas; the canvas keeps the pointer's events.
class _RsOrbitCanvas : public QWidget {
  public:
    _RsOrbitCanvas(_RsOrbitViewState& state, QWidget* parent);
    _RsOrbitPainter painter() const;
    // Asks for the next frame on whichever surface draws it.
    void frame();
    // The GL surface, or none when the canvas paints itself.
    QWidget* glSurface() const { return _gl; }
    // A context can be made and its renderer is not a software one (ZELVORA_ORBIT_GL=1 takes
    // one anyway).
    static bool glAvailable();

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    _RsOrbitViewState& _s;
    std::shared_ptr<_OrbPaintCache> _cache = std::make_shared<_OrbPaintCache>();
    QWidget* _gl = nullptr;
};

// The orbit view: dated events around a pivot year on era rings, with its floating panels.
class RsOrbitView : public QWidget {
    Q_OBJECT
  public:
    explicit RsOrbitView(RsOrbitViewParams params, QWidget* parent = nullptr);
    ~RsOrbitView() override;

    _RsOrbitViewState& state() { return *_s; }
    // Runs the layout and places the overlays for the present size.
    void build();
    _RsOrbitCanvas* canvas() const { return _canvas; }
    _OrbFiltPanel* filterPanel() const { return _filt; }
    QWidget* summaryLegend() const { return _summary; }
    QWidget* trackLegend() const { return _trackLegend; }
    _OrbModeBar* modeBar() const { return _modeBar; }
    _OrbPlayBar* playBar() const { return _playBar; }
    _OrbProgressBar* progressBar() const { return _progressBar; }
    // The 3D picture, made with the first 3D mode.
    _OrbView3D* view3d() const { return _view3d; }
    // The related-events window, made with the first selection.
    _OrbRelWindow* relWindow() const { return _rel; }
    // Line 1 of the summary legend.
    QString summaryLine1() const;
    // The mind-map mode's picture, made with its first entry.
    _OrbMindView* mindView() const { return _mind; }
    _OrbZoomBox* zoomBox() const { return _zoomBox; }
    _OrbHovFade* hoverLayer() const { return _hovFade; }
    // The pointer handling of the flat canvas and of the 3D picture (made with it).
    _OrbPointer* pointer2d() const { return _ptr2d; }
    _OrbPointer* pointer3d() const { return _ptr3d; }
    // The 3D selection's floating cards, made with the 3D picture.
    _OrbFloatCards* floatCards() const { return _float; }
    _OrbImmGroup* immGroup(int side) const { return side < 0 ? _immLeft : _immRight; }
    _OrbImmChrome* immChrome() const { return _immChrome; }
    _OrbImmKeys* immKeys() const { return _immKeysNode; }
    // The replay's surface, made with the first start.
    _BbView* replayView() const { return _bb; }
    // The replay's control bar and legend, made with the first start.
    _BbBarPanel* replayBar() const { return _bbBar; }
    _BbLegPanel* replayLegend() const { return _bbLeg; }

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _placeSummary();
    void _placeTrackLegend();
    void _sizeTrackLegend();
    void _placeBars();
    void _place3d();
    void _placeMind();
    void _placeImmersive();
    // The replay's surface in the main view's place while it is up.
    void _placeReplay();
    // The replay's bar and legend over it, placed for the view's size.
    void _placeReplayPanels();
    // The replay's hover card follows its dot after each frame.
    void _bbFollow();
    // The hover changed: cursor, card and a frame.
    void _onHover();
    // The zoom, pan or turn changed: the zoom box, what follows the picture's places and a frame.
    void _onMoved();
    void _placeZoomBox();

    // What a legend is built from but its counts; the same key keeps its widgets.
    QString _legendKey(bool summary) const;

    std::unique_ptr<_RsOrbitViewState> _s;
    _RsOrbitCanvas* _canvas = nullptr;
    QString _summaryKey;
    QLabel* _summaryLine1 = nullptr;
    QString _trackKey;
    QWidget* _trackBody = nullptr;
    QHash<QString, QLabel*> _trackCounts;
    _OrbFiltPanel* _filt = nullptr;
    QWidget* _summary = nullptr;
    QScrollArea* _trackLegend = nullptr;
    _OrbModeBar* _modeBar = nullptr;
    _OrbPlayBar* _playBar = nullptr;
    _OrbProgressBar* _progressBar = nullptr;
    _OrbView3D* _view3d = nullptr;
    _OrbRelWindow* _rel = nullptr;
    _OrbMindView* _mind = nullptr;
    _OrbZoomBox* _zoomBox = nullptr;
    _OrbHovFade* _hovFade = nullptr;
    _OrbPointer* _ptr2d = nullptr;
    _OrbPointer* _ptr3d = nullptr;
    _OrbFloatCards* _float = nullptr;
    _OrbTickPanel* _ticker = nullptr;
    _OrbImmGroup* _immLeft = nullptr;
    _OrbImmGroup* _immRight = nullptr;
    _OrbImmChrome* _immChrome = nullptr;
    _OrbImmKeys* _immKeysNode = nullptr;
    _BbView* _bb = nullptr;
    _BbBarPanel* _bbBar = nullptr;
    _BbLegPanel* _bbLeg = nullptr;
};

} // namespace zelvora
