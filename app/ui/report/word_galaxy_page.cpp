/*
 * Shows words as a slowly turning cloud in three dimensions, with lines from source words to their
 * translations. _openScriptureGalaxy extracts the data and puts the page on screen; the page's
 * constructor builds the graph once and starts a timer. Every timer step advances the state and
 * asks for a repaint, and the canvas then draws through a painter made from the current state.
 * Pointer events go from the canvas to the state, which finds words with the same projection that
 * draws them. Lines, lookup index and selection all refer to words by their position in the node
 * list, so that list must not be reordered once built.
 */
#include "ui/report/word_galaxy_page.h"

#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/desk/desk_navigator.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace zelvora {

namespace {

// The galaxy keeps its own night colours whatever the theme.
constexpr QRgb kGalaxyBackground = 0xFF05070F;
constexpr QRgb kGalaxyStar = 0xFFAFC2FF;
constexpr QRgb kGalaxyEdge = 0xFF7FD8C8;
constexpr QRgb kGalaxyDot = 0xFFAFFFE6;
// Each kind of word has a far and a near colour, and the projected scale picks a point between
// them: amber for translations, blue for source words.
constexpr QRgb kTargetFar = 0xFFE0A84C, kTargetNear = 0xFFFFD27A;
constexpr QRgb kWordFar = 0xFF7E93C8, kWordNear = 0xFFDCE6FF;
constexpr double kTwoPi = 6.283185307179586;

// Mixes each channel in a straight line, with t = 0 giving from and t = 1 giving to; a channel
// going from 126 to 220 is 173 halfway. Callers keep t within 0 and 1, as nothing is clamped here.
// The result is opaque whatever the alpha of the inputs.
QColor galaxyBlend(QRgb from, QRgb to, double t) {
    const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(mix(qRed(from), qRed(to)), mix(qGreen(from), qGreen(to)), mix(qBlue(from), qBlue(to)));
}

// The prefix keeps source words and translations apart, so a text that occurs as both gets two
// nodes.
QString galaxyKey(bool target, const QString& word) {
    return (target ? QStringLiteral("T|") : QStringLiteral("S|")) + word;
}

} // namespace

// ---- the painter ----

GalaxyVec _GalaxyPainter::_cameraTarget() const {
    // The centre of view slides from the origin towards the selected word as _focus grows, and
    // lies on the word itself at 1. Without a valid selection it is the origin.
    if (!_selected || _focus < 0.001 || *_selected < 0 || *_selected >= _nodes.size()) return {};
    const _GNode& n = _nodes.at(*_selected);
    return {n.x * _focus, n.y * _focus, n.z * _focus};
}

// Turns the point about the vertical axis, then tilts it, then applies perspective. A larger m is
// farther away: the scale is 1 at m = -1.4 and about 0.61 at m = 0. The divisor has to stay
// positive. With random values within 0 and 1, nodes lie at most about 1.35 from the origin and so
// 2.7 from each other, which keeps m + 3.6 at 0.9 or more. Placing nodes farther out needs a new
// look at these constants.
GalaxyProjection _GalaxyPainter::_project(const _GNode& node, const QSizeF& size, const GalaxyVec& target) const {
    const double dx = node.x - target.x, dy = node.y - target.y, dz = node.z - target.z;
    const double sinT = std::sin(_turn), cosT = std::cos(_turn);
    const double sinP = std::sin(_tilt), cosP = std::cos(_tilt);
    const double l = dx * sinT + dz * cosT;
    const double m = dy * sinP + l * cosP;
    const double s = 2.2 / (m + 2.2 + 1.4);
    // Measured by the shorter side, so that the cloud keeps its proportions in any window: 1000 by
    // 700 gives 413.
    const double half = std::min(size.width(), size.height()) / 2 * 1.18;
    return {QPointF(size.width() / 2 + (dx * cosT - dz * sinT) * s * half, size.height() / 2 + (dy * cosP - l * sinP) * s * half),
            s, m};
}

QSet<int> _GalaxyPainter::_neighbors() const {
    QSet<int> out;
    if (!_selected) return out;
    // Edges run from source to translation, but are followed both ways here, so selecting a
    // translation lights up its source words as well.
    for (const auto& [a, b] : _edges) {
        if (a == *_selected) out.insert(b);
        if (b == *_selected) out.insert(a);
    }
    return out;
}

