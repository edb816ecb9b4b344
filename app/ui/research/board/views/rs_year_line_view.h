#pragma once

#include "services/research/board/research_cells.h"
#include "services/research/board/research_store.h"
#include "ui/research/board/page/rs_page_host.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;

namespace zelvora {

class RsHScrollCtl;
class RsHScrollView;
class RsSpectrumCtl;
class RsYearLineBody;
class RsZoom;
class TavirResearchPageState;

// The year line's zoom: from 0.4 % to 300 %.
constexpr double kHlMinZoom = 0.004;
constexpr double kHlMaxZoom = 3;
constexpr int kHlColW = 300;

double rsHlClampZoom(double zoom);
// The zoom that fits `total` units into `viewport` pixels, never above 100 %.
double rsHlFitZoom(double total, double viewport);
// "5.0%" below 10 %, "50%" from there up.
QString rsHlPercent(double zoom);
// The labels that start an era: the first with a year number and every one whose era differs
// from the last numbered label before it.
std::vector<bool> rsHlEraStarts(const QStringList& labels);
// The columns built around a left edge of `x` pixels: [from, to).
std::pair<int, int> rsHlWindow(double x, double zoom, double viewport, int count);
// Where the scroller goes so the unit that stood at the viewport's centre stands there again.
double rsHlCentreJump(double offset, double viewport, double oldZoom, double newZoom, double maxExtent);


// What the year line keeps for the life of its page.
class RsYearLineCtl : public QObject {
    Q_OBJECT
  public:
    explicit RsYearLineCtl(QObject* parent);
    static RsYearLineCtl* of(TavirResearchPageState* state);
    RsHScrollCtl* _hlCtl = nullptr;
    double _hlAnchorX = 0;
    bool _hlListening = false;
    int _hlFirst = -1;
};

// The year line: one 300-unit column per date label along a horizontal axis, zoomed as a whole
// with the floating zoom bar or Meta + wheel; only the columns near the viewport are built.
class RsYearLineView : public QWidget {
    Q_OBJECT
  public:
    RsYearLineView(RsPageHost* page, std::shared_ptr<const RsEventList> events,
                   std::shared_ptr<const RsStoryList> stories, QWidget* parent = nullptr);
    ~RsYearLineView() override;
    void setLists(std::shared_ptr<const RsEventList> events, std::shared_ptr<const RsStoryList> stories);

    const QStringList& labels() const { return _labels; }
    double zoom() const;
    // Sets the zoom, keeping the point at the viewport's centre there after the next frame.
    void _setHlZoom(double zoom, double viewport);
    void _setHlZoom(double zoom) { _setHlZoom(zoom, viewportWidth()); }
    double viewportWidth() const;
    RsHScrollCtl* hlCtl() const;
    RsZoom* zoomBox() const { return _zoom; }
    QWidget* zoomBar() const { return _bar; }
    QWidget* axis() const { return _axis; }
    // The axis's last frame showed its labels from a picture of another scale: a later one is due.
    bool axisPicturePending() const;
    // The built window [from, to) of columns.
    std::pair<int, int> window() const { return _window; }
    QWidget* column(int k) const;
    RsYearLineBody* body() const { return _body; }
    // Jumps to the anchor column.
    void jumpToAnchor();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _build();
    // `at`: the left edge the window is built for, else where the scroller stands.
    void _layoutWindow(bool force, std::optional<double> at = std::nullopt);
    QWidget* _yearCol(int k, QWidget* parent);
    QWidget* _hlZoomBar();
    void _refreshBar();
    void _place();
    double& _zoomRef();

    RsPageRef _page;
    std::shared_ptr<const RsEventList> _events;
    std::shared_ptr<const RsStoryList> _stories;
    RsSpectrumCtl* _grpCtl = nullptr;
    RsYearLineCtl* _ctl = nullptr;
    // Dropped first thing in the destructor: the scroll controller can still move while this view's
    // children are deleted.
    QMetaObject::Connection _movedConn;
    double _ownZoom = 1;
    QStringList _labels;
    std::vector<bool> _eraStarts;
    struct Row {
        QString name;
        QColor colour;
        QHash<QString, QList<std::shared_ptr<ResearchEvent>>> events;
        QHash<QString, QList<std::shared_ptr<ResearchStory>>> stories;
    };
    std::vector<Row> _rows;
    QLabel* _empty = nullptr;
    RsHScrollView* _scroller = nullptr;
    RsZoom* _zoom = nullptr;
    QWidget* _block = nullptr;
    QWidget* _axis = nullptr;
    QScrollArea* _bodyScroll = nullptr;
    RsYearLineBody* _body = nullptr;
    QWidget* _bar = nullptr;
    QLabel* _pct = nullptr;
    std::pair<int, int> _window{0, 0};
    bool _jumpDue = false;
    int _jumpSerial = 0;
    double _pendingOffset = 0;
    std::pair<qsizetype, qsizetype> _labelsFor{-1, -1};
    friend class HlAxisStrip;
};

} // namespace zelvora
