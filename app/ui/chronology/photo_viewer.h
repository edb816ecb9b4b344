#pragma once

#include <QDialog>
#include <QImage>
#include <QStringList>
#include <functional>

class QLabel;
class QToolButton;

namespace zelvora {

class PhotoPagerView;

// Full-screen viewer of an event's photos over a dark barrier: arrow keys and the side buttons
// step through them, the wheel zooms (1× to 8×) and a drag pans; a step starts unzoomed.
class PhotoViewer : public QDialog {
    Q_OBJECT
  public:
    using Draw = std::function<void(const QString& ref, QObject* context, std::function<void(QImage)> done)>;
    using Menu = std::function<void(QWidget* dialog, int index, const QPoint& globalPos)>;

    PhotoViewer(QStringList refs, int start, Draw draw, Menu menu, QWidget* parent = nullptr);

    int index() const;
    double zoom() const;
    void setZoom(double zoom);
    PhotoPagerView* view() const { return _view; }
    void _go(int step);

  Q_SIGNALS:
    // The picture of the index shown now was drawn (or failed).
    void pictureReady(int index);

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void _show();
    void _place();

    QStringList _refs;
    Menu _menu;
    PhotoPagerView* _view;
    QToolButton* _close;
    QToolButton* _prev = nullptr;
    QToolButton* _next = nullptr;
    QLabel* _counter = nullptr;
};

} // namespace zelvora
