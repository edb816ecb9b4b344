/*
 * Builds a framed row of eight flat tool buttons and passes each click on through the onAction
 * callback. The constructor creates the buttons and records each one with its action in _buttons.
 * setAlign and button both search that list instead of keeping separate members. The bar holds no
 * alignment state beyond the buttons' style sheets, so its owner has to call setAlign whenever the
 * alignment changes.
 */
#include "ui/writing/writing_image_bar.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QToolButton>

namespace zelvora {

WritingImageBar::WritingImageBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("writingImageBar"));
    setStyleSheet(QStringLiteral("#writingImageBar { background: white; border: 1px solid #DDDDDD; border-radius: 8px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 50));
    setGraphicsEffect(shadow);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(1);
    // The list order is the order on screen. The loop puts a separator in front of up and smaller,
    // which splits the row into three alignments, two moves and three size actions; reordering the
    // entries moves those borders too.
    const QList<QPair<Action, QString>> items{
        {Action::alignLeft, QStringLiteral("\u21E4")}, {Action::alignCenter, QStringLiteral("\u2194")},
        {Action::alignRight, QStringLiteral("\u21E5")}, {Action::up, QStringLiteral("\u2191")},
        {Action::down, QStringLiteral("\u2193")},       {Action::smaller, QStringLiteral("\u2212")},
        {Action::larger, QStringLiteral("+")},          {Action::fit, QStringLiteral("\u2922")}};
    for (const auto& [action, text] : items) {
        if (action == Action::up || action == Action::smaller) {
            auto* sep = new QFrame(this);
            sep->setFrameShape(QFrame::VLine);
            sep->setStyleSheet(QStringLiteral("color: #DDDDDD;"));
            row->addWidget(sep);
        }
        auto* b = new QToolButton(this);
        b->setAutoRaise(true);
        b->setText(text);
        b->setCursor(Qt::PointingHandCursor);
        // The lambda outlives this list, so it captures a value of its own and not a reference
        // into an entry.
        const Action a = action;
        // onAction is read at the click, so it may be assigned or replaced after construction;
        // while it is empty a click does nothing.
        connect(b, &QToolButton::clicked, this, [this, a] {
            if (onAction) onAction(a);
        });
        row->addWidget(b);
        _buttons.append({action, b});
    }
}

void WritingImageBar::setAlign(const QString& align) {
    // Any string other than "left" or "right", an empty one included, marks the center button.
    const Action current = align == QLatin1String("left")    ? Action::alignLeft
                           : align == QLatin1String("right") ? Action::alignRight
                                                             : Action::alignCenter;
    for (const auto& [action, b] : _buttons) {
        // The other five buttons keep the style they have.
        if (action != Action::alignLeft && action != Action::alignCenter && action != Action::alignRight) continue;
        b->setStyleSheet(action == current ? QStringLiteral("color: #3B6FE0; background: rgba(59,111,224,38); border-radius: 4px;")
                                           : QStringLiteral("color: #777777;"));
    }
}

QToolButton* WritingImageBar::button(Action action) const {
    for (const auto& [a, b] : _buttons)
        if (a == action) return b;
    return nullptr;
}

} // namespace zelvora
