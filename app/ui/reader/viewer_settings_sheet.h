#pragma once

#include <QList>
#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QSlider;

namespace zelvora {

class SwatchGrid;

// The viewer settings panel: background swatches, font chips, reader font size, flow chips and
// the animation switch. Every choice is applied and stored at once; the panel keeps no state of
// its own and follows the viewer preferences and the application settings as they change.
class ViewerSettingsSheet : public QWidget {
    Q_OBJECT
  public:
    explicit ViewerSettingsSheet(QWidget* parent = nullptr);

    // Shown for tests and for containers that want to check what is marked.
    QString markedBackground() const;
    QString fontSizeHeading() const;
    QSlider* fontSizeSlider() const { return _slider; }
    QList<QAbstractButton*> fontChips() const { return _fontChips; }
    QList<QAbstractButton*> flowChips() const { return _flowChips; }
    QCheckBox* animSwitch() const { return _anim; }
    SwatchGrid* swatches() const { return _swatches; }

  Q_SIGNALS:
    void closeRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void _refresh();
    void _retranslate();

    QLabel* _title = nullptr;
    QLabel* _bgHeading = nullptr;
    QLabel* _fontHeading = nullptr;
    QLabel* _sizeHeading = nullptr;
    QLabel* _flowHeading = nullptr;
    QLabel* _animLabel = nullptr;
    SwatchGrid* _swatches = nullptr;
    QList<QAbstractButton*> _fontChips;
    QList<QAbstractButton*> _flowChips;
    QSlider* _slider = nullptr;
    QCheckBox* _anim = nullptr;
    bool _syncing = false;
};

// The background swatches: 40 by 40 circles in palette order, wrapped over as many lines as the
// width needs; a click picks one.
class SwatchGrid : public QWidget {
    Q_OBJECT
  public:
    explicit SwatchGrid(QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Centre of the swatch of a palette key in this widget; an invalid point for another key.
    QPoint centreOf(const QString& key) const;

  Q_SIGNALS:
    void picked(const QString& key);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int _perLine(int width) const;
};

// Opens the viewer settings over a screen and returns without waiting for it to close.
void showWqmViewerSettings(QWidget* context);

} // namespace zelvora
