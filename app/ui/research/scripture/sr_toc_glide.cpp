/*
 * Scrolls a contents list so that a given entry sits mid-view by driving the vertical scroll bar's
 * value. The chapter form finds the row and hands it on with the glide left on.
 */
#include "ui/research/scripture/sr_toc_glide.h"

#include <QListWidget>
#include <QPropertyAnimation>
#include <QScrollBar>

namespace zelvora {

void srTocGlideTo(QListWidget* list, int row, bool glide) {
    if (!list || row < 0 || row >= list->count()) return;
    QScrollBar* bar = list->verticalScrollBar();
    const QRect r = list->visualItemRect(list->item(row));
    // With the bar at 100, a row centred at y 250 and a viewport 300 high, the target is 100 + 250
    // - 150 = 200, then held within the bar's range.
    const int target = std::clamp(bar->value() + r.center().y() - list->viewport()->height() / 2, bar->minimum(), bar->maximum());
    // A glide still running is replaced, not raced.
    auto* running = bar->findChild<QPropertyAnimation*>(QStringLiteral("srTocGlide"));
    if (running) running->stop();
    if (!glide || target == bar->value()) {
        bar->setValue(target);
        return;
    }
    auto* anim = running ? running : new QPropertyAnimation(bar, "value", bar);
    anim->setObjectName(QStringLiteral("srTocGlide"));
    anim->setDuration(120);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(target);
    anim->start();
}

void srTocGlideToChapter(QListWidget* list, const QString& ch) {
    if (!list) return;
    for (int i = 0; i < list->count(); ++i) {
        const QVariant v = list->item(i)->data(Qt::UserRole);
        // An entry with null chapter data is passed over, so an empty code can't match it.
        if (!v.isNull() && v.toString() == ch) {
            srTocGlideTo(list, i);
            return;
        }
    }
}

} // namespace zelvora
