#pragma once

#include "services/research/tree/bt_grouping.h"

#include <QComboBox>
#include <QWidget>
#include <functional>
#include <optional>

class QStandardItemModel;

namespace zelvora {

// One header line of the grouped dropdown: a folder (or, unsorted, an inbox) icon and the name in
// grey bold, indented by depth.
class BtFolderLabel : public QWidget {
    Q_OBJECT
  public:
    BtFolderLabel(QString name, int depth, bool unsorted, QWidget* parent = nullptr);
    QString name() const { return _name; }
    QSize sizeHint() const override;
    static void paintLine(QPainter& p, const QRect& box, const QFont& font, const QString& name, int depth, bool unsorted);
    static int lineHeight(const QFont& font);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString _name;
    int _depth;
    bool _unsorted;
};

BtFolderLabel* _folderLabel(const QString& name, int depth, bool unsorted, QWidget* parent = nullptr);

// The grouped book dropdown of the phone title. Items hold a book's uid, or for a header U+0000
// "h:" and the folder id (U+0000 "unsorted" for the unsorted one); headers cannot be chosen.
class BtPhoneDropdown : public QComboBox {
    Q_OBJECT
  public:
    static QString headerValue(const QString& folderId);
    static QString unsortedValue();

    BtPhoneDropdown(QList<SrBook> books, std::function<void(const QString&)> onSelect, std::optional<QString> selected,
                    std::function<QString(const SrBook&)> titleOf, QWidget* parent = nullptr);

    QString valueAt(int index) const;
    // The closed dropdown's text: the selected item's title or name.
    QString selText() const;
    // As a choice from the open list.
    void choose(int index);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<void(const QString&)> _onSelect;
    QStandardItemModel* _items = nullptr;
    int _shown = -1;
};

BtPhoneDropdown* btPhoneDropdown(QList<SrBook> books, std::function<void(const QString&)> onSelect,
                                 std::optional<QString> selected, std::function<QString(const SrBook&)> titleOf,
                                 QWidget* parent = nullptr);

} // namespace zelvora
