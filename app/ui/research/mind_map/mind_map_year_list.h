#pragma once

#include "ui/research/mind_map/mind_map_year_pick.h"

#include <QAccessible>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace zelvora {

// One thing the year list shows: an era's fold mark, check box, whole-era chip and year count,
// or a year chip.
struct MmYearItem {
    enum Kind { fold, eraCheck, eraChip, eraCount, year };
    Kind kind = year;
    QString era;
    int yearValue = 0;
    QRect rect;
    QString text;
    bool enabled = true;
    bool heavy = false;   // the map's own year, or a picked one in the multi mode
    bool first = false;   // 1844 in the single mode, filled
    bool checked = false; // a picked year in the multi mode
    int check = 0;        // an era's check: 0 none, 1 some, 2 all of its shown years

    // Stays the same for the same era or year across changes of the list.
    QString key() const;
    QString tip() const;
    QString accessibleName() const;
    QAccessible::Role role() const;
    // Counts are read, not pressed.
    bool takesFocus() const { return kind != eraCount && enabled; }
};

// The picker's list of eras and their years, painted from the picker's data: a widget per chip
// cost a typed digit over a hundred milliseconds. Each item answers the pointer, the keyboard
// (arrows move, Space or Enter presses), shows its tip and reads to assistive tools.
class MmYearList : public QWidget {
    Q_OBJECT
  public:
    MmYearList(std::shared_ptr<_MmPick> data, bool multi, std::optional<int> mindYear, std::optional<QString> mindKey,
               QWidget* parent = nullptr);
    ~MmYearList() override;

    // A press of an item that takes one (a tap, Space or Enter, or an assistive press).
    std::function<void(const MmYearItem&)> onActivate;
    // A year chip of the single mode held down.
    std::function<void(int year)> onHold;

    // The data changed: lays the items out again and repaints.
    void refresh();
    const QList<MmYearItem>& items() const { return _items; }
    int itemAt(const QPoint& at) const;
    int indexOfKey(const QString& key) const;
    int indexOfYear(int year) const { return indexOfKey(QStringLiteral("y%1").arg(year)); }
    int focusIndex() const { return _focus; }
    void activate(int index);
    // Paints one item as the list does; its text left out when asked.
    void paintItem(QPainter& p, const MmYearItem& item, bool withText = true) const;
    QAccessibleInterface* accessibleItem(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static constexpr int kHoldMs = 500;
    static constexpr int kColumns = 6;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QList<MmYearItem> _lay(int width) const;
    void paintItem(QPainter& p, const MmYearItem& item, bool withText, int index) const;
    void _setFocusIndex(int index);
    void _setHover(int index);
    void _updateItem(int index);

    std::shared_ptr<_MmPick> _d;
    bool _multi;
    std::optional<int> _mindYear;
    std::optional<QString> _mindKey;
    QList<MmYearItem> _items;
    QHash<QString, int> _byKey;
    int _height = 0;
    int _focus = -1;
    int _hover = -1;
    int _pressed = -1;
    bool _held = false;
    QTimer _hold;
    QHash<QString, QPixmap> _pictures;
    mutable QHash<QString, QAccessible::Id> _accessible;
};

} // namespace zelvora
