/*
 * Finds likely duplicate contacts, lets the user tick groups to merge, and runs the merge as a
 * coroutine behind a modal dialog. The dialog owns the group list and the model edits that same
 * list by reference; a tick in a row or in the select-all box goes through the model, whose signal
 * makes the dialog recount. During a merge, busy flags in the dialog and the model block ticks,
 * cancelling and a second merge. The dialog finishes its overlay with the result, or with an
 * invalid value on cancel, and the function that opened it awaits that answer and reports it.
 */
#include "ui/contacts/contact_cleanup_dialog.h"

#include "repositories/contact_repository.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/icons/icon_painter.h"
#include "util/run_logged.h"
#include "util/state_error.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <chrono>

// Lets the merge result travel in a QVariant from the dialog to the function that opened it. The
// macro has to stand outside the namespace.
Q_DECLARE_METATYPE(zelvora::ContactMergeResult)

namespace zelvora {

namespace {

QString cdupTr(const char* key) { return l10n().tr(QString::fromLatin1(key)); }

const QColor kCdupBlue(0x1E, 0x88, 0xE5);
const QColor kCdupOrange(0xEF, 0x6C, 0x00);
constexpr int kCdupPad = 8;
constexpr int kCdupBox = 20;

// Measuring and painting both take their fonts from here, so the row heights and text widths
// agree.
QFont cdupFont(const QFont& base, int px, bool bold) {
    QFont f = base;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

} // namespace

// ---- model -----------------------------------------------------------------------------------

ContactDupGroupModel::ContactDupGroupModel(QList<DupGroup>& groups, QObject* parent) : QAbstractListModel(parent), _groups(groups) {}

int ContactDupGroupModel::rowCount(const QModelIndex& parent) const {
    // Rows of a flat list have no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : int(_groups.size());
}

// Gives one to three lines: the reasons, the names that differ from the survivor's, and some
// e-mail values. The first is there even if empty, the others only when they have content, so row
// heights vary with the data.
QStringList ContactDupGroupModel::subtitleLines(const DupGroup& g) {
    QStringList lines;
    QStringList reasons;
    // The table fixes the order in which reasons are joined: a group matched by name and e-mail
    // lists the e-mail first.
    const std::pair<DupReason, const char*> names[] = {
        {DupReason::email, "cdup_reasonEmail"}, {DupReason::phone, "cdup_reasonPhone"}, {DupReason::name, "cdup_reasonName"}};
    for (const auto& [reason, key] : names)
        if (g.reasons.count(reason)) reasons << cdupTr(key);
    lines << reasons.join(QStringLiteral(" · "));
    const QString lead = g.survivor.effectiveName();
    QStringList differing;
    for (const Contact& o : g.others) {
        const QString n = o.effectiveName();
        // With a survivor "Ann" and others "Ann", "Ann B" and "Ann B", the line is just "Ann B".
        if (n != lead && !differing.contains(n)) differing << n;
    }
    if (!differing.isEmpty()) lines << differing.join(QStringLiteral(", "));
    QStringList emails;
    for (const Contact& c : g.all())
        for (const ContactField& e : c.emails) {
            // Values are compared after trimming but with case, so two spellings that differ in
            // case both count toward the three.
            const QString v = e.value.trimmed();
            if (!v.isEmpty() && !emails.contains(v) && emails.size() < 3) emails << v;
        }
    if (!emails.isEmpty()) lines << emails.join(QStringLiteral(", "));
    return lines;
}

QVariant ContactDupGroupModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _groups.size()) return {};
    const DupGroup& g = _groups[index.row()];
    switch (role) {
    case Qt::DisplayRole: return g.survivor.effectiveName();
    case Qt::CheckStateRole: return g.selected ? Qt::Checked : Qt::Unchecked;
    case subtitleRole: return subtitleLines(g);
    case othersRole: return int(g.others.size());
    case bigRole: return g.all().size() > kDupAutoSelectMax;
    default: return {};
    }
}

