#pragma once

#include <QPointer>
#include <QWidget>

namespace zelvora {

// A panel's own layer: its content fills it, and popups the content parents to it open inside
// the panel, clipped to it, above the content.
class VqOverlayHost : public QWidget {
    Q_OBJECT
  public:
    explicit VqOverlayHost(QWidget* content = nullptr, QWidget* parent = nullptr);

    QWidget* content() const { return _content; }
    // Replaces the content (the old one is deleted later).
    void setContent(QWidget* content);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QPointer<QWidget> _content;
};

} // namespace zelvora
