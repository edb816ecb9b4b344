/*
 * Lays out a back button, a title that takes the spare width, and the actions, which are appended
 * after it and so sit at the right. The bar starts white on black; setLight() recolours the title,
 * the back icon and the background that paintEvent() fills in.
 */
#include "ui/pilgrimage/pil_dark_bar.h"

#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/pilgrimage/pilgrimage_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace zelvora {

PilDarkBar::PilDarkBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pilDarkBar"));
    setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 6px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    auto* back = new QToolButton(this);
    back->setObjectName(QStringLiteral("viewerBack"));
    back->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("arrow_back"), Qt::white, 22));
    connect(back, &QToolButton::clicked, this, [this] {
        // A bar outside a navigator has nowhere to go back to, so the press does nothing.
        if (DeskNavigator* nav = DeskNavigator::of(this)) (void)nav->maybePop();
    });
    row->addWidget(back);
    _title = pilLabel(QString(), this, 1.05, true, Qt::white);
    _title->setObjectName(QStringLiteral("viewerTitle"));
    // Ignored keeps a long title from forcing the bar wider than its window.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_title, 1);
}

void PilDarkBar::setLight() {
    const QColor slate(0x26, 0x3A, 0x44);
    _background = QColor(0xFB, 0xF8, 0xF1);
    update();
    // An icon is painted in a fixed colour, so it is made again in slate; the lookup relies on the
    // name set in the constructor.
    if (auto* back = findChild<QToolButton*>(QStringLiteral("viewerBack")))
        back->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("arrow_back"), slate, 22));
    QPalette pal = _title->palette();
    pal.setColor(QPalette::WindowText, slate);
    _title->setPalette(pal);
}

void PilDarkBar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), _background);
}

void PilDarkBar::setTitle(const QString& title) {
    _title->setText(title);
}

QString PilDarkBar::title() const {
    return _title->text();
}

QWidget* PilDarkBar::addAction(const QString& name, const QString& icon, const QString& tip) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setIcon(IconPainter::icon(IconFamily::glyph, icon, Qt::white, 22));
    // The cast holds because the constructor installs a QHBoxLayout.
    static_cast<QHBoxLayout*>(layout())->addWidget(b);
    return b;
}

} // namespace zelvora