bool ContactDupGroupModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Checked here as well as in flags(), since a caller can reach setData without asking for the
    // flags first. The list must not change under a running merge.
    if (_busy || role != Qt::CheckStateRole || !index.isValid() || index.row() >= _groups.size()) return false;
    _groups[index.row()].selected = value.toInt() == Qt::Checked;
    // The first signal repaints the row, the second makes the dialog recount its summary and
    // buttons.
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    Q_EMIT ticksChanged();
    return true;
}

Qt::ItemFlags ContactDupGroupModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Without ItemIsEnabled the delegate paints the row in disabled colours and leaves its tick
    // alone.
    return _busy ? Qt::ItemNeverHasChildren : (Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren);
}

void ContactDupGroupModel::setBusy(bool busy) {
    _busy = busy;
    // The flags of every row depend on the busy state, so the whole range is announced. An empty
    // list has no last row to name.
    if (!_groups.isEmpty()) Q_EMIT dataChanged(index(0), index(int(_groups.size()) - 1));
}

// Writes the list directly and signals once; a setData for each row would make the dialog recount
// for every group.
void ContactDupGroupModel::setAll(bool selected) {
    if (_busy) return;
    for (DupGroup& g : _groups) g.selected = selected;
    if (!_groups.isEmpty()) Q_EMIT dataChanged(index(0), index(int(_groups.size()) - 1), {Qt::CheckStateRole});
    Q_EMIT ticksChanged();
}

// ---- delegate --------------------------------------------------------------------------------

QSize ContactDupGroupDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Has to add up the same fonts and gaps that paint() uses, or rows would be clipped or
    // overlap. With a title height of 17, a small height of 15 and three lines, the row is 16 + 17
    // + 2 + 45 = 80 pixels.
    const QFontMetrics title(cdupFont(option.font, 14, true));
    const QFontMetrics small(cdupFont(option.font, 12, false));
    const int lines = std::min<int>(3, int(index.data(ContactDupGroupModel::subtitleRole).toStringList().size()));
    return {option.rect.width(), kCdupPad * 2 + title.height() + 2 + lines * small.height()};
}

void ContactDupGroupDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    const QRect r = option.rect;
    const bool enabled = index.flags() & Qt::ItemIsEnabled;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // The box is only drawn, by the application's style; clicks on it are handled for the whole
    // row in editorEvent().
    QStyleOptionButton box;
    box.rect = QRect(r.left() + kCdupPad, r.top() + kCdupPad, kCdupBox, kCdupBox);
    box.state = (checked ? QStyle::State_On : QStyle::State_Off) | (enabled ? QStyle::State_Enabled : QStyle::State_None);
    QApplication::style()->drawControl(QStyle::CE_CheckBox, &box, p);

    const QFont titleFont = cdupFont(option.font, 14, true);
    const QFont smallFont = cdupFont(option.font, 12, false);
    const QFontMetrics tm(titleFont), sm(smallFont);
    int x = r.left() + kCdupPad * 2 + kCdupBox;
    const int right = r.right() - kCdupPad;
    int y = r.top() + kCdupPad;
    const QString badge = QStringLiteral("+") + QString::number(index.data(ContactDupGroupModel::othersRole).toInt());
    const bool big = index.data(ContactDupGroupModel::bigRole).toBool();
    const QString warning = big ? cdupTr("cdup_big") : QString();
    const int badgeW = sm.horizontalAdvance(badge) + 12;
    const int warnW = big ? sm.horizontalAdvance(warning) + 8 : 0;
    // The name gives way first: it gets what the badge, the warning and the gap leave over, but at
    // least 20 pixels. With 500 pixels from x to the right edge, a badge of 30 and a warning of
    // 100, that is 500 - 30 - 100 - 8 = 362.
    const QString name = tm.elidedText(index.data().toString(), Qt::ElideRight, std::max(20, right - x - badgeW - warnW - 8));
    p->setFont(titleFont);
    p->setPen(option.palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p->drawText(QRect(x, y, tm.horizontalAdvance(name) + 2, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    // Moves on by the width of the cut name, so the badge sits right behind it instead of at a
    // fixed column.
    x += tm.horizontalAdvance(name) + 8;
    p->setRenderHint(QPainter::Antialiasing);
    const QRect badgeRect(x, y + (tm.height() - sm.height()) / 2 - 1, badgeW, sm.height() + 2);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0xE3, 0xF2, 0xFD));
    p->drawRoundedRect(badgeRect, 8, 8);
    p->setFont(smallFont);
    p->setPen(kCdupBlue.darker(120));
    p->drawText(badgeRect, Qt::AlignCenter, badge);
    if (big) {
        p->setPen(kCdupOrange);
        // The warning is cut as well, for rows so narrow that the name's minimum has used up its
        // room.
        p->drawText(QRect(badgeRect.right() + 8, y, right - badgeRect.right() - 8, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    sm.elidedText(warning, Qt::ElideRight, right - badgeRect.right() - 8));
    }
    y += tm.height() + 2;
    p->setPen(QColor(0x75, 0x75, 0x75));
    const QStringList lines = index.data(ContactDupGroupModel::subtitleRole).toStringList();
    // x now stands behind the name, so the text column's left edge is worked out afresh.
    const int left = r.left() + kCdupPad * 2 + kCdupBox;
    // The limit of three lines has to match the one in sizeHint().
    for (int i = 0; i < std::min<int>(3, int(lines.size())); ++i) {
        p->drawText(QRect(left, y, right - left, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    sm.elidedText(lines[i], Qt::ElideRight, right - left));
        y += sm.height();
    }
    p->setPen(QColor(0xEE, 0xEE, 0xEE));
    p->drawLine(r.bottomLeft(), r.bottomRight());
    p->restore();
}

bool ContactDupGroupDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) {
    // The whole row is the check box's target, as a check row is.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() != Qt::LeftButton || !option.rect.contains(e->position().toPoint())) return false;
    // A disabled row still takes the click, so that nothing else acts on it, but its tick stays.
    if (!(index.flags() & Qt::ItemIsEnabled)) return true;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // The model stores the tick and sends the signals; the delegate keeps no state of its own.
    model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    return true;
}

// ---- dialog ----------------------------------------------------------------------------------

ContactCleanupDialog::ContactCleanupDialog(QList<DupGroup> groups, QWidget* parent) : QWidget(parent), _groups(std::move(groups)) {
    setObjectName(QStringLiteral("cdup-dialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("auto_awesome"), kCdupBlue, 22));
    titleRow->addWidget(icon);
    auto* title = new QLabel(cdupTr("cdup_title"), this);
    title->setFont(cdupFont(font(), 18, true));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    auto* content = new QWidget(this);
    content->setFixedSize(620, 520);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(6);
    auto* hint = new QLabel(cdupTr("cdup_hint"), content);
    hint->setWordWrap(true);
    hint->setFont(cdupFont(font(), 12, false));
    hint->setStyleSheet(QStringLiteral("color: #757575;"));
    body->addWidget(hint);
    _summary = new QLabel(content);
    _summary->setObjectName(QStringLiteral("cdup-summary"));
    _summary->setFont(cdupFont(font(), 14, true));
    body->addWidget(_summary);
    _all = new QCheckBox(cdupTr("cdup_selectAll"), content);
    _all->setObjectName(QStringLiteral("cdup-all"));
    // Listens to clicked, not toggled, because _rebuild() sets this box from code: with toggled,
    // unticking one row would untick the box, which would then clear every other row. _model is
    // read at the time of the click, so connecting before it is created works.
    connect(_all, &QCheckBox::clicked, this, [this](bool on) { _model->setAll(on); });
    body->addWidget(_all);
    auto* line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    body->addWidget(line);
    // The model refers to this dialog's own list, so _selGroups(), _selRemoved() and the merge see
    // each tick without copying anything back. _groups must stay in place as long as the model is
    // used.
    _model = new ContactDupGroupModel(_groups, this);
    connect(_model, &ContactDupGroupModel::ticksChanged, this, [this] { _rebuild(); });
    _list = new QListView(content);
    _list->setObjectName(QStringLiteral("cdup-list"));
    _list->setModel(_model);
    _list->setItemDelegate(new ContactDupGroupDelegate(_list));
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    body->addWidget(_list, 1);
    _errorLabel = new QLabel(content);
    _errorLabel->setObjectName(QStringLiteral("cdup-error"));
    _errorLabel->setWordWrap(true);
    // An error message may hold any characters; as plain text, markup in it is shown and not
    // interpreted.
    _errorLabel->setTextFormat(Qt::PlainText);
    _errorLabel->setStyleSheet(QStringLiteral("color: #C62828;"));
    body->addWidget(_errorLabel);
    column->addWidget(content);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _cancel = new QPushButton(cdupTr("commonCancel"), this);
    _cancel->setObjectName(QStringLiteral("cdup-cancel"));
    _cancel->setFlat(true);
    connect(_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    buttons->addWidget(_cancel);
    _progress = new QProgressBar(this);
    _progress->setObjectName(QStringLiteral("cdup-progress"));
    // An empty range turns the bar into a busy indicator without a percentage.
    _progress->setRange(0, 0);
    _progress->setFixedSize(18, 18);
    _progress->setTextVisible(false);
    buttons->addWidget(_progress);
    _mergeButton = new QPushButton(this);
    _mergeButton->setObjectName(QStringLiteral("cdup-merge"));
    _mergeButton->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("content_copy"), Qt::white, 16));
    _mergeButton->setStyleSheet(QStringLiteral("QPushButton { background: #1E88E5; color: white; padding: 6px 14px; border-radius: 6px; border: none; }"
                                               "QPushButton:disabled { background: #BDBDBD; }"));
    connect(_mergeButton, &QPushButton::clicked, this, [this] { _merge(); });
    buttons->addWidget(_mergeButton);
    column->addLayout(buttons);

    // The dialog keeps a tap outside from closing it, never the keyboard's way out.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut works while the focus is on the dialog or any widget inside it, and not from
    // elsewhere in the window.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, [this] { cancel(); });
    // Comes last, as it writes to widgets created throughout the constructor.
    _rebuild();
}

int ContactCleanupDialog::_selGroups() const {
    return int(std::count_if(_groups.cbegin(), _groups.cend(), [](const DupGroup& g) { return g.selected; }));
}

// Counts the contacts that would go: a ticked group loses its others and keeps its survivor.
int ContactCleanupDialog::_selRemoved() const {
    int n = 0;
    for (const DupGroup& g : _groups)
        if (g.selected) n += int(g.others.size());
    return n;
}

// Brings the widgets in line with the ticks, the busy flag and the error. Code that changes one of
// these has to call it afterwards, or the dialog shows the old state.
void ContactCleanupDialog::_rebuild() {
    const int g = _selGroups();
    const int now = int(ContactRepository::instance().contacts().size());
    // With 120 contacts and two ticked groups holding 1 and 2 others, g is 2, n is 120 and k is
    // 117.
    _summary->setText(l10n().t(QStringLiteral("cdup_summary"),
                               {{QStringLiteral("g"), g}, {QStringLiteral("n"), now}, {QStringLiteral("k"), now - _selRemoved()}}));
    // Ticked only when every group is. The test for an empty list keeps 0 == 0 from ticking it.
    _all->setChecked(!_groups.isEmpty() && g == int(_groups.size()));
    _all->setEnabled(!_busy);
    _errorLabel->setText(_error.value_or(QString()));
    _errorLabel->setVisible(_error.has_value());
    _cancel->setEnabled(!_busy);
    _mergeButton->setText(l10n().t(QStringLiteral("cdup_merge"), {{QStringLiteral("g"), g}}));
    _mergeButton->setEnabled(!_busy && g > 0);
    _progress->setVisible(_busy);
}

void ContactCleanupDialog::cancel() {
    // While a merge runs the dialog stays open, so that the outcome has a place to be shown.
    if (_busy) return;
    // An invalid value tells the waiting function that nothing was merged.
    ModalOverlay::finishFrom(this, QVariant());
}

void ContactCleanupDialog::_merge() {
    if (_busy || _selGroups() == 0) return;
    runLogged(QStringLiteral("contact clean-up merge"), _mergeTask());
}

QCoro::Task<> ContactCleanupDialog::_mergeTask() {
    // The dialog may be deleted while the merge is awaited, so after the co_await this pointer is
    // checked before any member is touched, in the success path and in the error path.
    QPointer<ContactCleanupDialog> self(this);
    _busy = true;
    _error.reset();
    _model->setBusy(true);
    _rebuild();
    // This copy lives in the coroutine's frame, so it stays valid through the await even if the
    // dialog and its list are gone.
    const QList<DupGroup> groups = _groups;
    try {
        auto merging = applyContactMerges(groups);
        const ContactMergeResult result = co_await std::move(merging);
        if (!self) co_return;
        _result = result;
        // The busy state is left on after success, so no second merge can start while the overlay
        // closes.
        ModalOverlay::finishFrom(this, QVariant::fromValue(result));
    } catch (const std::exception& e) {
        if (!self) co_return;
        // A StateError supplies its own message; other exceptions give what(), read as UTF-8.
        const auto* state = dynamic_cast<const StateError*>(&e);
        // A failure makes the dialog usable again with the ticks as they were. The message stays
        // visible until the next attempt clears it.
        _busy = false;
        _error = state ? state->message() : QString::fromUtf8(e.what());
        _model->setBusy(false);
        _rebuild();
    }
}

// Merges duplicate groups in the store before it looks for duplicate contacts and opens the
// dialog, so that first step stands even if the user cancels.
QCoro::Task<> showContactCleanupDialog(QWidget* context) {
    // Tested before context is used below, since the widget may be gone once the dialog has been
    // awaited.
    StillShownGuard shown(context);
    const auto snack = [&](const QString& text, std::optional<std::chrono::microseconds> duration = std::nullopt) {
        // Does nothing when the guard has turned false or no host is found, so callers can report
        // without checks of their own.
        if (!shown || !SnackBarHost::of(context)) return;
        TimedSnackBarOptions options;
        options.duration = duration;
        SnackBarHost::showMessage(context, text, options);
    };
    auto& store = ContactRepository::instance();
    int mergedGroups = 0;
    QList<DupGroup> groups;
    try {
        if (!store.loaded()) store.reload();
        // Runs before the search, so that groupsOf() is asked about the store as it is after the
        // group merge.
        mergedGroups = store.mergeDuplicateGroups();
        groups = findContactDuplicates(store.contacts(), [&store](const QString& id) { return store.groupsOf(id); });
    } catch (const std::exception& e) {
        if (shown) SnackBarHost::showError(context, e);
        co_return;
    }
    if (mergedGroups > 0) snack(l10n().t(QStringLiteral("gdup_done"), {{QStringLiteral("n"), mergedGroups}}));
    if (groups.isEmpty()) {
        // Says that nothing was found only if the first step merged nothing either; otherwise its
        // own message has already been sent.
        if (mergedGroups == 0) snack(cdupTr("cdup_none"));
        co_return;
    }
    if (!shown) co_return;
    // The search above ends the function on an empty list, so the dialog opens with at least one
    // group.
    auto* dialog = new ContactCleanupDialog(std::move(groups));
    auto opened = ModalOverlay::open(context, dialog, false);
    const QVariant answer = co_await std::move(opened);
    // A cancelled dialog answers with an invalid value and ends here without a message.
    if (!answer.isValid() || !answer.canConvert<ContactMergeResult>()) co_return;
    const ContactMergeResult result = answer.value<ContactMergeResult>();
    QStringList lines{l10n().t(QStringLiteral("cdup_done"), {{QStringLiteral("a"), result.before}, {QStringLiteral("b"), result.after}})};
    // The backup path gets a second line, and only when there is one.
    if (!result.backupPath.isEmpty()) lines << l10n().t(QStringLiteral("cdup_backup"), {{QStringLiteral("path"), result.backupPath}});
    snack(lines.join(QLatin1Char('\n')), std::chrono::seconds(8));
}

} // namespace zelvora
