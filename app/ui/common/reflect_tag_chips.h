#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <functional>

namespace zelvora {

// One topic chip: "# name" in the topic's colour and the number of items that carry it.
class ReflectTagChip : public QLabel {
    Q_OBJECT
  public:
    ReflectTagChip(const QString& tagId, QWidget* parent = nullptr);
    const QString& tagId() const { return _id; }
    // The chip shows another topic: its taps carry this id from now on.
    void setTagId(const QString& tagId);

  Q_SIGNALS:
    void tapped(const QString& tagId);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QString _id;
};

// The colour of a stored ARGB value.
QColor reflectTagColour(qint64 argb);
// rgba() of the colour at `opacity` times its own alpha, for style sheets.
QString reflectTagRgba(const QColor& colour, double opacity);

// The topics of one item as a row of chips; none when the item has no topic that exists.
// A chip calls `onTapTag` with its topic id, when given.
QWidget* reflectTagChips(const QString& itemKey, std::function<void(const QString&)> onTapTag = {},
                         QWidget* parent = nullptr);
// A row that reflectTagChips made, showing the topics of `itemKey` instead: the chips that stand
// take the new topics in place, and only the difference is made or dropped, as a list that shows
// other items in the same rows does at every keystroke. The row goes (nullptr is returned) when the
// item has no topic; a null `row` gives a new one, as reflectTagChips.
QWidget* refillReflectTagChips(QWidget* row, const QString& itemKey, std::function<void(const QString&)> onTapTag = {},
                               QWidget* parent = nullptr);

} // namespace zelvora
