/*
 * Supplies the replay's floating panels with text labels, icon buttons, a cached background,
 * delayed tooltips and a frame that holds exchangeable content under a resize grip. Since the
 * panels repaint on every tick, text layouts, size hints and the background are kept and made
 * again only when what they depend on changes. Work that could delete the widget it was started
 * from is put off to a later turn through _bbLater(). The frame is used in two steps: setContent()
 * takes the box, then fit() measures and places it.
 */
#include "ui/research/replay/replay_float_panel.h"

#include "services/research/board/research_cards.h"
#include "ui/research/replay/replay_drag_handle.h"

#include <QCursor>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStaticText>
#include <QToolButton>
#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {
// One line of text, laid out once per text and width and then only drawn: the panels repaint on
// every tick of the replay. Elided with "…" when asked and it does not fit.
class BbStaticLabel : public QLabel {
  public:
    explicit BbStaticLabel(bool elide) : _elide(elide) {}
    // A label measures its text three times for its hints, and the panels' labels change their
    // text on every tick. One line of plain text has one size at any width: measured once.
    QSize sizeHint() const override { return oneLine() ? lineHint() : QLabel::sizeHint(); }
    QSize minimumSizeHint() const override {
        const QSize s = oneLine() ? lineHint() : QLabel::minimumSizeHint();
        // An eliding label may be squeezed to no width at all, but it keeps its line height so
        // that the row does not collapse.
        return _elide ? QSize(0, s.height()) : s;
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // Text, width and font decide the layout. The colour is not compared, because the pen
        // takes it from the palette at each paint.
        if (text() != _for || width() != _forW || font() != _forFont) {
            _for = text();
            _forW = width();
            _forFont = font();
            const QString shown = _elide ? fontMetrics().elidedText(_for, Qt::ElideRight, width()) : _for;
            _st.setText(shown);
            _st.setTextFormat(Qt::PlainText);
            _st.prepare(QTransform(), font());
        }
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const double y = (height() - _st.size().height()) / 2;
        p.drawStaticText(QPointF(0, y), _st);
    }

  private:
    // Sized as the label would size itself: some text, no margins, indent, frame, mnemonic, tabs or
    // wrapping (an empty label still asks for a little room).
    bool oneLine() const {
        return !wordWrap() && textFormat() == Qt::PlainText && margin() == 0 && indent() < 0 && frameWidth() == 0 &&
               contentsMargins().isNull() && !buddy() && !text().isEmpty() &&
               !text().contains(u'\t');
    }
    QSize lineHint() const {
        // Polishing can change the font, so it must come before the font is compared and measured.
        ensurePolished();
        const QString t = text();
        // The minimum size is part of the key because the hint is widened to it; without it a
        // later setMinimumSize() would get the old hint.
        if (t != _hintFor || font() != _hintFont || minimumSize() != _hintMin) {
            _hintFor = t;
            _hintFont = font();
            _hintMin = minimumSize();
            const int flags = int(alignment() & ~(Qt::AlignVCenter | Qt::AlignHCenter));
            _hint = fontMetrics().boundingRect(0, 0, 2000, 2000, flags, t).size().expandedTo(_hintMin);
        }
        return _hint;
    }

    mutable QString _hintFor;
    mutable QFont _hintFont;
    mutable QSize _hintMin{-1, -1};
    mutable QSize _hint;
    bool _elide;
    QString _for;
    int _forW = -1;
    QFont _forFont;
    QStaticText _st;
};
} // namespace

// Scales and rounds to whole pixels, not below 0: 28 at k = 1.25 gives 35.
int _bbPx(double v, double k) { return std::max(0, int(std::lround(v * k))); }

QFont _bbFont(double px, int weight) {
    QFont f;
    // QFont refuses a pixel size of 0 or less, so very small scales end at 1.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    return f;
}

