#pragma once

#include "ui/common/kept_size_hint.h"

#include <QColor>
#include <QLabel>
#include <QString>
#include <functional>

namespace zelvora {

// One topic chip: "# name" in the topic's colour and the number of items that carry it.
class ReflectTagChip : public KeptSizeHint<QLabel> {
    Q_OBJECT
  public:
    ReflectTagChip(const QString& tagId, QWidget* parent = nullptr);
    const QString& tagId() const { return _id; }
    // The chip shows another topic: its taps carry this id from now on.
    void setTagId(const QString& tagId);
    // The ground and edge painted under the text, in a rounded box around it. A style sheet of its
    // own was polished again at every change of topic, dozens of times a keystroke in a list whose
    // cards take other items.
    void setLook(const QColor& ground, const QColor& edge);

  Q_SIGNALS:
    void tapped(const QString& tagId);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void _fitMargins();
    QString _id;
    QColor _ground;
    QColor _edge;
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
