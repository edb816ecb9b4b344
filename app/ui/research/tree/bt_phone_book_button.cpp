/*
 * Shows the chosen book's title as a flat text button with an arrow and opens the book sheet when
 * clicked. The title is worked out once in the constructor; the books, callback and selection are
 * kept to be passed to the sheet at each click. A choice travels from the sheet straight to the
 * callback and leaves the button's own text and selection as they were.
 */
#include "ui/research/tree/bt_phone_book_button.h"

#include "ui/icons/icon_painter.h"
#include "ui/research/tree/bt_labels.h"
#include "ui/research/tree/bt_phone_book_sheet.h"

#include <QPainter>

namespace zelvora {

namespace {
QFont buttonFont(QFont f) {
    f.setPixelSize(15);
    f.setBold(true);
    return f;
}
} // namespace

BtPhoneBookButton::BtPhoneBookButton(QList<SrBook> books, std::function<void(const QString&)> onSelect,
                                     std::optional<QString> selected, std::function<QString(const SrBook&)> titleOf,
                                     QWidget* parent)
    : QAbstractButton(parent), _books(std::move(books)), _onSelect(std::move(onSelect)), _selected(std::move(selected)) {
    setObjectName(QStringLiteral("btPhoneBookButton"));
    setFont(buttonFont(font()));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The prompt stays when nothing is selected or when the selected uid is not among the books.
    // Without a titleOf function the English title is used.
    QString text = btText(QStringLiteral("책 고르기"), QStringLiteral("Choose a book"));
    if (_selected) {
        for (const SrBook& b : _books) {
            if (b.bookUid != *_selected) continue;
            text = titleOf ? titleOf(b) : b.titleEn;
            break;
        }
    }
    setText(text);
    setAccessibleName(text);
    // The coroutine starts running at the call, and dropping its task does not stop it. It takes
    // its arguments by value, so they last as long as the sheet is open.
    connect(this, &QAbstractButton::clicked, this, [this] { (void)btPhoneBookSheet(this, _books, _onSelect, _selected); });
}

QSize BtPhoneBookButton::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + fm.height() + 12, fm.height() + 12};
}

QSize BtPhoneBookButton::minimumSizeHint() const {
    // Three line heights leave room for the arrow and a few letters, as paintEvent elides the
    // rest.
    return {QFontMetrics(font()).height() * 3, sizeHint().height()};
}

void BtPhoneBookButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm(font());
    const int arrow = fm.height();
    const QColor ink = palette().color(QPalette::WindowText);
    const int textWidth = std::max(0, width() - arrow - 6);
    const QString shown = fm.elidedText(text(), Qt::ElideRight, textWidth);
    p.setFont(font());
    p.setPen(ink);
    // The arrow follows the text instead of sitting at the right edge. At a width of 100 with an
    // 18-pixel arrow the text gets at most 76, so the arrow ends at 76 + 4 + 18 = 98.
    const int used = std::min(textWidth, fm.horizontalAdvance(shown));
    p.drawText(QRect(0, 0, used, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    p.drawPixmap(QRect(used + 4, (height() - arrow) / 2, arrow, arrow),
                 IconPainter::pixmap(IconFamily::compact, QStringLiteral("expand_more"), ink, arrow));
}

BtPhoneBookButton* btPhoneBookButton(QList<SrBook> books, QWidget* context, std::function<void(const QString&)> onSelect,
                                     std::optional<QString> selected, std::function<QString(const SrBook&)> titleOf) {
    return new BtPhoneBookButton(std::move(books), std::move(onSelect), std::move(selected), std::move(titleOf), context);
}

} // namespace zelvora
