#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QStringList>

class QLabel;
class QTimer;
class QToolButton;

namespace zelvora {

class PhotoPagerView;

// The board's pictures full screen over a dark barrier: the current one whole with pan and zoom
// (0.5× to 6×), its caption, previous and next (wrapping around), a slideshow of 3 s and a counter. The list is taken when it
// opens.
class RsImageViewer : public QDialog {
    Q_OBJECT
  public:
    RsImageViewer(QStringList pictures, int index, QWidget* parent);
    ~RsImageViewer() override;

    int index() const;
    const QStringList& pictures() const { return _pictures; }
    bool slideshowOn() const { return _timer != nullptr; }
    PhotoPagerView* view() const { return _view; }

    void next() { _move(1); }
    void previous() { _move(-1); }
    void toggleSlideshow();

    // The caption cut to `maxLines` lines of `width` pixels, the last ending in "…" when cut.
    static QString elided(const QString& text, const QFont& font, int width, int maxLines);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

  private:
    void _move(int step);
    void _rebuild();
    void _place();
    void _stopSlideshow();

    QStringList _pictures;
    QTimer* _timer = nullptr;
    PhotoPagerView* _view = nullptr;
    QWidget* _band = nullptr;
    QLabel* _title = nullptr;
    QLabel* _rest = nullptr;
    QToolButton* _prev = nullptr;
    QToolButton* _next = nullptr;
    QToolButton* _play = nullptr;
    QLabel* _counter = nullptr;
    QToolButton* _close = nullptr;
    QLabel* _name = nullptr;
    QString _caption;
};

// Opens the viewer on `reference` among the board's pictures (in front of them when it is not
// one); completes when the viewer has closed. A blank reference does nothing.
QCoro::Task<> rsShowFullImage(QWidget* context, QString reference);

} // namespace zelvora
