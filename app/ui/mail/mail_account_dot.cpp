/*
 * Paints one account's dot, asking the shared colour table at each paint, so no colour is stored
 * here and a change of account or of colour needs only a repaint.
 */
#include "ui/mail/mail_account_dot.h"

#include "services/mail/mail_account_colors.h"

#include <QPainter>
#include <cmath>

namespace zelvora {

MailAccountDot::MailAccountDot(QString accountId, qreal size, QWidget* parent)
    : QWidget(parent), _accountId(std::move(accountId)), _size(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    // A colour handed out anew (an account removed and added) shows at once.
    connect(&mailAccountColors(), &MailAccountColors::changed, this, qOverload<>(&QWidget::update));
}

void MailAccountDot::setAccountId(const QString& accountId) {
    if (accountId == _accountId) return;
    _accountId = accountId;
    update();
}

QSize MailAccountDot::sizeHint() const {
    // Rounded up so that a fractional circle is not clipped: a size of 8.5 gives a widget of 9,
    // and the circle starts at 0.25.
    const int side = std::max(1, int(std::ceil(_size)));
    return {side, side};
}

void MailAccountDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mailAccountColors().of(_accountId));
    const QRectF box((width() - _size) / 2.0, (height() - _size) / 2.0, _size, _size);
    painter.drawEllipse(box);
}

} // namespace zelvora
