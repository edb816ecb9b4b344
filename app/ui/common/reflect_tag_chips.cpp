/*
 * Shows an item's topics as a row of chips that can be tapped, and reuses that row for other
 * items. refillReflectTagChips reads the item's topic ids from the tag service, matches them to
 * the chips already standing, makes or deletes only the difference, and lets showTag write text,
 * colours and cursor. A tap goes from mouseReleaseEvent through the tapped signal to the row's
 * onTap, so the chip's id and the row's action can both change without a new connection. Callers
 * must go on with the returned pointer, because the row passed in may be deleted.
 */
#include "ui/common/reflect_tag_chips.h"

#include "services/records/reflection_tag_service.h"
#include "ui/common/flow_layout.h"

#include <QMouseEvent>
#include <QPainter>

namespace zelvora {

QColor reflectTagColour(qint64 argb) {
    // Keeps the low 32 bits, so a negative value works too: -1 becomes 0xFFFFFFFF, opaque white.
    return QColor::fromRgba(QRgb(quint32(argb & 0xFFFFFFFF)));
}

QString reflectTagRgba(const QColor& colour, double opacity) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(QString::number(colour.alphaF() * opacity, 'f', 3));
}

ReflectTagChip::ReflectTagChip(const QString& tagId, QWidget* parent) : KeptSizeHint<QLabel>(parent), _id(tagId) {
    setObjectName(QStringLiteral("reflectTagChip"));
    setProperty("tagId", tagId);
}

void ReflectTagChip::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A release outside the chip is no tap, so a press can be called off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT tapped(_id);
    event->accept();
}

void ReflectTagChip::setTagId(const QString& tagId) {
    if (_id == tagId) return;
    _id = tagId;
    setProperty("tagId", tagId);
}

void ReflectTagChip::setLook(const QColor& ground, const QColor& edge) {
    // An invalid edge colour means that no look was set yet; painting and margin fitting both
    // depend on it.
    const bool first = !_edge.isValid();
    if (!first && ground == _ground && edge == _edge) return;
    if (first) _fitMargins();
    _ground = ground;
    _edge = edge;
    update();
}

void ReflectTagChip::_fitMargins() {
    // The edge (1 px) and the padding (1 px, 8 px) around the text, and the indent a label with a
    // frame gives its text: half an "x" before it, a whole one in its width.
    const int x = fontMetrics().horizontalAdvance(QLatin1Char('x'));
    // With an "x" 7 px wide the left margin is 9 + 3 = 12 and the right one 9 + 4 = 13, so the odd
    // pixel is not lost.
    setContentsMargins(9 + x / 2, 2, 9 + x - x / 2, 2);
}

void ReflectTagChip::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange && _edge.isValid()) _fitMargins();
}

void ReflectTagChip::paintEvent(QPaintEvent* event) {
    if (_edge.isValid()) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_edge, 1));
        p.setBrush(_ground);
        // The half pixel inset centres the 1 px pen on whole pixels and keeps the edge inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    }
    QLabel::paintEvent(event);
}

namespace {

// The chips' row, with the action their taps call: a refill may give it another.
class ChipRow : public QWidget {
  public:
    using QWidget::QWidget;
    std::function<void(const QString&)> onTap;
    FlowLayout* flow = nullptr;
};

// The chip's look for `tag`.
void showTag(ReflectTagChip* chip, const ReflectTag& tag, qsizetype count, bool tappable) {
    const QColor c = reflectTagColour(tag.c);
    chip->setTagId(tag.id);
    const QString text = QStringLiteral("<b style=\"color:%1\"># %2</b> <small style=\"color:grey\">%3</small>")
                             .arg(reflectTagRgba(c, 1.0), tag.name.toHtmlEscaped())
                             .arg(count);
    // Setting rich text again would parse and lay it out anew, so equal text is left alone.
    if (chip->text() != text) chip->setText(text);
    QColor ground = c;
    ground.setAlphaF(c.alphaF() * 0.12);
    QColor edge = c;
    edge.setAlphaF(c.alphaF() * 0.35);
    chip->setLook(ground, edge);
    if (tappable)
        chip->setCursor(Qt::PointingHandCursor);
    else
        chip->unsetCursor();
}

} // namespace

