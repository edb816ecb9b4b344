#pragma once

#include "services/study/study_galaxy_data.h"

#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

class QPainter;
class QTimer;
class QToolButton;
class QLabel;

namespace zelvora {

struct _GNode {
    QString word;
    int weight = 0;
    bool isTarget = false;
    double x = 0, y = 0, z = 0;
};

struct GalaxyVec {
    double x = 0, y = 0, z = 0;
};

struct GalaxyProjection {
    QPointF point;
    double scale = 0;
    double depth = 0;
};

// One frame of the galaxy: made afresh for every frame from the view state.
class _GalaxyPainter {
  public:
    _GalaxyPainter(const QList<_GNode>& nodes, const QList<std::pair<int, int>>& edges, double turn, double tilt,
                   double focus, std::optional<int> selected)
        : _nodes(nodes), _edges(edges), _turn(turn), _tilt(tilt), _focus(focus), _selected(selected) {}

    void paint(QPainter& painter, const QSizeF& size) const;
    GalaxyProjection _project(const _GNode& node, const QSizeF& size, const GalaxyVec& target) const;
    QSet<int> _neighbors() const;
    std::optional<int> hitNode(const QPointF& point, const QSizeF& size) const;
    // The point of galaxy space the view is centred on.
    GalaxyVec _cameraTarget() const;
    bool shouldRepaint() const { return true; }

  private:
    const QList<_GNode>& _nodes;
    const QList<std::pair<int, int>>& _edges;
    double _turn;
    double _tilt;
    double _focus;
    std::optional<int> _selected;
};

// The galaxy's graph and view state, apart from any widget so a frame can be stepped by hand.
class _WordGalaxyDialogState {
  public:
    static constexpr int kMaxWords = 70;
    static constexpr int kMaxEdges = 160;
    static constexpr int kCrowded = 130;
    static constexpr double kTiltLimit = 1.2;

    QList<_GNode> _nodes;
    QList<std::pair<int, int>> _edges;
    QHash<QString, int> _index;
    std::optional<int> _selected;
    double _yaw = 0;
    double _spin = 0;
    double _tilt = 0.25;
    double _focus = 0;
    std::optional<QPointF> _dragFrom;
    QString _lang = QStringLiteral("both");
    // A docked word would cover the galaxy with its paragraphs; nothing docks one yet.
    std::optional<QString> _docked;

    void _buildGraph(const GalaxyData& data);
    _GalaxyPainter painter() const;
    // One frame: the turn, and the focus easing toward the selection.
    void tick();
    void _onTapUp(const QPointF& position, const QSizeF& size);
    // The word under `position`, else the selected one, if any, that a dock would take.
    std::optional<QString> _tryDockAt(const QPointF& position, const QSizeF& size) const;
    void dragTo(const QPointF& position);
    // Escape: true when it was spent on the view, false when the page should close.
    bool escape();
};

// The word galaxy of one scripture as a full page: the most frequent English words and the term
// maps' terms and translations turning in three dimensions.
class WordGalaxyDialog : public QWidget {
    Q_OBJECT
  public:
    explicit WordGalaxyDialog(const GalaxyData& data, QWidget* parent = nullptr);
    ~WordGalaxyDialog() override;

    _WordGalaxyDialogState& state() { return _s; }
    QWidget* canvas() const { return _canvas; }
    // What one tick of the frame timer does: the frame's step and a repaint.
    void step();
    bool tickerRunning() const;
    // The frame interval the ticker runs at, in milliseconds.
    int tickerInterval() const;
    // Hands a word to the docking view; while no source of paragraphs exists it checks only
    // that the page is still shown.
    void _dockWord(const QString& word);
    void _tryDockAt(const QPointF& position);

  Q_SIGNALS:
    void closeRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _close();
    void _setLang(const QString& mode);
    void _layoutOverlays();

    _WordGalaxyDialogState _s;
    QTimer* _ticker = nullptr;
    QWidget* _canvas = nullptr;
    QWidget* _topBar = nullptr;
    QLabel* _hint = nullptr;
    QList<QToolButton*> _chips;
};

// Opens the galaxy of a scripture file over `parent`'s page stack (or its window), or shows the
// empty message there and returns none when the file has no words to show.
WordGalaxyDialog* _openScriptureGalaxy(const QJsonObject& content, QWidget* parent);

} // namespace zelvora