// Picks the word with the smallest distance after dividing by its scale, so near and larger words
// can be hit from farther off: up to about 57 pixels at scale 1, about 43 at scale 0.61. On a tie
// the earlier node wins, and with none in reach the result is empty. The size must be the one used
// for painting, or hits miss what is on screen.
std::optional<int> _GalaxyPainter::hitNode(const QPointF& point, const QSizeF& size) const {
    const GalaxyVec target = _cameraTarget();
    std::optional<int> best;
    double bestValue = 36;
    for (int i = 0; i < _nodes.size(); ++i) {
        const GalaxyProjection p = _project(_nodes.at(i), size, target);
        const double value = std::hypot(point.x() - p.point.x(), point.y() - p.point.y()) / (p.scale + 0.6);
        if (value < bestValue) {
            bestValue = value;
            best = i;
        }
    }
    return best;
}

void _GalaxyPainter::paint(QPainter& painter, const QSizeF& size) const {
    const double w = size.width(), h = size.height();
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn again from the same seed every frame, so the stars stand still without being kept.
    GalaxyRandom stars(3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(qRed(kGalaxyStar), qGreen(kGalaxyStar), qBlue(kGalaxyStar), 0x33));
    for (int i = 0; i < 90; ++i) {
        const double x = stars.next() * w;
        const double y = stars.next() * h;
        const double r = stars.next() * 1.1;
        painter.drawEllipse(QPointF(x, y), r, r);
    }

    const GalaxyVec target = _cameraTarget();
    QList<GalaxyProjection> proj;
    proj.reserve(_nodes.size());
    for (const _GNode& n : _nodes) proj.append(_project(n, size, target));

    const QSet<int> near = _neighbors();
    painter.setBrush(Qt::NoBrush);
    // Under the lines lies only the night sky, so each line's see-through colour is mixed with
    // the sky beforehand: see-through spans cost the raster painter many times opaque ones.
    for (const bool touching : {false, true}) {
        // The lines that touch the selection get a second pass, so they lie on top of the dimmed
        // ones. Without a selection the first pass has drawn everything.
        if (touching && !_selected) break;
        const double alpha = touching ? 0.55 : _selected ? 0.05 : 0.16;
        painter.setPen(QPen(galaxyBlend(kGalaxyBackground, kGalaxyEdge, alpha), touching ? 1.4 : 0.7));
        for (const auto& [a, b] : _edges) {
            if (a < 0 || b < 0 || a >= proj.size() || b >= proj.size()) continue;
            // Lets each line through in just one of the two passes.
            if (touching != (_selected && (a == *_selected || b == *_selected))) continue;
            painter.drawLine(proj.at(a).point, proj.at(b).point);
        }
    }

    QList<int> order(_nodes.size());
    std::iota(order.begin(), order.end(), 0);
    // Far words are drawn first, so near ones cover them. The sort is stable, so words at equal
    // depth do not swap places from frame to frame.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return proj.at(a).depth > proj.at(b).depth; });

    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 96.0;
    QFont font = painter.font();
    for (int i : order) {
        const _GNode& n = _nodes.at(i);
        const GalaxyProjection& p = proj.at(i);
        // The logarithm keeps frequent words from swamping the rest: at scale 0.61 a weight of 2
        // gives about 11 pixels and a weight of 100 about 25.
        double size = (std::log(n.weight + 1.0) * 6.5 + 11) * p.scale;
        double opacity = std::clamp(p.scale * 0.55 + 0.35, 0.25, 1.0);
        const bool selected = _selected && *_selected == i;
        const bool lit = near.contains(i);
        if (selected) {
            opacity = 1;
            size *= 1 + 0.9 * _focus;
        } else if (lit) {
            opacity = 1;
            size *= 1 + 0.55 * _focus;
        } else if (_selected) {
            // With a selection, unrelated words fade from 0.35 down to 0.1 as the view closes in.
            opacity = 0.1 + 0.25 * (1 - _focus);
        }
        // The size is reckoned in pixels, held between 8 and 80 and then turned into points for
        // the device: 24 pixels at 96 dpi are 18 points.
        font.setPointSizeF(std::clamp(size, 8.0, 80.0) * 72.0 / dpi);
        font.setWeight(n.weight > 50 || selected ? QFont::ExtraBold : n.weight < 11 ? QFont::Normal : QFont::DemiBold);
        const double t = std::clamp(p.scale, 0.0, 1.0);
        QColor colour = n.isTarget ? galaxyBlend(kTargetFar, kTargetNear, t) : galaxyBlend(kWordFar, kWordNear, t);
        painter.setFont(font);
        // Laid out once, by the painter itself, centred on the point.
        const QRectF box(p.point.x() - 2000, p.point.y() - 500, 4000, 1000);
        constexpr int align = Qt::AlignCenter | Qt::TextDontClip | Qt::TextSingleLine;
        if (selected || lit) {
            // A soft halo of the word's own colour stands in for a blurred shadow.
            QColor glow = colour;
            glow.setAlphaF(0.8 * 0.18);
            painter.setPen(glow);
            for (int k = 0; k < 8; ++k) {
                const double a = kTwoPi * k / 8;
                for (double r : {2.5, 5.0}) painter.drawText(box.translated(std::cos(a) * r, std::sin(a) * r), align, n.word);
            }
        }
        colour.setAlphaF(opacity);
        painter.setPen(colour);
        QRectF drawn;
        // The bounding box is asked for only when needed: the dot of the selected word sits 6
        // pixels above its text.
        painter.drawText(box, align, n.word, selected ? &drawn : nullptr);
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(kGalaxyDot));
            painter.drawEllipse(QPointF(p.point.x(), drawn.top() - 6), 2.5, 2.5);
            painter.setBrush(Qt::NoBrush);
        }
    }
}

