/*
 * Supplies the painted card, the tinted label and the two button looks that the prayer widgets are
 * built from. Colours go in through painting and palettes, with no style sheet.
 */
#include "ui/prayer/prayer_ui.h"

#include "ui/common/painted_rows_view.h"
#include "ui/common/plain_label.h"
#include "ui/common/text/measured_label.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace zelvora {

PrayerCard::PrayerCard(const QString& objectName, QWidget* parent) : QFrame(parent) { setObjectName(objectName); }

void PrayerCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCard(p, QRectF(rect()), 12, Qt::white, QColor(0xE4, 0xE0, 0xEC), 1);
}

namespace prayerui {

// The colour, size and weight are applied while the label is still empty; the text and its
// wrapping follow.
QLabel* prayerLabel(QWidget* parent, const QString& text, int px, bool bold, const QColor& colour, bool wrap) {
    QLabel* label = plainTintedLabel(new MeasuredLabel(parent), QString(), px, colour, bold);
    label->setText(text);
    label->setWordWrap(wrap);
    return label;
}

QPushButton* prayerButton(QWidget* parent, const QString& objectName, const QString& text, bool filled) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    // A filled button has white text on the accent colour and fills its own background. The other
    // kind is flat with accent text, so its white button colour is not painted while it rests.
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, filled ? QColor(Qt::white) : kPrayerAccent);
    pal.setColor(QPalette::Button, filled ? kPrayerAccent : QColor(Qt::white));
    b->setPalette(pal);
    b->setFlat(!filled);
    b->setAutoFillBackground(filled);
    return b;
}

} // namespace prayerui

} // namespace zelvora
