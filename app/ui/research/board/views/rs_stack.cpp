#include "ui/research/board/views/rs_stack.h"

#include <QEvent>
#include <algorithm>

namespace zelvora {

RsStack::RsStack(QWidget* parent) : QWidget(parent) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void RsStack::setMargins(const QMargins& margins) {
    _margins = margins;
    _hfwW = -1;
    updateGeometry();
}

void RsStack::setSpacing(int spacing) {
    _spacing = spacing;
    _hfwW = -1;
    updateGeometry();
}

void RsStack::addWidget(QWidget* widget) {
    widget->setParent(this);
    _entries.push_back({widget, 0});
    _hfwW = -1;
    if (isVisible()) widget->show();
    updateGeometry();
}

void RsStack::addSpacing(int height) {
    _entries.push_back({nullptr, height});
    _hfwW = -1;
    updateGeometry();
}

int RsStack::_widthFor(const QWidget* w, int inner) const {
    int maxW = w->maximumWidth();
    // A widget that must not grow keeps its own width, as a layout item gives it.
    if (!(w->sizePolicy().horizontalPolicy() & QSizePolicy::GrowFlag)) maxW = std::min(maxW, w->sizeHint().width());
    return std::clamp(inner, std::min(w->minimumWidth(), maxW), std::max(maxW, w->minimumWidth()));
}

int RsStack::_heightOf(const QWidget* w, int width) {
    const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    return std::clamp(h, w->minimumHeight(), std::max(w->minimumHeight(), w->maximumHeight()));
}

int RsStack::heightForWidth(int width) const {
    if (width == _hfwW) return _hfwH;
    const int inner = std::max(0, width - _margins.left() - _margins.right());
    int h = _margins.top() + _margins.bottom();
    bool widgetBefore = false;
    for (const Entry& e : _entries) {
        if (!e.widget) {
            h += e.space;
            widgetBefore = false;
            continue;
        }
        if (e.widget->isHidden()) continue;
        if (widgetBefore) h += _spacing;
        h += _heightOf(e.widget, _widthFor(e.widget, inner));
        widgetBefore = true;
    }
    _hfwW = width;
    _hfwH = h;
    return h;
}

QSize RsStack::sizeHint() const {
    int w = 0;
    // A widget without a hint of its own counts at its bounds, as a layout item does.
    for (const Entry& e : _entries)
        if (e.widget && !e.widget->isHidden())
            w = std::max(w, std::clamp(std::max(0, e.widget->sizeHint().width()), e.widget->minimumWidth(),
                                       std::max(e.widget->minimumWidth(), e.widget->maximumWidth())));
    w += _margins.left() + _margins.right();
    return {w, heightForWidth(w)};
}

QSize RsStack::minimumSizeHint() const {
    return {0, heightForWidth(std::max(1, width()))};
}

void RsStack::_place() {
    const int inner = std::max(0, width() - _margins.left() - _margins.right());
    // Height beyond what the stack asks for goes to its last widget that may grow, as a box layout
    // gives a lone widget the whole of its holder.
    int extra = height() - heightForWidth(width());
    const Entry* grows = nullptr;
    for (const Entry& e : _entries)
        if (e.widget && !e.widget->isHidden() && (e.widget->sizePolicy().verticalPolicy() & QSizePolicy::GrowFlag))
            grows = &e;
    int y = _margins.top();
    bool widgetBefore = false;
    for (const Entry& e : _entries) {
        if (!e.widget) {
            y += e.space;
            widgetBefore = false;
            continue;
        }
        if (e.widget->isHidden()) continue;
        if (widgetBefore) y += _spacing;
        const int w = _widthFor(e.widget, inner);
        int h = _heightOf(e.widget, w);
        if (&e == grows && extra > 0) h = std::min(h + extra, std::max(h, e.widget->maximumHeight()));
        e.widget->setGeometry(_margins.left() + (inner - w) / 2, y, w, h);
        y += h;
        widgetBefore = true;
    }
}

void RsStack::resizeEvent(QResizeEvent*) {
    _place();
}

bool RsStack::event(QEvent* e) {
    if (e->type() == QEvent::LayoutRequest) {
        // A widget in the stack asks for another size: the stack measures again and tells its own
        // holder, as a layout would.
        _hfwW = -1;
        updateGeometry();
        _place();
    }
    return QWidget::event(e);
}

} // namespace zelvora
