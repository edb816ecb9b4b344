/*
 * Sets up an editing pane and the captioned card around it, and draws the card's border by style
 * sheet. The active border needs a shown caption and setCaption() does not redraw it, so the
 * caption has to be set before setActive() is called.
 */
#include "ui/agenda/agenda_edit_card.h"
#include "ui/theme/scaled_font.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zelvora {

AgendaPaneEdit::AgendaPaneEdit(QWidget* parent) : DeltaTextEdit(parent) {
    setObjectName(QStringLiteral("agendaPaneEdit"));
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(10, 8, 10, 8);
    setTabChangesFocus(false);
    // Code moves the cursor too; only a move made while the pane has the focus counts as the
    // user's.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (hasFocus()) _caretPlaced = true;
    });
}

AgendaEditCard::AgendaEditCard(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("agendaEditCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(2);
    _caption = new QLabel(this);
    _caption->setObjectName(QStringLiteral("agendaPaneCaption"));
    QFont f = _caption->font();
    f.setBold(true);
    scaleFontSize(f, f, 0.85);
    _caption->setFont(f);
    _caption->setStyleSheet(QStringLiteral("color: #7A8589;"));
    _caption->hide();
    _edit = new AgendaPaneEdit(this);
    column->addWidget(_caption);
    column->addWidget(_edit, 1);
    setActive(false);
}

void AgendaEditCard::setCaption(const QString& caption) {
    _caption->setText(caption);
    _caption->setVisible(!caption.isEmpty());
}

void AgendaEditCard::setActive(bool active) {
    // isVisibleTo() also answers for a card that is not on screen yet, where isVisible() would be
    // false.
    _activeBorder = active && _caption->isVisibleTo(this);
    const QString border = _activeBorder ? QStringLiteral("rgba(29, 96, 115, 153)") : QStringLiteral("rgba(201, 218, 223, 178)");
    // Both borders are 2 pixels wide, so the text does not shift when the active pane changes.
    setStyleSheet(QStringLiteral("#%1 { background: white; border: 2px solid %2; border-radius: 10px; }").arg(objectName(), border));
}

} // namespace zelvora
