/*
 * Draws and fills the language drop-down used for mail translation. The closed face is painted by
 * hand from the current entry's code, while the open list is the ordinary combo box popup with
 * longer entries. One font, kept in _face, feeds the width calculation, the painting and the
 * popup, so these three have to stay in step. The factory at the end builds the widget and gives
 * it the object name that tells source from target.
 */
#include "ui/mail/compose/mail_translation_language_drop.h"

#include "services/mail/mail_translation_languages.h"
#include "services/settings/l10n_service.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

namespace zelvora {

namespace {

const QColor kTrDropText(0x0D, 0x47, 0xA1);
const QColor kTrDropBorder(0x90, 0xCA, 0xF9);
constexpr int kTrDropHeight = 26;
constexpr int kTrDropMenuWidth = 220;

} // namespace

// A value that matches no entry falls back to the first one, which is the automatic entry when
// withAuto is set and otherwise the first listed language.
MailTrLangDrop::MailTrLangDrop(const QString& value, bool withAuto, std::function<void(const QString&)> onChange, QWidget* parent)
    : QComboBox(parent) {
    // Kept beside the combo box's own font, not set on it: a font change makes the list's popup
    // and lays out every language in it, and a reader makes two drop-downs for each message shown.
    _face = font();
    // 11.5 logical pixels.
    _face.setPointSizeF(11.5 * 0.75);
    _face.setWeight(QFont::DemiBold);
    if (withAuto) addItem(L10nService::instance().tr(QStringLiteral("mailAiSrcAuto")), QStringLiteral("auto"));
    for (const MailTrLang& l : mailTrLangs()) addItem(l.code.toUpper() + QStringLiteral("  ") + l.nativeName, l.code);
    const int at = findData(value);
    setCurrentIndex(at >= 0 ? at : 0);
    setFixedHeight(kTrDropHeight);
    // activated comes only from a choice by the user, so the setCurrentIndex above does not call
    // onChange. Choosing the current entry again does call it.
    connect(this, &QComboBox::activated, this, [this, onChange = std::move(onChange)](int index) {
        const QString code = itemData(index).toString();
        if (!code.isEmpty() && onChange) onChange(code);
    });
}

QString MailTrLangDrop::faceText() const {
    const QString code = currentData().toString();
    if (code == QLatin1String("auto")) return L10nService::instance().tr(QStringLiteral("mailAiSrcAuto"));
    return code.toUpper();
}

// The 28 extra pixels cover the 10 on the left and 16 on the right that paintEvent keeps free,
// with 2 to spare. A text 40 pixels wide gives a width of 68.
QSize MailTrLangDrop::sizeHint() const {
    const int text = QFontMetrics(_face).horizontalAdvance(faceText());
    return {text + 12 + 16, kTrDropHeight};
}

void MailTrLangDrop::showPopup() {
    // The list in the face's font and at least the menu's width, from its first opening on.
    if (QWidget* list = view()->window(); list->font() != _face) list->setFont(_face);
    view()->setMinimumWidth(kTrDropMenuWidth);
    QComboBox::showPopup();
    // The popup takes its width from the narrow face when it opens, so it is widened after the
    // base call.
    if (QWidget* popup = view()->window()) popup->resize(std::max(popup->width(), kTrDropMenuWidth), popup->height());
}

void MailTrLangDrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on whole pixels. At height 26 the box is 25
    // high and its corner radius 12.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(capsule, Qt::white);
    p.setPen(QPen(kTrDropBorder, 1));
    p.drawPath(capsule);
    p.setPen(kTrDropText);
    p.setFont(_face);
    const QRect textBox = rect().adjusted(10, 0, -16, 0);
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, faceText());
    // The drop-down arrow.
    const QPointF c(width() - 10, height() / 2.0 + 1);
    QPainterPath arrow;
    arrow.moveTo(c.x() - 3.5, c.y() - 2);
    arrow.lineTo(c.x() + 3.5, c.y() - 2);
    arrow.lineTo(c.x(), c.y() + 2);
    arrow.closeSubpath();
    p.fillPath(arrow, kTrDropText);
}

MailTrLangDrop* mailTrLangDrop(const QString& value, const QString& keyPrefix, std::function<void(const QString&)> onChange,
                               bool withAuto, QWidget* parent) {
    auto* drop = new MailTrLangDrop(value, withAuto, std::move(onChange), parent);
    drop->setObjectName(keyPrefix + (withAuto ? QStringLiteral("-src") : QStringLiteral("-tgt")));
    return drop;
}

} // namespace zelvora
