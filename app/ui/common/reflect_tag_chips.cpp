#include "ui/common/reflect_tag_chips.h"

#include "services/records/reflection_tag_service.h"
#include "ui/common/flow_layout.h"

#include <QMouseEvent>

namespace zelvora {

QColor reflectTagColour(qint64 argb) {
    return QColor::fromRgba(QRgb(quint32(argb & 0xFFFFFFFF)));
}

QString reflectTagRgba(const QColor& colour, double opacity) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(QString::number(colour.alphaF() * opacity, 'f', 3));
}

ReflectTagChip::ReflectTagChip(const QString& tagId, QWidget* parent) : QLabel(parent), _id(tagId) {
    setObjectName(QStringLiteral("reflectTagChip"));
    setProperty("tagId", tagId);
}

void ReflectTagChip::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT tapped(_id);
    event->accept();
}

QWidget* reflectTagChips(const QString& itemKey, std::function<void(const QString&)> onTapTag, QWidget* parent) {
    ReflectionTagService& store = reflectTags();
    QList<const ReflectTag*> shown;
    for (const QString& id : store.tagsOf(itemKey))
        if (const ReflectTag* tag = store.byId(id)) shown << tag;
    if (shown.isEmpty()) return nullptr;
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("reflectTagChips"));
    auto* flow = new FlowLayout(row, 6, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const ReflectTag* tag : shown) {
        const QColor c = reflectTagColour(tag->c);
        auto* chip = new ReflectTagChip(tag->id, row);
        chip->setTextFormat(Qt::RichText);
        chip->setText(QStringLiteral("<b style=\"color:%1\"># %2</b> <small style=\"color:grey\">%3</small>")
                          .arg(reflectTagRgba(c, 1.0), tag->name.toHtmlEscaped())
                          .arg(store.itemsOf(tag->id).size()));
        chip->setStyleSheet(QStringLiteral("QLabel{background:%1;border:1px solid %2;border-radius:10px;"
                                           "padding:1px 8px;}")
                                .arg(reflectTagRgba(c, 0.12), reflectTagRgba(c, 0.35)));
        if (onTapTag) {
            chip->setCursor(Qt::PointingHandCursor);
            QObject::connect(chip, &ReflectTagChip::tapped, row, [onTapTag](const QString& id) { onTapTag(id); });
        }
        flow->addWidget(chip);
    }
    return row;
}

} // namespace zelvora