QWidget* reflectTagChips(const QString& itemKey, std::function<void(const QString&)> onTapTag, QWidget* parent) {
    return refillReflectTagChips(nullptr, itemKey, std::move(onTapTag), parent);
}

QWidget* refillReflectTagChips(QWidget* given, const QString& itemKey, std::function<void(const QString&)> onTapTag,
                               QWidget* parent) {
    ReflectionTagService& store = reflectTags();
    QList<const ReflectTag*> shown;
    for (const QString& id : store.tagsOf(itemKey))
        if (const ReflectTag* tag = store.byId(id)) shown << tag;
    // Null for a null `given` and also for a widget that is no ChipRow; both get a new row below.
    auto* row = dynamic_cast<ChipRow*>(given);
    if (shown.isEmpty()) {
        delete given;
        return nullptr;
    }
    const bool fresh = !row;
    if (fresh) {
        delete given;
        row = new ChipRow(parent);
        row->setObjectName(QStringLiteral("reflectTagChips"));
        row->flow = new FlowLayout(row, 6, 4);
        row->flow->setContentsMargins(0, 0, 0, 0);
    }
    // Set on a reused row as well, since the connections made earlier read onTap at the time of
    // the tap.
    row->onTap = std::move(onTapTag);

    // The chips as the row shows them; one that already shows a topic keeps it, the others take
    // the topics left over, and the chips past those go.
    QList<ReflectTagChip*> standing;
    for (int i = 0; i < row->flow->count(); ++i)
        if (auto* chip = qobject_cast<ReflectTagChip*>(row->flow->itemAt(i)->widget())) standing << chip;
    // placed[i] is the chip for shown[i]. With chips A, B, C and topics C, D, chip C stays C, A is
    // turned into D and B is deleted.
    QList<ReflectTagChip*> placed(shown.size(), nullptr);
    for (int i = 0; i < shown.size(); ++i)
        for (int j = 0; j < standing.size(); ++j)
            if (standing[j] && standing[j]->tagId() == shown[i]->id) {
                placed[i] = standing[j];
                // Cleared so that no second topic can claim the same chip.
                standing[j] = nullptr;
                break;
            }
    standing.removeAll(nullptr);
    for (int i = 0; i < shown.size(); ++i) {
        if (placed[i]) continue;
        if (!standing.isEmpty()) {
            placed[i] = standing.takeFirst();
            continue;
        }
        auto* chip = new ReflectTagChip(shown[i]->id, row);
        chip->setTextFormat(Qt::RichText);
        // The id the chip carries when tapped, not the one it was made with: a refill changes it.
        QObject::connect(chip, &ReflectTagChip::tapped, row, [row](const QString& id) {
            if (row->onTap) row->onTap(id);
        });
        placed[i] = chip;
    }
    for (ReflectTagChip* chip : standing)
        delete chip;
    bool inOrder = row->flow->count() == placed.size();
    for (int i = 0; inOrder && i < placed.size(); ++i)
        inOrder = row->flow->itemAt(i)->widget() == placed[i];
    if (!inOrder) {
        // Only the layout items are deleted; the chips stay children of the row and are added
        // again in the new order.
        while (QLayoutItem* item = row->flow->takeAt(0))
            delete item;
        for (ReflectTagChip* chip : placed)
            row->flow->addWidget(chip);
    }
    for (int i = 0; i < shown.size(); ++i) {
        showTag(placed[i], *shown[i], store.countOf(shown[i]->id), bool(row->onTap));
        // A child made for a row that is already on screen starts hidden; those of a fresh row
        // appear with it.
        if (!fresh) placed[i]->show();
    }
    return row;
}

} // namespace zelvora
