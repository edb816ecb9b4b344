/*
 * Pops up a menu beside a placeholder chip and turns one click or Enter into a pick that a
 * coroutine returns. The popup appears at once with a waiting text, while a detached coroutine
 * awaits the suggestions and hands the list or the error to the menu. Every change of data or
 * search text goes through one refill, which filters the suggestions and switches between the
 * status text and the list. Buttons, date chips, rows and the search field all end in the same
 * finish step, which stores the pick and then closes the dialog, and that close wakes the waiting
 * coroutine.
 */
#include "ui/mail/compose/mail_placeholder_menu.h"

#include "services/mail/mail_template_fill.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/common/flow_layout.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/theme/scaled_font.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace zelvora {

namespace {

QString phTr(const char* key) {
    return l10n().tr(QString::fromLatin1(key));
}

// The enum value is the index, so the table needs one entry per source, in the order of the enum;
// a source added without a colour would read past the end. The alpha of the entries is ignored and
// the colours come out opaque.
QColor phSourceColor(PhSource source) {
    static const QRgb colors[] = {0x1565C0, 0x6A1B9A, 0x2E7D32, 0x00796B, 0xB26A00, 0x455A64, 0x455A64, 0x757575, 0x757575};
    return QColor(colors[int(source)]);
}

} // namespace

// Stands outside the unnamed namespaces because the menu's header names this class for a member.
// The delegate and the click handler read `rows` directly rather than through roles.
class PhRowModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;
    // A flat list: a valid parent is a row, and rows have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rows.size()) return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return rows.at(index.row()).label;
        if (role == Qt::ToolTipRole) return rows.at(index.row()).detail;
        return {};
    }
    // Replaces all rows inside a model reset, so the view drops its old indexes before it reads
    // the new list. Changing `rows` without it would leave the view showing stale rows.
    void set(QList<PhSuggestion> list) {
        beginResetModel();
        rows = std::move(list);
        endResetModel();
    }
    QList<PhSuggestion> rows;
};

namespace {

// A suggestion row: a star when it fits the mail, the label in bold, the detail in grey, and the
// source's badge at the right.
class PhRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The same 44 pixels for every row, with or without a detail, which is what the list's uniform
    // item sizes rely on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override { return QSize(option.rect.width(), 44); }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The cast holds only while the view uses the row model directly; a proxy model in between
        // would make it invalid.
        const auto* model = static_cast<const PhRowModel*>(index.model());
        const PhSuggestion& s = model->rows.at(index.row());
        QPainter& p = *painter;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect.adjusted(8, 4, -8, -4);
        if (option.state & QStyle::State_MouseOver) p.fillRect(option.rect, option.palette.color(QPalette::Midlight));
        int left = r.left();
        if (s.primary) {
            p.setPen(QColor(0xF9, 0xA8, 0x25));
            p.drawText(QRect(left, r.top(), 16, r.height()), Qt::AlignCenter, QStringLiteral("★"));
            left += 18;
        }
        // The badge is measured before the label, because the label gets what the badge leaves
        // over.
        QFont badgeFont = option.font;
        scaleFontSize(badgeFont, option.font, 1, -2.5);
        const QString badge = mtplSourceLabel(s.source);
        const QFontMetrics bm(badgeFont);
        const int bw = bm.horizontalAdvance(badge) + 10;
        const QRect badgeBox(r.right() - bw, r.center().y() - bm.height() / 2 - 1, bw, bm.height() + 2);
        QColor tint = phSourceColor(s.source);
        tint.setAlphaF(0.12);
        QPainterPath path;
        path.addRoundedRect(QRectF(badgeBox), 3, 3);
        p.fillPath(path, tint);
        p.setFont(badgeFont);
        p.setPen(phSourceColor(s.source));
        p.drawText(badgeBox, Qt::AlignCenter, badge);
        // With a row 360 wide starting at 0, the content runs from 8 to 351. A badge 50 wide
        // starts at 301, and a star moves the text to 26, so 301 - 8 - 26 = 267 pixels remain. The
        // minimum of 10 keeps the width positive in a very narrow row.
        const int textWidth = std::max(10, badgeBox.left() - 8 - left);
        QFont bold = option.font;
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(option.palette.color(QPalette::Text));
        const QFontMetrics lm(bold);
        // A detail of blanks counts as none, and the label is then centred over the full height of
        // the row instead of taking the upper line.
        const bool withDetail = !s.detail.trimmed().isEmpty();
        const QRect labelBox(left, withDetail ? r.top() : r.top(), textWidth, withDetail ? lm.height() : r.height());
        p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, lm.elidedText(s.label, Qt::ElideRight, textWidth));
        if (withDetail) {
            QFont small = option.font;
            scaleFontSize(small, option.font, 1, -1.5);
            p.setFont(small);
            p.setPen(QColor(Qt::gray));
            const QFontMetrics dm(small);
            p.drawText(QRect(left, labelBox.bottom() + 2, textWidth, dm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       dm.elidedText(s.detail, Qt::ElideRight, textWidth));
        }
        p.restore();
    }
};

} // namespace

