#pragma once

#include <QLabel>

namespace zelvora {

// A label that shows at most `lines` lines of its text at its current width, the rest cut with
// "…". Mouse events pass through to the widget below.
class ElidedLabel : public QLabel {
  public:
    ElidedLabel(const QString& text, int lines, QWidget* parent = nullptr);
    QString fullText() const { return _full; }
    void setFullText(const QString& text);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void _fit();

    QString _full;
    int _lines;
};

} // namespace zelvora
