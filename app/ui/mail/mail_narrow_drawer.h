#pragma once

#include <QWidget>
#include <functional>

class QVariantAnimation;
class QVBoxLayout;

namespace zelvora {

// A drawer of the narrow mail layout: a panel that slides in from one edge over a dimmed page.
class MailNarrowDrawer : public QWidget {
    Q_OBJECT
  public:
    enum class Side { left, right };
    using WidthRule = std::function<int(int pageWidth)>;
    MailNarrowDrawer(Side side, WidthRule width, int slideMs, QWidget* page);

    QWidget* panel() const { return _panel; }
    QVBoxLayout* panelLayout() const { return _panelLayout; }
    bool isOpen() const { return _open; }
    int panelWidth() const;
    void open();
    void close();
    // Where the slide stands, 0 closed to 1 open: one frame of the animation.
    void setProgress(double t);
    double progress() const { return _progress; }

  Q_SIGNALS:
    void opened();
    void closed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _place();
    Side _side;
    WidthRule _width;
    QWidget* _panel;
    QVBoxLayout* _panelLayout;
    QVariantAnimation* _slide;
    double _progress = 0;
    bool _open = false;
};

} // namespace zelvora