// Example: an overlay of 1000 by 800 and a chip 80 by 24 at (900, 600). Below there are 800 - 624
// - 12 = 164 pixels, above 588, so the menu goes up with its height cut to 460. Its left edge is
// pulled from 900 to 1000 - 380 - 8 = 612, and its top is 600 - 4 - 460 = 136.
QRect mtplMenuGeometry(const QRect& anchor, const QSize& overlaySize) {
    const int W = overlaySize.width();
    const int H = overlaySize.height();
    const int w = std::min(W - 16, 380);
    const int below = H - (anchor.bottom() + 1) - 12;
    const int above = anchor.top() - 12;
    const bool down = below >= 300 || below >= above;
    const int h = std::clamp(down ? below : above, 160, 460);
    // The inner maximum keeps the upper bound from falling under 8 in a narrow overlay, since a
    // clamp with crossed bounds is undefined.
    const int left = std::clamp(anchor.left(), 8, std::max(W - w - 8, 8));
    const int top = down ? anchor.bottom() + 1 + 4 : anchor.top() - 4 - h;
    return QRect(left, top, w, h);
}

PlaceholderMenu::PlaceholderMenu(QWidget* parent, const QRect& anchor, const QSize& overlaySize, QString tokenKey, QString lang)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint), _tokenKey(std::move(tokenKey)), _lang(std::move(lang)) {
    setObjectName(QStringLiteral("mtpl-ph-menu"));
    // Sized before the content is built, because the header is elided to the dialog's width. Only
    // the size is used here; whoever shows the menu takes the position from the same function with
    // the same arguments.
    resize(mtplMenuGeometry(anchor, overlaySize).size());
    _content();
}

