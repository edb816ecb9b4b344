/*
 * Draws a simple landing face: a header with the product name and a button, a thin line below it,
 * and the name again in large letters. The header parts are child widgets, while the background
 * and the large name are painted by the face itself beneath them. The button does nothing but call
 * the function given at construction.
 */
#include "ui/mobile/life_face.h"

#include "services/l10n_service.h"
#include "ui/mobile/mobile_home_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {
const QColor kBackground(0xDC, 0xE9, 0xEC);
const QColor kHeader(0xE8, 0xF1, 0xF3);
const QColor kBrand(0x1D, 0x60, 0x73);
} // namespace

LifeFace::LifeFace(std::function<void()> onScripture, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("lifeFace"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("lifeHeader"));
    // A plain child widget paints no background of its own, so the palette colour set below shows
    // only with this switched on.
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, kHeader);
    header->setPalette(hp);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 16, 10);
    _title = new QLabel(QString::fromLatin1(kProductTitle), header);
    _title->setObjectName(QStringLiteral("lifeTitle"));
    QFont tf = _title->font();
    tf.setPixelSize(19);
    tf.setWeight(QFont::Black);
    _title->setFont(tf);
    _title->setStyleSheet(QStringLiteral("color: #12333E; background: transparent;"));
    row->addWidget(_title, 1);
    _scripture = new QPushButton(header);
    _scripture->setObjectName(QStringLiteral("life-scripture"));
    _scripture->setCursor(Qt::PointingHandCursor);
    _scripture->setStyleSheet(QStringLiteral("QPushButton { color: #1D6073; background: white; border: 1px solid "
                                             "#1D6073; border-radius: 14px; padding: 5px 14px; font-weight: 600; }"
                                             "QPushButton:hover { background: #EEF5F7; }"));
    connect(_scripture, &QPushButton::clicked, this, [onScripture] {
        // An empty function is allowed; calling it unchecked would throw std::bad_function_call.
        if (onScripture) onScripture();
    });
    row->addWidget(_scripture);
    layout->addWidget(header);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #C5D8DD;"));
    layout->addWidget(divider);
    layout->addStretch(1);
    retranslate();
}

// Gives the button its only text, so the constructor ends with it; call it again after a language
// change. The title is a constant and needs no renewal.
void LifeFace::retranslate() {
    _scripture->setText(L10nService::instance().tr(QStringLiteral("wqmScripture")));
}

void LifeFace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    // The product's name once more in the middle, in the brand colour, while the landing page is away.
    QFont f = font();
    f.setPixelSize(34);
    f.setWeight(QFont::Black);
    p.setFont(f);
    p.setPen(kBrand);
    // Cutting 60 pixels off the top moves the centre down by 30, which makes up for the header.
    p.drawText(rect().adjusted(0, 60, 0, 0), Qt::AlignCenter, QString::fromLatin1(kProductTitle));
}

} // namespace zelvora
