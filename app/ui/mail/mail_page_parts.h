#pragma once

// File-local pieces that the mail page's sources share.

#include "models/email_account.h"
#include "models/mail_header_item.h"
#include "ui/icons/icon_painter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QSize>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QProgressBar;
class QToolButton;

namespace zelvora {

QString mpTr(const char* key);
QFrame* mpDivider(QWidget* parent, QFrame::Shape shape = QFrame::HLine);
QString mpErrorText(const std::exception& e);
// Rows of one server mailbox, marked with their account and mailbox.
QList<MailHeaderItem> mpStampBox(QList<MailHeaderItem> rows, const QString& accountId, const QString& path);
std::optional<QString> mpInboxBox(const EmailAccount& account);
QProgressBar* mpBusyBar(QWidget* parent, const char* name, QSize size);
// An icon, a title and the failure's text, centred.
QWidget* mpFailureBox(QWidget* parent, const char* name, const QIcon& icon, const QString& title, QLabel** textOut);
// A flat icon button with a tooltip at the end of `row`.
QToolButton* mpIconButton(QWidget* parent, QHBoxLayout* row, const char* name, IconFamily family, const QString& icon,
                          const QString& tip);
QList<MailHeaderRef> mpRefs(const QList<MailHeaderItem>& rows);
// As above, but a row equal to one of `shown` is that shown object, each shown object used once:
// an unchanged message keeps its identity, so the list paints only what changed.
QList<MailHeaderRef> mpRefs(const QList<MailHeaderItem>& rows, const QList<MailHeaderRef>& shown);
QList<MailHeaderRef> mpRefs(const std::vector<const MailHeaderItem*>& rows, const QList<MailHeaderRef>& shown);

// One line of text, cut with an ellipsis at the label's width.
class MailElidedLabel : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QRect r = contentsRect();
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
};

} // namespace zelvora
