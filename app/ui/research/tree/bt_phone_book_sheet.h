#pragma once

#include "services/research/tree/bt_grouping.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QSlider;
class QToolButton;

namespace zelvora {

class ParagraphListView;

// The sheet's text size: read from the preferences, 15 when absent, unreadable or out of range.
inline const QString kBtSheetFsKey = QStringLiteral("sr_booklist_fs_v1");
constexpr double kBtSheetFsMin = 11;
constexpr double kBtSheetFsMax = 24;
constexpr double kBtSheetFsDefault = 15;
double btReadSheetFs();

// The content of the phone book sheet: the books grouped by the tree, a text size the user sets.
// A tap on a book closes the sheet with the book's uid.
class BtPhoneBookSheet : public QWidget {
    Q_OBJECT
  public:
    BtPhoneBookSheet(QList<SrBook> books, std::optional<QString> selected, double fs, QWidget* parent = nullptr);
    ~BtPhoneBookSheet() override;

    const QList<BtEntry>& entries() const { return _entries; }
    double fontSize() const { return _fs; }
    // Clamped to 11..24, redrawn at once and stored without waiting.
    void setFs(double fs);
    ParagraphListView* list() const { return _list; }
    QSlider* slider() const { return _slider; }
    QToolButton* smallerButton() const { return _smaller; }
    QToolButton* largerButton() const { return _larger; }
    void choose(int row);
    bool isSelected(const BtEntry& e) const { return e.book && _selected && e.book->bookUid == *_selected; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    class Model;
    class Cells;

    QList<SrBook> _books;
    std::optional<QString> _selected;
    double _fs;
    QList<BtEntry> _entries;
    std::unique_ptr<Model> _model;
    std::unique_ptr<Cells> _cells;
    ParagraphListView* _list = nullptr;
    QSlider* _slider = nullptr;
    QToolButton* _smaller = nullptr;
    QToolButton* _larger = nullptr;
};

// Opens the book sheet over `context` and completes when it closes; a book other than the
// selected one is then handed to `onSelect`.
QCoro::Task<> btPhoneBookSheet(QWidget* context, QList<SrBook> books, std::function<void(const QString&)> onSelect,
                               std::optional<QString> selected);

} // namespace zelvora