void PlaceholderMenu::_content() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    auto* header = new QLabel(this);
    header->setObjectName(QStringLiteral("mtpl-ph-header"));
    const QString title = mtplTokenFor(_tokenKey, _lang) + QStringLiteral("  ·  ") + mtplPlaceholderLabel(_tokenKey);
    header->setText(header->fontMetrics().elidedText(title, Qt::ElideRight, std::max(40, geometry().width() - 24)));
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    column->addWidget(header);

    auto* buttons = new QHBoxLayout;
    auto* find = new QPushButton(IconPainter::icon(IconFamily::compact, QStringLiteral("search"), palette().color(QPalette::ButtonText), 16),
                                 phTr("mtpl_findInBody"), this);
    find->setObjectName(QStringLiteral("mtpl-ph-find"));
    auto* type = new QPushButton(phTr("mtpl_typeValue"), this);
    type->setObjectName(QStringLiteral("mtpl-ph-type"));
    for (QPushButton* b : {find, type}) {
        // In a dialog, push buttons react to Enter by default. Turning that off leaves Enter to
        // the search field.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    connect(find, &QPushButton::clicked, this, [this] { _finish({PhPickKind::find, {}}); });
    connect(type, &QPushButton::clicked, this, [this] { _finish({PhPickKind::type, {}}); });
    column->addLayout(buttons);

    if (mtplIsDateKey(_tokenKey)) {
        auto* chips = new QWidget(this);
        auto* flow = new FlowLayout(chips, 4, 4);
        for (const MtplQuickDate& d : mtplQuickDates(_lang)) {
            const QString label = d.days == 0   ? phTr("mtpl_today")
                                  : d.days == 1 ? phTr("mtpl_tomorrow")
                                                : l10n().t(QStringLiteral("mtpl_plusDays"), {{QStringLiteral("n"), d.days}});
            auto* chip = new QPushButton(label, chips);
            chip->setObjectName(QStringLiteral("mtpl-ph-date-%1").arg(d.days));
            chip->setToolTip(d.value);
            chip->setAutoDefault(false);
            // Copied for the click handler, which runs long after the loop's reference to the
            // entry is gone.
            const QString value = d.value;
            connect(chip, &QPushButton::clicked, this, [this, value] { _finish({PhPickKind::value, value}); });
            flow->addWidget(chip);
        }
        auto* pick = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("calendar_month"), palette().color(QPalette::ButtonText), 16),
                                     phTr("mtpl_pickDate"), chips);
        pick->setObjectName(QStringLiteral("mtpl-ph-pick-date"));
        pick->setAutoDefault(false);
        connect(pick, &QPushButton::clicked, this, [this] { _finish({PhPickKind::pickDate, {}}); });
        flow->addWidget(pick);
        column->addWidget(chips);
    }

    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("mtpl-ph-search"));
    _search->setPlaceholderText(phTr("mtpl_searchValues"));
    _search->addAction(IconPainter::icon(IconFamily::compact, QStringLiteral("search"), QColor(Qt::gray), 16), QLineEdit::LeadingPosition);
    // Stays hidden until a list long enough to search arrives.
    _search->hide();
    connect(_search, &QLineEdit::textChanged, this, [this] { _refill(); });
    // Enter takes the first row still shown. When the filter leaves none, the typed text itself,
    // trimmed, becomes the value; with blank text and no rows nothing happens and the menu stays
    // open.
    connect(_search, &QLineEdit::returnPressed, this, [this] {
        const QList<PhSuggestion> list = shown();
        if (!list.isEmpty()) _finish({PhPickKind::value, list.first().value});
        else if (!_search->text().trimmed().isEmpty()) _finish({PhPickKind::value, _search->text().trimmed()});
    });
    column->addWidget(_search);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    _body = new QStackedWidget(this);
    _status = new QLabel(QStringLiteral("…"), _body);
    _status->setObjectName(QStringLiteral("mtpl-ph-status"));
    _status->setAlignment(Qt::AlignCenter);
    _status->setStyleSheet(QStringLiteral("QLabel{color:gray;}"));
    _list = new QListView(_body);
    _list->setObjectName(QStringLiteral("mtpl-ph-list"));
    _list->setUniformItemSizes(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _model = new PhRowModel(_list);
    _list->setModel(_model);
    _list->setItemDelegate(new PhRowDelegate(_list));
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < _model->rows.size()) _finish({PhPickKind::value, _model->rows.at(index.row()).value});
    });
    // The first page added becomes the current one, so the waiting text shows before any refill
    // has run.
    _body->addWidget(_status);
    _body->addWidget(_list);
    column->addWidget(_body, 1);
}

