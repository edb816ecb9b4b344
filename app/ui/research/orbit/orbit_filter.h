#pragma once

#include "ui/common/kept_picture.h"
#include "ui/research/orbit/orbit_state.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

// A label's style sheet: colour, pixel size and weight on no background.
QString orbCss(QRgb c, double px, int weight);

inline constexpr const char* kRsOrbFiltKey = "rs_orbit_filter_panel_v1";

// The filter panel's geometry, one for every orbit view of the process.
struct OrbFiltGeometry {
    std::optional<QPointF> pos;
    std::optional<double> w;
    std::optional<double> h;
    bool min = false;
    bool loaded = false;
};
OrbFiltGeometry& orbFilt();

// True when a saved geometry was read; read at most once per process.
QCoro::Task<bool> rsOrbFiltLoad();
// The same, answered at once: the preferences store reads synchronously.
bool _rsOrbFiltRead();
QCoro::Task<> rsOrbFiltSave();
// The saved form, keys in their fixed order.
QByteArray rsOrbFiltJson();

// The panel's geometry rules over one orbit state; `view` is the orbit view's size.
struct _OrbFiltUi {
    _RsOrbitViewState& s;

    double _filtW(QSizeF view) const;
    std::optional<double> _filtH(QSizeF view) const;
    double _filtAutoMax(QSizeF view, QPointF corner) const;
    QSizeF _filtSz(QSizeF view) const;
    double _filtYHi(QSizeF view, QSizeF size) const;
    QPointF _filtAt(QSizeF view) const;
    void _filtDrag(QPointF delta, QSizeF view);
    void _filtResize(QPointF delta, QSizeF view);
    void _filtReset();
    void _filtSetMin(bool minimise);
    // The rows' era indices, earliest era first.
    QList<int> eraOrder() const;
    void toggleEra(int era);
    // Reveals the eras of the rows from the first down to the one of `era`.
    void revealUpTo(int era);
    void revealAll();
    void clearEras();
    // "1817 before · eras" and, while `counted`, "  (r/n)".
    QString title(bool counted) const;
};

// The floating filter panel: the era panel, or the pill while minimised. It claims every press,
// drag and wheel turn over it, so none reaches the orbit beneath.
class _OrbFiltPanel : public QWidget {
    Q_OBJECT
  public:
    _OrbFiltPanel(_RsOrbitViewState& state, QWidget* parent);

    // Rebuilds the content for the view's size and places the panel.
    void _filtFloatPanel(QSizeF view);
    // How many times its surface was drawn anew rather than shown again.
    int surfaceDrawings() const { return _surface.drawings(); }

  Q_SIGNALS:
    // A change the orbit must show (eras, side); geometry changes only move the panel.
    void orbitChanged();

  protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

  private:
    QWidget* _filtGrip(QWidget* child, bool tip);
    QToolButton* _filtMinBtn(bool minimise);
    QWidget* _filtPill(double width);
    QWidget* _eraPanel(std::optional<double> height, double autoMax, double width);
    QWidget* eraRow(int era);
    void _filtMeasure();
    void _filtInit();
    void _geometryChanged();
    void _place();
    // What the era panel is built from, but for the revealed set and its size within one layout of
    // the buttons; the same key keeps the body.
    QString _bodyKeyFor(QSizeF view, double w) const;
    // Brings the kept body's rows and title to the revealed set; false when its height would change.
    bool _refreshRows();
    // Sets the kept body's width and chosen height, the rows' width with them; false when there is
    // no era panel to keep.
    bool _resizeBody(double w, std::optional<double> h);
    QString _titleShown(double width) const;

    struct EraRowParts {
        QWidget* row;
        QCheckBox* check;
        QLabel* name;
        bool on;
    };

    _RsOrbitViewState& _s;
    QSizeF _view;
    QWidget* _body = nullptr;
    QWidget* _grip = nullptr;
    QString _bodyKey;
    QHash<int, EraRowParts> _rows;
    QLabel* _title = nullptr;
    QWidget* _rowsBox = nullptr;
    QWidget* _header = nullptr;
    std::optional<double> _bodyH;
    double _bodyCap = 0;
    double _bodyW = 0;
    struct SurfaceLook {
        bool dark;
        double radius;
        bool operator==(const SurfaceLook&) const = default;
    };
    // Drawn once per size and look, shown again with every frame of the orbit beneath.
    KeptPicture<SurfaceLook> _surface;
};

} // namespace zelvora