QLabel* _bbLabel(QRgb c, double px, int weight, bool elide, bool wrap) {
    // Wrapping needs QLabel's own painting, since the static label draws a single line; a wrapping
    // label therefore does not elide.
    QLabel* l = wrap ? new QLabel : new BbStaticLabel(elide);
    l->setWordWrap(wrap);
    l->setFont(_bbFont(px, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(c));
    l->setPalette(pal);
    l->setTextFormat(Qt::PlainText);
    // With the Ignored policy the layout sets the width without asking for the text's, which is
    // what leaves something to elide.
    if (elide) l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

QToolButton* _bbIconBtn(const QString& glyph, const QString& tip, double px, double k) {
    auto* b = new QToolButton;
    b->setText(glyph);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    const int side = std::max(1, _bbPx(28, k));
    b->setFixedSize(side, side);
    b->setStyleSheet(QStringLiteral("QToolButton { color: #6E7685; font-size: %1px; border: none; background: transparent;"
                                    " border-radius: %2px; padding: 0; }"
                                    " QToolButton:hover { background: rgba(255,255,255,20); }")
                         .arg(std::max(1, _bbPx(px, k)))
                         .arg(side / 2));
    return b;
}

void _bbLater(QObject* owner, std::function<void()> f) {
    // The queued call is dropped with its receiver; the pointer is tested once more before f,
    // which may be empty.
    QPointer<QObject> alive(owner);
    QMetaObject::invokeMethod(
        owner,
        [alive, f = std::move(f)] {
            if (alive && f) f();
        },
        Qt::QueuedConnection);
}

void _bbReadOnce(bool loaded, QCoro::Task<bool> (*read)(), QObject* owner, std::function<bool()> stillUp,
                 std::function<void()> again) {
    // A layout that was already read starts nothing, so callers may come here on each placement.
    if (loaded) return;
    QPointer<QObject> alive(owner);
    QCoro::connect(read(), owner, [alive, owner, stillUp = std::move(stillUp), again = std::move(again)](bool got) {
        // The owner is tested before `stillUp`, which may read its members. A read that yields
        // false leaves the panel as it stands. `stillUp` is asked when the read ends, not again on
        // the later turn.
        if (got && alive && stillUp()) _bbLater(owner, again);
    });
}

void _bbPaintSurface(QWidget* w, double radius) {
    // Drawn once per size: the panels repaint on every tick of the replay, and stroking a large
    // rounded outline each time costs more than the rest of the frame.
    const QSize size = w->size();
    const qreal dpr = w->devicePixelRatioF();
    // A radius above half the height is cut to it: a 40 px high panel asked for 24 gets 20.
    const double r = std::min(radius, size.height() / 2.0);
    // Whatever changes the picture must be in the key. The two colours are fixed below; if they
    // become parameters, they belong here too.
    const QString key = QStringLiteral("bbSurface|%1x%2|%3|%4").arg(size.width()).arg(size.height()).arg(r).arg(dpr);
    QPixmap pm;
    if (!QPixmapCache::find(key, &pm)) {
        pm = QPixmap(size * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(0x17FFFFFF), 1));
        p.setBrush(QColor::fromRgba(0xC70E1220));
        // The half pixel inset puts the 1 px stroke on pixel centres and keeps it inside the
        // pixmap.
        p.drawRoundedRect(QRectF(QPointF(), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        // Painting has to end before the pixmap is handed to the cache.
        p.end();
        QPixmapCache::insert(key, pm);
    }
    QPainter p(w);
    p.drawPixmap(0, 0, pm);
}

// The target is also the parent, so the tip and its timer go when the widget goes and _target
// needs no guard. The text is stored as a property as well, which is where of() finds it.
_BbTip::_BbTip(QWidget* target, const QString& text, int ms) : QObject(target), _target(target), _text(text) {
    setObjectName(QStringLiteral("bbTip"));
    _timer.setSingleShot(true);
    _timer.setInterval(ms);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // The pointer may have left or the widget been hidden during the wait, so both are asked
        // again.
        if (_target->isVisible() && _target->underMouse())
            QToolTip::showText(QCursor::pos(), _text, _target);
    });
    target->setProperty("bbTip", text);
    target->installEventFilter(this);
}

QString _BbTip::of(const QWidget* w) { return w ? w->property("bbTip").toString() : QString(); }

bool _BbTip::eventFilter(QObject*, QEvent* e) {
    switch (e->type()) {
    case QEvent::Enter:
        _timer.start();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        _timer.stop();
        // A tooltip with another text belongs to some other widget and is left alone.
        if (QToolTip::isVisible() && QToolTip::text() == _text) QToolTip::hideText();
        break;
    case QEvent::ToolTip:
        // The style's own delay is not ours: the timer shows the tip.
        return true;
    default:
        break;
    }
    // The other events are only watched and go on to the widget.
    return false;
}

_BbTip* _bbTip(QWidget* target, const QString& text, int ms) { return target ? new _BbTip(target, text, ms) : nullptr; }

_BbPan* _bbResizeGrip(std::function<void(QPointF)> move, std::function<void()> release,
                      std::function<void()> doubleTap, QWidget* parent) {
    auto* grip = new _BbPan(std::move(move), std::move(release), std::move(doubleTap), Qt::SizeFDiagCursor,
                            new _BbGripBox, parent);
    grip->setObjectName(QStringLiteral("bbResizeGrip"));
    grip->setFixedSize(28, 28);
    _bbTip(grip,
           rsKE(QStringLiteral("끌어서 크기 조절(좌우 = 너비 · 위아래 = 크기) · 두 번 누르면 처음 크기"),
                QStringLiteral("Drag to resize (left/right = width · up/down = scale) · double-tap to reset")),
           900);
    return grip;
}

_BbScaled::_BbScaled(std::function<void(QPointF)> move, std::function<void()> release, std::function<void()> doubleTap,
                     QWidget* parent)
    : QWidget(parent) {
    _grip = _bbResizeGrip(std::move(move), std::move(release), std::move(doubleTap), this);
}

void _BbScaled::setContent(QWidget* content) {
    // Passing the present content again must return here, or it would be hidden and deleted below.
    if (_content == content) return;
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _content = content;
    if (content) {
        // setParent() hides a widget, hence the show(), and puts it above its new siblings, hence
        // the raise() of the grip further down.
        content->setParent(this);
        content->show();
    }
    _grip->raise();
}

void _BbScaled::fit(double w, double maxH, bool grip) {
    const int iw = std::max(1, int(std::lround(w)));
    int h = 40;
    if (_content) {
        // Style and layout are brought up to date first; otherwise the height would be measured
        // from old hints.
        _content->ensurePolished();
        QLayout* lay = _content->layout();
        if (lay) lay->activate();
        const int want = _content->hasHeightForWidth() ? _content->heightForWidth(iw) : _content->sizeHint().height();
        h = std::max(1, want);
        // Rounded down so that the limit holds: a wish of 150 with maxH 120.7 gives 120.
        if (maxH > 0) h = std::min(h, int(std::floor(maxH)));
        _content->setGeometry(0, 0, iw, h);
    }
    resize(iw, h);
    _grip->setVisible(grip);
    // In a frame smaller than the grip it starts at 0 and is not pushed out at the left or top.
    _grip->move(std::max(0, iw - _grip->width()), std::max(0, h - _grip->height()));
    _grip->raise();
}

} // namespace zelvora
