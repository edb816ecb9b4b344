/*
 * Lays out and paints the life map's card and reports the height that its texts and button need.
 * setContent takes new texts and buttons and drops both caches, the drawn pixmap and the
 * remembered height; the next heightFor measures again and the next paint draws again. Measuring
 * and painting share _textHeight, _titleInset and _elidedDesc, so a change to a gap, font or inset
 * in _heightOf has to be made in paintEvent too. The card doesn't resize itself: the caller asks
 * heightFor for a width and sets the geometry.
 */
#include "ui/records/journeys/life_map_card.h"

#include "ui/icons/icon_painter.h"
#include "ui/records/journeys/life_map_layers.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

namespace zelvora {

LifeMapCard::LifeMapCard(QWidget* parent) : QWidget(parent) {
    _titleFont = font();
    _titleFont.setPixelSize(14);
    _titleFont.setBold(true);
    _lineFont = font();
    _lineFont.setPixelSize(13);
    _descFont = font();
    _descFont.setPixelSize(12);
}

void LifeMapCard::setContent(const Content& content, QWidget* button, QWidget* close) {
    // The same card again keeps its drawn look.
    if (content.title == _c.title && content.line == _c.line && content.desc == _c.desc && content.icon == _c.icon &&
        content.iconColour == _c.iconColour && button == _button && close == _closeButton && !_look.isNull()) {
        // The close button may have been hidden since the last call, so it is shown even when
        // nothing else changed. The action button's visibility is left as the caller set it.
        if (_closeButton) _closeButton->show();
        return;
    }
    _c = content;
    _heightMemo.reset();
    if (_button && _button != button) _button->hide();
    if (_closeButton && _closeButton != close) _closeButton->hide();
    _button = button;
    _closeButton = close;
    if (_closeButton) _closeButton->show();
    _look = QPixmap();
    _placeButtons();
    update();
}

int LifeMapCard::heightFor(int w) const {
    const bool withButton = _button && !_button->isHidden();
    // The button's visibility is part of the key because a hidden button takes no height and can
    // be toggled without a setContent.
    if (_heightMemo && _heightMemo->width == w && _heightMemo->withButton == withButton) return _heightMemo->height;
    _heightMemo = HeightMemo{w, withButton, _heightOf(w)};
    return _heightMemo->height;
}

int LifeMapCard::_heightOf(int w) const {
    const int inner = _inner(w);
    int h = 10 + _textHeight(_titleFont, _c.title, inner - _titleInset()) + kGap + _textHeight(_lineFont, _c.line, inner) + 10;
    if (!_c.desc.isEmpty()) h += kGap + _descHeight(inner);
    if (_button && !_button->isHidden()) h += kGap + _button->sizeHint().height();
    return h;
}

void LifeMapCard::paintEvent(QPaintEvent*) {
    const qreal dpr = devicePixelRatioF();
    // The pixmap is kept in device pixels: a 200 x 100 card at a ratio of 1.5 needs 300 x 150, so
    // a resize or a move to another screen scale redraws it.
    if (_look.isNull() || _look.size() != size() * dpr) {
        _look = QPixmap(size() * dpr);
        _look.setDevicePixelRatio(dpr);
        _look.fill(Qt::transparent);
        QPainter p(&_look);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(0xD5, 0xE2, 0xE6), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const int inner = _inner(width());
        int x = kPad;
        if (!_c.icon.isEmpty()) {
            IconPainter::paint(p, IconFamily::line, lifeMapDrawable(_c.icon), _c.iconColour, QRectF(kPad, 10, 18, 18), 2.0);
            x += 24;
        }
        p.setPen(kLifeMapInk);
        p.setFont(_titleFont);
        const int titleH = _textHeight(_titleFont, _c.title, inner - _titleInset());
        p.drawText(QRect(x, 10, inner - _titleInset(), titleH), Qt::TextWordWrap, _c.title);
        p.setFont(_lineFont);
        const int lineTop = 10 + titleH + kGap;
        const int lineH = _textHeight(_lineFont, _c.line, inner);
        p.drawText(QRect(kPad, lineTop, inner, lineH), Qt::TextWordWrap, _c.line);
        if (!_c.desc.isEmpty()) {
            p.setFont(_descFont);
            p.setPen(QColor(0x3D, 0x55, 0x5E));
            p.drawText(QRect(kPad, lineTop + lineH + kGap, inner, _descHeight(inner)), Qt::TextWordWrap, _elidedDesc(inner));
        }
    }
    QPainter(this).drawPixmap(0, 0, _look);
}

int LifeMapCard::_descHeight(int inner) const {
    return _textHeight(_descFont, _elidedDesc(inner), inner);
}

QString LifeMapCard::_elidedDesc(int inner) const {
    const QFontMetrics fm(_descFont);
    QStringList lines;
    QString rest = _c.desc.simplified();
    while (!rest.isEmpty() && lines.size() < kDescLines) {
        int n = rest.size();
        // Steps back a word at a time, or a character at a time when no space is left. Stopping at
        // one character means each round uses up some text, so the loop ends even in a very narrow
        // card.
        while (n > 1 && fm.horizontalAdvance(rest.left(n)) > inner) {
            const int space = rest.lastIndexOf(QLatin1Char(' '), n - 1);
            n = space > 0 ? space : n - 1;
        }
        if (lines.size() == kDescLines - 1 && n < rest.size()) {
            // The whole remainder goes to the elision, not just the part that fits, so the
            // ellipsis appears exactly when text is left over.
            lines << fm.elidedText(rest, Qt::ElideRight, inner);
            rest.clear();
            break;
        }
        lines << rest.left(n);
        rest = rest.mid(n).trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

void LifeMapCard::_placeButtons() {
    if (_button) {
        const QSize hint = _button->sizeHint();
        _button->setGeometry(width() - kPad - hint.width(), height() - 10 - hint.height(), hint.width(), hint.height());
    }
    if (_closeButton) _closeButton->setGeometry(width() - 8 - 26, 6, 26, 26);
}

int LifeMapCard::_textHeight(const QFont& font, const QString& text, int width) {
    // The box is far taller than a card's text, so only the width shapes the wrapping.
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 10000), Qt::TextWordWrap, text).height();
}

} // namespace zelvora
