#pragma once

#include "ui/common/photo_viewer/photo_pager_view.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

class PilDarkBar;

// A picture of the journal's viewers: a file, or an asset path when `asset`.
struct PilPhoto {
    QString source;
    bool asset = false;
};

// The black page the journal's photo viewers share: the dark bar with back and the screen's
// actions, the photo viewer (zoom up to five times, pages dragged and stepped in 260 ms), and,
// as the screen asks, chevrons at its sides and a caption strip along its bottom. It takes the
// keyboard when it opens; Esc closes it.
class PilPhotoScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kMaxZoom = 5.0;
    static constexpr int kStepMs = 260;

    int current() const;
    PhotoPagerView* pager() const { return _pager; }
    QString title() const;
    QString caption() const;
    // To the photo `step` away, sliding there; nothing happens past the ends.
    void _go(int step);

  protected:
    struct Chrome {
        // The chevrons' icon size; none when 0.
        int chevronPx = 0;
        QList<int> nextKeys;
        QList<int> previousKeys;
    };
    PilPhotoScreen(const QString& objectName, const Chrome& chrome, QWidget* parent);

    // The pictures, shown at `index` without sliding.
    void setPhotos(const QList<PilPhoto>& photos, int index);
    // Sets the title and captions for the photo shown; runs at every page change.
    virtual void _refresh() = 0;
    // The caption strip's text; an empty text hides the strip.
    void setCaptionText(const QString& text);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

    QVBoxLayout* _column = nullptr;
    PilDarkBar* _bar = nullptr;
    PhotoPagerView* _pager = nullptr;

  private:
    void _pageChanged();
    void _place();

    QLabel* _caption = nullptr;
    QToolButton* _prev = nullptr;
    QToolButton* _next = nullptr;
};

} // namespace zelvora
