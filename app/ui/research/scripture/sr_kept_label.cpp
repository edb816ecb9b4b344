#include "ui/research/scripture/sr_kept_label.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace zelvora {

namespace {

// Rich text without links: a link's look follows the pointer, which a picture would not.
bool keepable(const QLabel* label) {
    if (label->openExternalLinks() || (label->textInteractionFlags() & Qt::LinksAccessibleByMouse)) return false;
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    return rich && !text.contains(QLatin1String("<a "), Qt::CaseInsensitive);
}

// The nearest widget at or above `from` that paints all of itself, and where `r` (in `from`'s
// coordinates) lies in it; none when `r` runs out of one of the widgets on the way, where a
// picture would keep what that widget cuts off.
std::pair<QWidget*, QRect> groundOf(QWidget* from, QRect r) {
    for (QWidget* w = from; w; w = w->parentWidget()) {
        if (!w->rect().contains(r)) return {nullptr, {}};
        if (w->testAttribute(Qt::WA_OpaquePaintEvent) || w->autoFillBackground()) return {w, r};
        if (w->isWindow()) break;
        r.translate(w->pos());
    }
    return {nullptr, {}};
}

} // namespace

SrKeptLabel::SrKeptLabel(QLabel* label) : QObject(label), _label(label) {
    setObjectName(QStringLiteral("srKeptLabel"));
    label->installEventFilter(this);
}

void SrKeptLabel::keepUnder(QWidget* root, bool now) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (of(label) || !keepable(label)) continue;
        auto* kept = new SrKeptLabel(label);
        // A label laid out already has the size it will show at; another waits for its own.
        if (now && label->testAttribute(Qt::WA_Resized)) kept->refresh();
    }
}

SrKeptLabel* SrKeptLabel::of(const QLabel* label) {
    return label ? label->findChild<SrKeptLabel*>(QStringLiteral("srKeptLabel"), Qt::FindDirectChildrenOnly) : nullptr;
}

SrKeptLabel::Look SrKeptLabel::_lookNow() const {
    const auto [ground, at] = groundOf(_label->parentWidget(), _label->geometry());
    return Look{_label->text(), _label->size(),      _label->devicePixelRatioF(), _label->palette().cacheKey(),
                _label->font(), _label->isEnabled(), ground,                      at.topLeft()};
}

bool SrKeptLabel::_plainNow() const {
    // A selection, and the focus that keeps it, are drawn by the label itself.
    return _label->hasSelectedText() || _label->hasFocus();
}

void SrKeptLabel::refresh() {
    _shot = QPixmap();
    if (_plainNow() || !keepable(_label) || _label->width() < 1 || _label->height() < 1) return;
    const Look look = _lookNow();
    if (!look.ground) return;
    // The label is drawn on what lies under it, as on the screen: text drawn on a clear picture and
    // laid over its ground later blends its edges otherwise.
    const qreal dpr = _label->devicePixelRatioF();
    QPixmap shot((QSizeF(_label->size()) * dpr).toSize());
    shot.setDevicePixelRatio(dpr);
    _rendering = true;
    look.ground->render(&shot, QPoint(), QRegion(QRect(look.at, _label->size())),
                        QWidget::DrawWindowBackground | QWidget::DrawChildren);
    _rendering = false;
    _shot = shot;
    _look = look;
}

void SrKeptLabel::_refreshLater() {
    // A timer's turn, not a posted call: the frame that found the picture stale sends its posted
    // events before it paints, and would draw the label twice.
    if (!_later) {
        _later = new QTimer(this);
        _later->setSingleShot(true);
        _later->setInterval(0);
        connect(_later, &QTimer::timeout, this, [this] {
            if (_label->isVisible()) refresh();
        });
    }
    if (!_later->isActive()) _later->start();
}

bool SrKeptLabel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _label || event->type() != QEvent::Paint || _rendering) return QObject::eventFilter(watched, event);
    if (!_shot.isNull() && !_plainNow() && _look == _lookNow()) {
        QPainter p(_label);
        p.drawPixmap(0, 0, _shot);
        _fromPicture = true;
        return true;
    }
    _fromPicture = false;
    if (!_plainNow()) _refreshLater();
    return QObject::eventFilter(watched, event);
}

} // namespace zelvora
