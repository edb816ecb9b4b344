#pragma once

#include <QEasingCurve>
#include <QScrollBar>
#include <QVariantAnimation>
#include <algorithm>

namespace zelvora {

// The offset that puts an item at `alignment` of the viewport (0 its top at the top, 1 its bottom
// at the bottom), within the scroll range.
inline int chronoAlignedOffset(int itemTop, int itemHeight, int viewportHeight, double alignment, int maxOffset) {
    return std::clamp(int(itemTop - alignment * (viewportHeight - itemHeight)), 0, std::max(0, maxOffset));
}

// Scrolls `bar` to `target` over `ms` with an ease-out curve; the animation ends itself.
inline QVariantAnimation* chronoAnimateScroll(QScrollBar* bar, int target, int ms) {
    auto* anim = new QVariantAnimation(bar);
    anim->setObjectName(QStringLiteral("chronoScrollAnimation"));
    anim->setDuration(ms);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(target);
    QObject::connect(anim, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    return anim;
}

} // namespace zelvora
