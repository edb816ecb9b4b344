#include "ui/prayer/prayer_ui.h"

#include "ui/records/reflection/spiritual_reflection_screen.h"

#include <QLabel>
#include <QPushButton>

namespace zelvora {

namespace prayerui {

QLabel* prayerLabel(QWidget* parent, const QString& text, int px, bool bold, const QColor& colour, bool wrap) {
    QLabel* label = SpiritualReflectionScreen::_plainLabel(parent, text, px, bold, colour);
    label->setWordWrap(wrap);
    return label;
}

QPushButton* prayerButton(QWidget* parent, const QString& objectName, const QString& text, bool filled) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    if (filled)
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;padding:6px 14px;}")
                             .arg(kPrayerAccent.name()));
    else
        b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:none;padding:4px 8px;}")
                             .arg(kPrayerAccent.name()));
    return b;
}

} // namespace prayerui

} // namespace zelvora
