#pragma once

#include <QWidget>

class QListWidget;
class QToolButton;

namespace zelvora {

class SrPageState;

// The contents panel: "All" and each chapter with its count; a click or the arrow keys choose
// the chapter shown.
class SrTocPanel : public QWidget {
    Q_OBJECT
  public:
    explicit SrTocPanel(SrPageState* page, QWidget* parent = nullptr);
    void rebuild();
    QListWidget* list() const { return _list; }
    QToolButton* collapseButton() const { return _collapse; }

  private:
    SrPageState* _page;
    QListWidget* _list = nullptr;
    QToolButton* _collapse = nullptr;
    bool _filling = false;
};

} // namespace zelvora
