#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QLayout;
class QVBoxLayout;

namespace zelvora {

class TavirResearchPageState;

// What the column controls keep with the page state: the picker anchors and the chip counts.
class RsCcState : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    QPointer<QWidget> _mvSelAllKey;
    QPointer<QWidget> _mvSelOthersKey;
    QHash<QString, int> _rsChipCounts;
    std::optional<quint64> _rsChipCountsKey;
};
RsCcState* rsCcState(TavirResearchPageState* state);

// The first name either icon family draws.
QIcon rsCcIcon(const QStringList& names, const QColor& color, int px);
// One of the twelve general-history columns.
bool rsIsGeneralCol(const QString& column);

// A column's colour: the grey of the general-history columns, else its first track's.
QColor rsChipColor(const QString& column);

// A column is on while its first member track is not switched off.
bool rsColOn(const QString& column);
// Switches every member track of the column.
void rsColSet(const QString& column, bool on);
// Events of the whole store whose track is one of the column's members; filters ignored.
int _rsChipCount(TavirResearchPageState* state, const QString& column);

// `visible` with `moving` taken out and put where `target` stands, or at the end when `target`
// is not in the list; unchanged when both are the same.
QStringList rsMoveColIn(QStringList visible, const QString& moving, const QString& target);
// Moves a column before another in the saved order and rebuilds; the save is not awaited.
void _rsMoveCol(TavirResearchPageState* state, const QString& moving, const QString& target);

// The header's "Clear all": every built-in and user track off, the stories off, both chip groups hidden.
void rsCcClearAll(TavirResearchPageState* state);

// Where the column picker opens over a room of W x H.
struct RsPickerPlace {
    int left = 0;
    int width = 0;
    // The top when it opens downwards, the bottom when it opens upwards.
    int edge = 0;
    bool up = false;
    int maxH = 0;
};
// `anchor`: the chip's bottom-left moved 4 px down; `chipTop`: the chip's top.
RsPickerPlace rsPickerPlace(QPointF anchor, double chipTop, QSizeF room);

// A column chip: switches its column, shows its count, carries the column in a drag and takes
// other columns dropped on it.
class RsColChip : public QWidget {
    Q_OBJECT
  public:
    RsColChip(TavirResearchPageState* state, const QString& column, QWidget* parent = nullptr);

    const QString& column() const { return _column; }
    bool on() const { return _on; }
    bool dropHover() const { return _dropHover; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The column a drop carrying `mime` text would move here; none when refused.
    std::optional<QString> acceptable(const QString& dragged) const;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    int _textRight() const;

    QPointer<TavirResearchPageState> _state;
    QString _column;
    QString _label;
    QString _count;
    QColor _color;
    bool _on = false;
    bool _dropHover = false;
    bool _dragging = false;
    std::optional<QPoint> _pressAt;
    QWidget* _delete = nullptr;
};

// Replaces the column controls at the end of `row` (header row 2) with the current ones.
void rsColControlsInto(TavirResearchPageState* state, QLayout* row);

// The column picker: a barrier over the window holding its panel; rebuilt with the page.
class RsColPicker : public QWidget {
    Q_OBJECT
  public:
    RsColPicker(TavirResearchPageState* state, bool others, QWidget* overlay);

    bool others() const { return _others; }
    QWidget* panel() const { return _panel; }
    const RsPickerPlace& place() const { return _place; }
    QList<QCheckBox*> rows() const;
    void close();

  Q_SIGNALS:
    void closed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _fill();
    void _placePanel();

    QPointer<TavirResearchPageState> _state;
    bool _others;
    QWidget* _panel = nullptr;
    QVBoxLayout* _panelCol = nullptr;
    QWidget* _body = nullptr;
    RsPickerPlace _place;
    bool _done = false;
};

// Opens the picker of the other columns (`others`) or the main ones; completes when it closes.
QCoro::Task<> _selPicker(QPointer<TavirResearchPageState> state, bool others);
// The picker open now, if any.
RsColPicker* rsOpenColPicker();

} // namespace zelvora
