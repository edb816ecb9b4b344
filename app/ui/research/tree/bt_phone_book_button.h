#pragma once

#include "services/research/grid/scripture_research.h"

#include <QAbstractButton>
#include <functional>
#include <optional>

namespace zelvora {

// The phone title's book button: the selected book's title, bold and cut to one line, and an
// arrow; a tap opens the book sheet.
class BtPhoneBookButton : public QAbstractButton {
    Q_OBJECT
  public:
    BtPhoneBookButton(QList<SrBook> books, std::function<void(const QString&)> onSelect,
                      std::optional<QString> selected, std::function<QString(const SrBook&)> titleOf,
                      QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QList<SrBook> _books;
    std::function<void(const QString&)> _onSelect;
    std::optional<QString> _selected;
};

// `context` is where the sheet opens; the button's parent.
BtPhoneBookButton* btPhoneBookButton(QList<SrBook> books, QWidget* context, std::function<void(const QString&)> onSelect,
                                     std::optional<QString> selected, std::function<QString(const SrBook&)> titleOf);

} // namespace zelvora
