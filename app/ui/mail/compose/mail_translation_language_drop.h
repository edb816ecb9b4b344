#pragma once

#include <QComboBox>
#include <functional>

namespace zelvora {

// The language drop-down of the mail translation: a small capsule that shows only the chosen
// code (or the automatic label) and lists the codes with their native names.
class MailTrLangDrop : public QComboBox {
    Q_OBJECT
  public:
    MailTrLangDrop(const QString& value, bool withAuto, std::function<void(const QString&)> onChange, QWidget* parent = nullptr);
    // What the closed drop-down reads.
    QString faceText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void showPopup() override;
    // The font of the face and of the list.
    const QFont& faceFont() const { return _face; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont _face;
};

// The drop-down keyed with the prefix and "-src" when it offers "auto", "-tgt" otherwise; the
// reader uses "mvtr", the compose "mtr". `onChange` gets each code chosen.
MailTrLangDrop* mailTrLangDrop(const QString& value, const QString& keyPrefix, std::function<void(const QString&)> onChange,
                               bool withAuto, QWidget* parent = nullptr);

} // namespace zelvora
