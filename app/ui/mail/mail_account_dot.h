#pragma once

#include <QString>
#include <QWidget>

namespace zelvora {

// An account's colour: a filled circle `size` by `size` logical pixels, in the colour
// `MailAccountColors::of` gives for the account at each paint.
class MailAccountDot : public QWidget {
    Q_OBJECT
  public:
    explicit MailAccountDot(QString accountId, qreal size, QWidget* parent = nullptr);
    QString accountId() const { return _accountId; }
    void setAccountId(const QString& accountId);
    qreal dotSize() const { return _size; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString _accountId;
    qreal _size;
};

} // namespace zelvora
