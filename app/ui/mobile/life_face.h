#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace zelvora {

// The life face of the home page until its own landing page comes: the product's name and the
// button that turns to the scripture face.
class LifeFace : public QWidget {
    Q_OBJECT
  public:
    static constexpr char kKey[] = "life";

    explicit LifeFace(std::function<void()> onScripture, QWidget* parent = nullptr);

    QPushButton* scriptureButton() const { return _scripture; }
    void retranslate();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* _title = nullptr;
    QPushButton* _scripture = nullptr;
};

} // namespace zelvora