// ---- the state ----

void _WordGalaxyDialogState::_buildGraph(const GalaxyData& data) {
    // Cleared together, because the edges and the index hold positions in _nodes.
    _nodes.clear();
    _edges.clear();
    _index.clear();
    // A fixed seed, so equal data gives an equal picture. Every node takes three numbers, which
    // makes its place depend on how many nodes were spawned before it.
    GalaxyRandom random(7);
    const auto spawn = [&](const QString& word, int weight, bool isTarget) {
        const double u1 = random.next(), u2 = random.next(), u3 = random.next();
        // Places words on a flat disc with a hole in the middle: for random values within 0 and 1
        // the radius runs from 0.35 to 1.3 and the height from -0.35 to 0.35. The square root
        // favours the outer part, where there is more room; u1 = 0.25 gives 0.825.
        const double r = 0.35 + 0.95 * std::sqrt(u1);
        const double theta = kTwoPi * u2;
        _index.insert(galaxyKey(isTarget, word), int(_nodes.size()));
        _nodes.append(_GNode{word, weight, isTarget, r * std::cos(theta), 0.7 * (u3 - 0.5), r * std::sin(theta)});
        return int(_nodes.size()) - 1;
    };

    QList<std::pair<QString, int>> words;
    words.reserve(data.wordCounts.size());
    for (auto it = data.wordCounts.cbegin(); it != data.wordCounts.cend(); ++it) words.append({it.key(), it.value()});
    // Equal counts go alphabetically, so the same file always picks and places the same words.
    const auto byCount = [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; };
    const qsizetype take = std::min<qsizetype>(kMaxWords, words.size());
    // Only the first take entries need to be in order; the rest are never read.
    std::partial_sort(words.begin(), words.begin() + take, words.end(), byCount);
    for (qsizetype i = 0; i < take; ++i) spawn(words.at(i).first, words.at(i).second, false);

    QList<std::pair<const GalaxyTermPairs*, int>> terms;
    terms.reserve(data.termPairs.size());
    for (const GalaxyTermPairs& p : data.termPairs) terms.append({&p, p.total()});
    std::stable_sort(terms.begin(), terms.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

    // Terms come with the highest total first, so when the edge limit is reached it is the rarer
    // ones that go without lines.
    for (const auto& [pairs, total] : terms) {
        if (_edges.size() >= kMaxEdges) break;
        int source = _index.value(galaxyKey(false, pairs->source), -1);
        if (source < 0) {
            // A term that is not among the placed words and occurs less than twice is left out
            // once the cloud is crowded.
            if (total < 2 && _nodes.size() > kCrowded) continue;
            source = spawn(pairs->source, std::max(total, 2), false);
        }
        for (const auto& [translation, count] : pairs->translations) {
            // Tested again for each translation, since a single term can reach the limit. Doing it
            // before the spawn means no translation is added that would have no line.
            if (_edges.size() >= kMaxEdges) break;
            int target = _index.value(galaxyKey(true, translation), -1);
            // A new translation weighs three times its count, so a count of 4 gives 12. If another
            // term has already placed the same translation, its node is reused and keeps its first
            // weight.
            if (target < 0) target = spawn(translation, std::max(3 * count, 3), true);
            _edges.append({source, target});
        }
    }
}

_GalaxyPainter _WordGalaxyDialogState::painter() const {
    // Dragging changes _yaw and the timer changes _spin; adding them here lets the cloud go on
    // turning without undoing the user's drag.
    return _GalaxyPainter(_nodes, _edges, _yaw + _spin, _tilt, _focus, _selected);
}

void _WordGalaxyDialogState::tick() {
    // Steps are per tick, not per second: at 60 ticks a second a full turn takes about 87 seconds.
    // _focus covers 8 percent of the remaining way each time, going 0, 0.08, 0.154 and so on, so
    // it starts fast and eases in.
    _spin += 0.0012;
    _focus += ((_selected ? 1.0 : 0.0) - _focus) * 0.08;
}

void _WordGalaxyDialogState::_onTapUp(const QPointF& position, const QSizeF& size) {
    const std::optional<int> hit = painter().hitNode(position, size);
    // A tap on the selected word deselects it. A tap on empty space does so too, as hit is empty
    // then and is simply assigned.
    if (hit && _selected == hit) _selected.reset();
    else _selected = hit;
}

std::optional<QString> _WordGalaxyDialogState::_tryDockAt(const QPointF& position, const QSizeF& size) const {
    std::optional<int> node = painter().hitNode(position, size);
    // The word under the pointer comes first; beside all words, the selected one is taken instead.
    if (!node) node = _selected;
    if (!node) return std::nullopt;
    return _nodes.at(*node).word;
}

void _WordGalaxyDialogState::dragTo(const QPointF& position) {
    if (!_dragFrom) return;
    // Works on the step since the last position, which is why that position is stored at the end.
    // A horizontal drag of 200 pixels turns the cloud by 1 radian; the tilt is clamped so that it
    // cannot be tipped over.
    _yaw += 0.005 * (position.x() - _dragFrom->x());
    _tilt = std::clamp(_tilt + 0.004 * (position.y() - _dragFrom->y()), -kTiltLimit, kTiltLimit);
    _dragFrom = position;
}

// Undoes one layer per call, the docked state before the selection. False means nothing was left
// to undo, and the page takes that as the signal to close.
bool _WordGalaxyDialogState::escape() {
    if (_docked) {
        _docked.reset();
        return true;
    }
    if (_selected) {
        _selected.reset();
        return true;
    }
    return false;
}

// ---- the page ----

namespace {

// The whole page under the bar: it paints the frame and takes every pointer event in its area.
class GalaxyCanvas : public QWidget {
  public:
    GalaxyCanvas(WordGalaxyDialog* page, _WordGalaxyDialogState& state) : QWidget(page), _page(page), _s(state) {
        // Qt does not clear the area beforehand with this attribute, so paintEvent has to fill the
        // whole rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("galaxyCanvas"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(kGalaxyBackground));
        _s.painter().paint(p, size());
    }
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        if (e->button() != Qt::LeftButton) return;
        _pressAt = e->position();
        _dragging = false;
        _s._dragFrom = e->position();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        e->accept();
        if (!_s._dragFrom) return;
        if (!_dragging) {
            // Small movements still count as a tap. _dragFrom stays at the press point until the
            // threshold is passed, so the first step of a drag includes the distance covered so
            // far.
            if ((e->position() - _pressAt).manhattanLength() < QApplication::startDragDistance()) return;
            _dragging = true;
        }
        _s.dragTo(e->position());
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        if (e->button() == Qt::RightButton) {
            _page->_tryDockAt(e->position());
            return;
        }
        if (e->button() != Qt::LeftButton) return;
        // Worked out before the flags are reset below, as it depends on both of them.
        const bool tap = !_dragging && !_afterDouble;
        _s._dragFrom.reset();
        _dragging = false;
        _afterDouble = false;
        if (tap) {
            _s._onTapUp(e->position(), size());
            update();
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        e->accept();
        if (e->button() != Qt::LeftButton) return;
        // The release that follows belongs to the double tap, not to a tap of its own.
        _afterDouble = true;
        _page->_tryDockAt(e->position());
    }

  private:
    WordGalaxyDialog* _page;
    _WordGalaxyDialogState& _s;
    QPointF _pressAt;
    bool _dragging = false;
    bool _afterDouble = false;
};

} // namespace

WordGalaxyDialog::WordGalaxyDialog(const GalaxyData& data, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("wordGalaxy"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(kGalaxyBackground));
    setPalette(pal);
    // Comes before the canvas and the timer, which both draw on the graph.
    _s._buildGraph(data);

    _canvas = new GalaxyCanvas(this, _s);

    L10nService& l10n = L10nService::instance();
    const bool ko = l10n.uiLanguage() == QLatin1String("ko");
    const QString translation = l10n.tE(QStringLiteral("Translation"));
    _topBar = new QWidget(this);
    _topBar->setObjectName(QStringLiteral("galaxyTopBar"));
    auto* bar = new QHBoxLayout(_topBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(6);
    const QList<std::pair<QString, QString>> modes{
        {QStringLiteral("en"), QStringLiteral("EN")},
        {QStringLiteral("ko"), ko ? QStringLiteral("한") : translation},
        {QStringLiteral("both"), ko ? QStringLiteral("EN·한") : QStringLiteral("EN·") + translation}};
    for (const auto& [mode, label] : modes) {
        auto* chip = new QToolButton(_topBar);
        chip->setText(label);
        chip->setCheckable(true);
        chip->setProperty("mode", mode);
        chip->setStyleSheet(QStringLiteral(
            "QToolButton{color:#DCE6FF;background:transparent;border:1px solid #3A4A70;border-radius:10px;padding:2px 10px;}"
            "QToolButton:checked{background:#2A3B66;border-color:#7FD8C8;}"));
        // The click has already toggled the chip by itself. _setLang then sets every chip anew, so
        // clicking the active one leaves it checked.
        connect(chip, &QToolButton::clicked, this, [this, mode = mode] { _setLang(mode); });
        bar->addWidget(chip);
        _chips << chip;
    }
    bar->addSpacing(10);
    auto* icon = new QLabel(QStringLiteral("✦"), _topBar);
    icon->setStyleSheet(QStringLiteral("color:#7FD8C8;font-size:18px;"));
    bar->addWidget(icon);
    auto* title = new QLabel(l10n.tr(QStringLiteral("biWordGalaxy")), _topBar);
    title->setObjectName(QStringLiteral("galaxyTitle"));
    title->setStyleSheet(QStringLiteral("color:#DCE6FF;font-weight:600;font-size:16px;"));
    bar->addWidget(title);
    bar->addStretch(1);
    auto* close = new QToolButton(_topBar);
    close->setObjectName(QStringLiteral("galaxyClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(l10n.tr(QStringLiteral("commonClose")));
    close->setStyleSheet(QStringLiteral("QToolButton{color:#DCE6FF;background:transparent;border:none;font-size:18px;}"));
    connect(close, &QToolButton::clicked, this, &WordGalaxyDialog::_close);
    bar->addWidget(close);

    _hint = new QLabel(l10n.tr(QStringLiteral("biGalaxyHint")), this);
    _hint->setObjectName(QStringLiteral("galaxyHint"));
    _hint->setStyleSheet(QStringLiteral("color:rgba(220,230,255,150);font-size:12px;"));
    // Lets clicks and drags on the hint reach the canvas beneath it.
    _hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    _setLang(_s._lang);

    _ticker = new QTimer(this);
    _ticker->setTimerType(Qt::PreciseTimer);
    QScreen* screen = QGuiApplication::primaryScreen();
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    // One step per screen refresh, rounded to whole milliseconds: 60 Hz gives 17 and 144 Hz gives
    // 7. An interval of 0 would fire without pause, hence the lower bound.
    _ticker->setInterval(std::max(1, int(std::lround(1000.0 / rate))));
    connect(_ticker, &QTimer::timeout, this, &WordGalaxyDialog::step);
    _ticker->start();
    resize(1000, 700);
}

WordGalaxyDialog::~WordGalaxyDialog() = default;

void WordGalaxyDialog::step() {
    _s.tick();
    _canvas->update();
}

bool WordGalaxyDialog::tickerRunning() const {
    return _ticker && _ticker->isActive();
}

int WordGalaxyDialog::tickerInterval() const {
    return _ticker ? _ticker->interval() : 0;
}

void WordGalaxyDialog::_dockWord(const QString& word) {
    Q_UNUSED(word);
    if (!StillShownGuard(this).shown()) return;
    // Nothing gives the galaxy paragraphs to dock yet; the check above is all a dock does.
}

void WordGalaxyDialog::_tryDockAt(const QPointF& position) {
    if (const std::optional<QString> word = _s._tryDockAt(position, _canvas->size())) _dockWord(*word);
}

void WordGalaxyDialog::keyPressEvent(QKeyEvent* event) {
    // A held Escape key counts once; its repeats would otherwise clear the selection and close the
    // page in one go.
    if (event->key() != Qt::Key_Escape || event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (_s.escape()) _canvas->update();
    else _close();
}

void WordGalaxyDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layoutOverlays();
}

void WordGalaxyDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Without the keyboard focus the page would not receive the Escape key.
    setFocus(Qt::OtherFocusReason);
}

void WordGalaxyDialog::_layoutOverlays() {
    // The canvas fills the page, so the bar and the hint have to be raised above it. The hint
    // takes its natural size first, because centring it uses its width.
    _canvas->setGeometry(rect());
    const int barH = _topBar->sizeHint().height();
    _topBar->setGeometry(16, 10, std::max(0, width() - 16 - 10), barH);
    _topBar->raise();
    _hint->adjustSize();
    _hint->move((width() - _hint->width()) / 2, height() - 10 - _hint->height());
    _hint->raise();
}

void WordGalaxyDialog::_setLang(const QString& mode) {
    _s._lang = mode;
    for (QToolButton* chip : _chips) chip->setChecked(chip->property("mode").toString() == mode);
}

void WordGalaxyDialog::_close() {
    // Stops the animation, then leaves the removal of the page to whoever handles closeRequested.
    if (_ticker) _ticker->stop();
    Q_EMIT closeRequested();
}

// Returns null after a short message when there are no words to show. Otherwise the page goes to
// the navigator of the opener, failing that to the current one, then over the opener's window, and
// last into a window of its own.
WordGalaxyDialog* _openScriptureGalaxy(const QJsonObject& content, QWidget* parent) {
    const GalaxyData data = _scriptureGalaxyData(content);
    if (data.wordCounts.isEmpty()) {
        SnackBarHost::showMessage(parent, L10nService::instance().tr(QStringLiteral("sbGalaxyEmpty")));
        return nullptr;
    }
    auto* page = new WordGalaxyDialog(data);
    QObject::connect(page, &WordGalaxyDialog::closeRequested, page, [page] {
        // The navigator is looked up at closing time, because the page is connected before it is
        // known where it will be shown. Outside a navigator it deletes itself.
        if (DeskNavigator* nav = DeskNavigator::of(page)) nav->pop();
        else page->deleteLater();
    });
    DeskNavigator* nav = parent ? DeskNavigator::of(parent) : nullptr;
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (nav) {
        (void)nav->push(page);
    } else if (QWidget* win = parent ? parent->window() : nullptr) {
        // Outside the page stack the galaxy covers its opener's window.
        page->setParent(win);
        page->setGeometry(win->rect());
        page->show();
        page->raise();
    } else {
        page->show();
    }
    page->setFocus();
    return page;
}

} // namespace zelvora
