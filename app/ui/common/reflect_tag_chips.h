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

} // namespace zelvora
