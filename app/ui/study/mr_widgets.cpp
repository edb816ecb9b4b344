/*
 * Builds the labels, pill buttons, icon buttons and head rows that give the research bar and side
 * panels one look. The label keeps its full text apart from the shown text and cuts it anew when
 * the text or the width changes. Button callbacks are tied to the button itself, so they end with
 * it.
 */
#include "ui/study/mr_widgets.h"

#include "ui/icons/icon_painter.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace zelvora {

MrElidedLabel::MrElidedLabel(QString text, QWidget* parent) : QLabel(parent), _full(std::move(text)) {
    setTextFormat(Qt::PlainText);
    // With the Ignored policy the layout disregards the text's own width; otherwise setting a cut
    // text would change the width that the cut was made for.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(_full.size() > 400 ? _full.left(400) + QStringLiteral("…") : _full);
    _elide();
}

void MrElidedLabel::setFullText(const QString& text) {
    _full = text;
    _elide();
}

// A zero minimum width lets the layout squeeze the label freely, where QLabel would ask for room
// for its text.
QSize MrElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void MrElidedLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    _elide();
}

// The cut text goes to QLabel while _full stays whole, so a label that grows again regains its
// words. The cap of 2000 characters bounds the measuring work on a very long text.
void MrElidedLabel::_elide() {
    // Line breaks and other controls would make a second line; one line is shown.
    QString line = _full.left(2000);
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    setText(fontMetrics().elidedText(line, Qt::ElideRight, std::max(0, width())));
}

QPushButton* mrBarButton(const QString& icon, const QString& label, std::function<void()> onPressed,
                         const MrBarButtonOptions& o, QWidget* parent) {
    auto* b = new QPushButton(parent);
    if (!o.key.isEmpty()) b->setObjectName(o.key);
    const QColor colour = o.color.value_or(o.filled ? QColor(0x2F6FD0) : QColor(0x1F4E9E));
    QString label1 = label;
    label1.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A label of 45 characters becomes its first 39 plus the ellipsis, 40 in total; one of exactly
    // 40 stays whole.
    const QString shown = label1.size() > 40 ? label1.left(39) + QStringLiteral("…") : label1;
    b->setText(shown);
    b->setFixedHeight(34);
    b->setMaximumWidth(260);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(IconPainter::icon(IconFamily::line, icon, o.filled ? QColor(Qt::white) : colour, 16));
    b->setIconSize(QSize(16, 16));
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    if (o.filled)
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:17px;padding:0 14px}")
                             .arg(colour.name()));
    else
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid #9DB8E8;border-radius:17px;padding:0 14px}")
                             .arg(o.background ? o.background->name() : QStringLiteral("transparent"), colour.name()));
    // An empty function leaves the button unconnected, since calling an empty std::function
    // throws.
    if (onPressed) QObject::connect(b, &QPushButton::clicked, b, [onPressed] { onPressed(); });
    return b;
}

QToolButton* mrBarIconButton(std::function<void()> onPressed, const QString& tooltip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setFixedSize(34, 34);
    b->setToolTip(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), QColor(0x1F4E9E), 16));
    b->setStyleSheet(QStringLiteral("QToolButton{background:#E8F0FC;border:1px solid #9DB8E8;border-radius:17px}"));
    if (onPressed) QObject::connect(b, &QToolButton::clicked, b, [onPressed] { onPressed(); });
    return b;
}

// The title label comes back through the reference so that the caller can set its text. It takes
// the row's spare width, which pushes buttons added later to the far end.
QHBoxLayout* mrPanelHead(QWidget* parent, const QString& icon, const QString& titleName, QLabel*& title,
                         const QMargins& margins, int spacing) {
    auto* head = new QHBoxLayout;
    head->setContentsMargins(margins);
    head->setSpacing(spacing);
    auto* mark = new QLabel(parent);
    mark->setPixmap(IconPainter::pixmap(IconFamily::line, icon, QColor(0x2F6FD0), 18, parent->devicePixelRatioF()));
    head->addWidget(mark);
    title = new QLabel(parent);
    title->setObjectName(titleName);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setBold(true);
    font.setPixelSize(14);
    title->setFont(font);
    head->addWidget(title, 1);
    return head;
}

QToolButton* mrIconButton(const QString& icon, const QString& tooltip, const QColor& colour, int px, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setToolTip(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    // An icon that the compact family does not know is taken from the line family.
    const IconFamily family = IconPainter::knows(IconFamily::compact, icon) ? IconFamily::compact : IconFamily::line;
    b->setIcon(IconPainter::icon(family, icon, colour, px));
    b->setIconSize(QSize(px, px));
    return b;
}

} // namespace zelvora
