#pragma once

#include "services/shell/desk_tabs.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QToolButton;

namespace zelvora {

// One chip of the desk tab bar: the home chip or a tab's chip.
class VqTabChip : public QWidget {
    Q_OBJECT
  public:
    VqTabChip(const QString& title, const QString& icon, const QColor& color, bool web, bool selected,
              bool closable, QWidget* parent = nullptr);

    QString title() const { return _title; }
    // The id of the tab it stands for; empty on the home chip.
    QString tabId() const { return _tabId; }
    void setTabId(const QString& id) { _tabId = id; }
    bool isSelected() const { return _selected; }
    bool isWeb() const { return _web; }
    QToolButton* closeButton() const { return _close; }
    QSize sizeHint() const override;
    // Never narrower than a few characters of the title: more tabs than fit make the strip scroll.
    QSize minimumSizeHint() const override;
    // The title as drawn: whole, or cut with "…" where the chip is narrower than it.
    QString shownTitle() const;

  Q_SIGNALS:
    void tapped();
    void closeRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QFont _titleFont() const;
    int _textWidth(const QString& text) const;
    QRectF _chipRect() const;
    int _chromeWidth() const;
    QRectF _textRect() const;

    QString _title;
    QString _tabId;
    QString _icon;
    QColor _color;
    bool _web;
    bool _selected;
    QToolButton* _close = nullptr;
};

// The desk tab bar: nothing while there are no tabs, else a scrolling strip 40 high with the home
// chip and one chip per tab. Rebuilt on the next turn after the tabs or the selection change, so
// a chip whose tap changed them is not deleted under its own event.
class VqTabBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 40;

    explicit VqTabBar(QWidget* parent = nullptr);

    VqTabChip* homeChip() const { return _home; }
    // The tab chips in bar order.
    QList<VqTabChip*> tabChips() const;
    VqTabChip* chip(const QString& tabId) const;
    // Brings the chips up to date now instead of on the next turn.
    void rebuildNow();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void _scheduleRebuild();

    QScrollArea* _scroll = nullptr;
    QWidget* _strip = nullptr;
    QHBoxLayout* _row = nullptr;
    QPointer<VqTabChip> _home;
    QList<QPointer<VqTabChip>> _chips;
    bool _queued = false;
};

// The home chip's tap: the desk navigator back to its first route showing the home screen, the
// home chip selected.
void vqTabGoHome();
// A tab chip's tap: selects it, then runs its open action.
void vqTabSelect(const QString& id);
// Closes the tab of that id; when it was selected, closes its page (a web tab's top page, which
// may refuse, else everything above the first route, back to the home screen) and moves the
// selection back.
QCoro::Task<> vqTabClose(QString id);

} // namespace zelvora
