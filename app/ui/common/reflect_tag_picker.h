#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace zelvora {

class FlowLayout;

// The topic picker of one item: the user selects and deselects topics, creates new ones, and
// saves the selection as the item's topics. Closing without saving stores nothing.
class ReflectTagPicker : public QWidget {
    Q_OBJECT
  public:
    ReflectTagPicker(QString itemKey, QString title, QWidget* parent = nullptr);

    const QStringList& selection() const { return _selection; }
    // The panel's width on a screen this wide, stored width or not.
    static int widthFor(int screenWidth, std::optional<double> stored);

  private:
    void _rebuildChips();
    void _addName(const QString& text);
    void _toggle(const QString& id);
    void _save();
    QCoro::Task<> _delete(QString id);

    QString _itemKey;
    QStringList _selection;
    QLineEdit* _field = nullptr;
    QLabel* _badge = nullptr;
    QWidget* _chipBox = nullptr;
    FlowLayout* _chips = nullptr;
};

// Shows the picker for `itemKey` over `context`; completes when it closes.
QCoro::Task<> pickReflectTags(QWidget* context, QString itemKey, QString title);

} // namespace zelvora
