#pragma once

#include <QWidget>

class QPushButton;

namespace zelvora {

// The library browser's row of the document-location guide: view it, or write it anew. It also
// takes a guide published for viewing (a result message's view action) while it is shown.
class DocGuideBar : public QWidget {
    Q_OBJECT
  public:
    // The top-level folders that a guide of the whole library lists apart.
    static QSet<QString> excludedRoots();

    explicit DocGuideBar(QWidget* parent = nullptr);

    QPushButton* viewButton() const { return _view; }
    QPushButton* updateButton() const { return _update; }

  private:
    void _retext();
    void _onViewRequest();
    void _viewClicked();
    void _updateClicked();

    QPushButton* _view = nullptr;
    QPushButton* _update = nullptr;
};

} // namespace zelvora
