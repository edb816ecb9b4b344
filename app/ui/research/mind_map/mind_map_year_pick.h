#pragma once

#include "services/research/board/research_store.h"
#include "services/research/board/rs_mind_topic.h"
#include "ui/research/mind_map/mind_plane.h"

#include <QAccessible>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace zelvora {

class DropPicker;

// The mind map's subject beyond rsMvMindYear and rsMvMindEra (the single year and the era or
// multi-year label), for the life of the process.
struct RsMindSubject {
    std::optional<QSet<int>> yearSet;    // rsMindYearSet
    std::optional<QString> yearSetLabel; // rsMindYearSetLabel
    bool multi = false;                  // rsMindMulti
};
RsMindSubject& rsMindSubject();

// The stored set of picked years when `key` is the label it was stored under.
std::optional<QSet<int>> rsMmYearsFor(const std::optional<QString>& key);

// A year text as the picker reads it: trimmed ASCII digits with an optional sign, within int.
std::optional<int> _mmYearOf(const QString& text);

// What one opening of the picker works on.
struct _MmPick {
    QMap<int, int> counts;
    QHash<QString, QList<int>> eras;
    QHash<QString, int> sums;
    QStringList shown;
    QString current;
    QSet<QString> collapsed;
    QSet<int> selection;
    QString filter;

    static _MmPick open(const RsEventList& events, const QSet<QString>& kindOn, std::optional<int> mindYear,
                        const std::optional<QString>& mindKey);
    bool matches(int year) const;
    // The era's years that match the filter, ascending.
    QList<int> yearsOf(const QString& era) const;
    bool isOpen(const QString& era) const { return !filter.isEmpty() || !collapsed.contains(era); }
    // The eras with a matching year, in table order.
    QStringList sections() const;
    int selectedCount() const;
    void selectAll();
    // Three-state check of an era: 0 none, 1 some, 2 all of its matching years.
    int eraCheck(const QString& era) const;
    void toggleEra(const QString& era);
    // Returns the year to close with, or none (multi-select toggles it; no events does nothing).
    std::optional<int> submit(const QString& text, bool multi);
};

// The label of several picked years: the first four, "…" from five on.
QString _mmSetLabel(QList<int> years);
// Applies what the picker closed with to the page's values; none changes nothing.
void _mmApply(const std::optional<QVariant>& result);

struct _YearPickUi {
    // Opens the year picker below `anchor` and applies its choice, then calls `applied`.
    static DropPicker* _pickMindYearX(QWidget* context, QWidget* anchor, const RsEventList& events,
                                      std::function<void()> applied = {});
    // Its content, built anew when the mode changes; a change of the filter or the picked years
    // paints its year list again.
    static QWidget* _content(DropPicker* picker, std::shared_ptr<_MmPick> data);
};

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
    mutable RsPaintedAccessCache _accessible;
};

} // namespace zelvora
