/*
 * Turns pointer presses on a mind map node into calls on its host, and implements the widget shown
 * in a node's place while it is hovered. A press runs through begin, move and end, which settle
 * whether it was a drag or a tap; the widget's mouse handlers only feed it screen positions. The
 * widget reads its event and look from the state the host points to, so both must be set before it
 * is built. Host callbacks are optional and tested before each call, but the state pointer is not.
 */
#include "ui/research/mind_map/mm_node.h"

#include "services/research/board/research_cards.h"
#include "services/research/board/research_periods.h"
#include "ui/research/board/cards/rs_marks.h"
#include "ui/research/mind_map/mind_map_model.h"
#include "ui/research/mind_map/mm_node_look.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

namespace zelvora {

// The key "y" gets no press call, yet the press is still recorded so that end() can tap it. Its
// release is reported too, so the host can see a release with no press before it.
void MmNodePress::begin(const MmNodeHost& host, const QString& key, QPointF global) {
    _press = global;
    _last = global;
    _moved = false;
    if (key != QLatin1String("y") && host.press) host.press(key);
}

bool MmNodePress::move(const MmNodeHost& host, const QString& key, QPointF global) {
    if (!_press || key == QLatin1String("y")) return false;
    const QPointF d = global - _last;
    // The test measures from the press point, and `_last` stays there until it passes, so the
    // first drag carries the whole distance. Pressed at (100,100), a move to (102,101) adds up to
    // 3 and is held back; one to (103,102) adds up to 5 and drags by (3,2). Once `_moved` is set,
    // coming back near the start still drags.
    if (!_moved && (global - *_press).manhattanLength() < 4) return false;
    _moved = true;
    _last = global;
    if (host.drag) host.drag(key, d);
    return true;
}

bool MmNodePress::end(const MmNodeHost& host, const QString& key) {
    if (!_press) return false;
    // Cleared before the callbacks, so active() is already false while they run. `_moved` keeps
    // its value until the next begin(), which the tap test below relies on.
    _press.reset();
    if (host.release) host.release();
    if (!_moved && host.tap) host.tap(key);
    return true;
}

_MmNode::_MmNode(std::shared_ptr<const MmNodeHost> host, QString key) : _host(std::move(host)), _key(std::move(key)) {
    setObjectName(QStringLiteral("mmNode"));
    setProperty("key", _key);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::OpenHandCursor);
    setMouseTracking(true);
    const bool hub = _key == QLatin1String("y");
    const QSizeF s = hub ? QSizeF(140, 140) : _RsMindMapState::_sizeOf(_key);
    setFixedSize(s.toSize());
    const _RsMindMapState& state = *_host->state;
    if (_key.startsWith(QLatin1String("e:"))) {
        const auto& ev = state._evNodes.value(_key);
        if (ev.event) {
            const int g = rsGradeOf(*ev.event);
            if (g > 0) {
                QWidget* badge = rsGradeBadge(g, this);
                const QFontMetrics fm(mmUiFont(10.5, 900));
                // The badge follows the date text: a 9 pixel inset, the text's width in this font,
                // then a 4 pixel gap. A date 40 pixels wide puts it at x = 53.
                badge->move(9 + fm.horizontalAdvance(rsLabel(ev.event->year, ev.event->mon, ev.event->day)) + 4, 6);
            }
        }
    }
    // For the hub `_bar` stays null, which makes setHovered() return at once.
    if (hub) return;
    _bar = new QFrame(this);
    _bar->setObjectName(QStringLiteral("mmHoverBar"));
    _bar->setStyleSheet(QStringLiteral("#mmHoverBar{background:white;border-radius:8px;border:1px solid #DDD;}"
                                       "QToolButton{color:#00897B;font-size:12pt;padding:2px;}"));
    auto* row = new QHBoxLayout(_bar);
    row->setContentsMargins(3, 1, 3, 1);
    row->setSpacing(0);
    auto* copy = new QToolButton;
    copy->setObjectName(QStringLiteral("mmCopy"));
    copy->setText(QStringLiteral("⧉"));
    copy->setAutoRaise(true);
    copy->setToolTip(rsKE(QStringLiteral("이 노드와 가지를 이미지로 (나의 리서치 마인드맵 상자)"),
                          QStringLiteral("Copy this node and its branches as an image")));
    auto* send = new QToolButton;
    send->setObjectName(QStringLiteral("mmSend"));
    send->setText(QStringLiteral("↪"));
    send->setAutoRaise(true);
    send->setToolTip(rsKE(QStringLiteral("이미지로 만들어 나의 리서치로 보내기"), QStringLiteral("Send as an image to My Research")));
    row->addWidget(copy);
    row->addWidget(send);
    connect(copy, &QToolButton::clicked, this, [this] {
        if (_host->capture) _host->capture(_key, false);
    });
    connect(send, &QToolButton::clicked, this, [this] {
        if (_host->capture) _host->capture(_key, true);
    });
    // Sized while still hidden, because setHovered() places the bar by its width before showing
    // it.
    _bar->adjustSize();
    _bar->hide();
}

// Entering fetches an event's board card and grows the widget to fit it; leaving drops the card
// and restores the node's size. The card is made anew for each hover.
void _MmNode::setHovered(bool on) {
    if (!_bar) return;
    const bool event = _key.startsWith(QLatin1String("e:"));
    if (event) {
        const _RsMindMapState& state = *_host->state;
        const auto& ev = state._evNodes.value(_key);
        if (on && !_card && ev.event && state.p.cardOf) {
            _card = state.p.cardOf(ev.event);
            if (_card) {
                _card->setParent(this);
                _card->setFixedWidth(290);
                _card->adjustSize();
                // The card is 290 wide and at least 76 high: a hint of 60 gives 76, one of 120
                // stays 120. The widget takes the same size, so the card fills it.
                const int h = std::max(_card->sizeHint().height(), 76);
                setFixedSize(290, h);
                _card->setGeometry(0, 0, 290, h);
                _card->show();
            }
        } else if (!on && _card) {
            _card->deleteLater();
            _card = nullptr;
            setFixedSize(_RsMindMapState::_sizeOf(_key).toSize());
        }
    }
    // Placed after any resize above, since it hangs from the right edge: at a width of 290, a bar
    // 60 wide lands at x = 222. The raise keeps it above a board card, which was added later and
    // would cover it.
    _bar->move(width() - 8 - _bar->width(), 5);
    _bar->setVisible(on);
    _bar->raise();
    update();
}

void _MmNode::paintEvent(QPaintEvent*) {
    // An event showing its board card draws nothing of its own.
    if (_card && _key != QLatin1String("y")) return;
    QPainter p(this);
    mmPaintNode(p, mmNodeLook(*_host->state, _key, palette()), false);
}

void _MmNode::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    setCursor(Qt::ClosedHandCursor);
    // Screen coordinates, because the node itself may move under the pointer during a drag and
    // would shift local ones.
    _press.begin(*_host, _key, e->globalPosition());
    e->accept();
}

void _MmNode::mouseMoveEvent(QMouseEvent* e) {
    // Mouse tracking delivers moves with no button down as well; without a press, move() answers
    // false.
    if (_press.move(*_host, _key, e->globalPosition())) e->accept();
}

void _MmNode::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !_press.active()) return QWidget::mouseReleaseEvent(e);
    setCursor(Qt::OpenHandCursor);
    _press.end(*_host, _key);
    e->accept();
}

} // namespace zelvora