// Runs on its own, without being awaited by the menu's opener. The menu may be closed or deleted
// while the suggestions are pending, so after the wait it is reached only through the guarded
// pointer, and a late result or error for a closed menu is dropped.
QCoro::Task<> PlaceholderMenu::_receive(QCoro::Task<QList<PhSuggestion>> pending) {
    QPointer<PlaceholderMenu> self(this);
    try {
        const QList<PhSuggestion> got = co_await pending;
        if (self && self->isVisible()) self->setSuggestions(got);
    } catch (const std::exception& e) {
        if (self && self->isVisible()) self->setLoadError(QString::fromUtf8(e.what()));
    }
}

void PlaceholderMenu::setSuggestions(QList<PhSuggestion> suggestions) {
    // Counted before the list is moved away. Six suggestions show no search field, seven do.
    const bool searchable = suggestions.size() > 6;
    _suggestions = std::move(suggestions);
    _search->setVisible(searchable);
    if (searchable) _search->setFocus();
    _refill();
}

// An error ends the waiting state. Suggestions that had already arrived stay listed.
void PlaceholderMenu::setLoadError(const QString& error) {
    _loadError = error;
    _refill();
}

// The rows that match the search, in their original order: the text may occur in the value, the
// label or the detail, regardless of case. Blank text matches everything, and before the
// suggestions arrive the result is empty.
QList<PhSuggestion> PlaceholderMenu::shown() const {
    if (!_suggestions) return {};
    const QString q = _search->text().trimmed().toLower();
    if (q.isEmpty()) return *_suggestions;
    QList<PhSuggestion> out;
    for (const PhSuggestion& s : *_suggestions)
        if (s.value.toLower().contains(q) || s.label.toLower().contains(q) || s.detail.toLower().contains(q)) out.append(s);
    return out;
}

// Chooses between three states: still waiting, nothing to list, and rows to show. A failed load,
// an empty list and a search without matches share the second one.
void PlaceholderMenu::_refill() {
    if (!_suggestions && !_loadError) {
        _status->setText(QStringLiteral("…"));
        _body->setCurrentWidget(_status);
        return;
    }
    const QList<PhSuggestion> list = shown();
    if (list.isEmpty()) {
        _model->set({});
        _status->setText(phTr("mtpl_noSuggestions"));
        _body->setCurrentWidget(_status);
        return;
    }
    _model->set(list);
    _body->setCurrentWidget(_list);
}

void PlaceholderMenu::_finish(PhPick pick) {
    // Stored before closing, because accepting emits the signal that the opener waits for, and the
    // opener then reads this field. A menu closed any other way leaves it unset.
    result = std::move(pick);
    accept();
}

QCoro::Task<std::optional<PhPick>> showPlaceholderMenu(QWidget* chip, QString lang, QCoro::Task<QList<PhSuggestion>> suggestions,
                                                       QString tokenKey) {
    // The chip is used only before the first wait, so it may disappear while the menu is open.
    if (!chip || !chip->window()) co_return std::nullopt;
    QWidget* overlay = chip->window();
    const QRect anchor(chip->mapTo(overlay, QPoint(0, 0)), chip->size());
    auto* menu = new PlaceholderMenu(overlay, anchor, overlay->size(), tokenKey, lang);
    // A popup is placed on the screen: the overlay's own position moves it there.
    menu->move(overlay->mapToGlobal(mtplMenuGeometry(anchor, overlay->size()).topLeft()));
    // The overlay owns the menu and can take it down during the wait; the guard then turns the
    // outcome into no pick.
    QPointer<PlaceholderMenu> guard(menu);
    SignalWait closed;
    // Armed before the menu is shown, so that no close can be missed.
    closed.endOn(menu, &QDialog::finished);
    menu->show();
    // Must follow the show: suggestions that are ready already are applied during this call, and
    // they would be dropped if the menu were not yet visible.
    menu->_receive(std::move(suggestions));
    co_await closed;
    if (!guard) co_return std::nullopt;
    const std::optional<PhPick> pick = guard->result;
    // Deleted later rather than at once, since this code can be resumed from within the menu's own
    // signal. The pick is copied out first.
    guard->deleteLater();
    co_return pick;
}

} // namespace zelvora
