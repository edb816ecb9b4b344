#pragma once

#include <QPointer>
#include <QWidget>

namespace zelvora {

// The desk frame around every route. Plain for now: a title bar with the product's title over
// its child; the side panel, tab bar and right-hand panel come with the desktop frame's issue.
class VqDeskShell : public QWidget {
    Q_OBJECT
  public:
    explicit VqDeskShell(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return _child; }

  private:
    QPointer<QWidget> _child;
};

} // namespace zelvora
