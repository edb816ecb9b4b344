/*
 * Shows import candidates in a searchable tick list inside a modal panel and answers a coroutine
 * with the positions the user kept, or with nothing on cancel. A position is an index into the
 * original candidate list and stays fixed; a row is an index into the filtered list, so the two
 * differ as soon as a search hides something. The model holds ticks by position, the delegate
 * paints them, and the picker turns clicks and typing into model calls. Ticking reports back
 * through pickedChanged, while filtering doesn't, so the picker refreshes its labels itself after
 * a search. Ticks survive filtering, and hidden ticked candidates are imported too.
 */
#include "ui/contacts/contact_import_picker.h"

#include "services/contacts/contact_file_import.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/icons/icon_painter.h"

#include <QApplication>
#include <QCheckBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

const QColor kCtiAccent(0x1D, 0x60, 0x73);
const QColor kCtiGrey(0x88, 0x88, 0x88);

// A check row: the box, the name (grey, with the "exists" badge, for a duplicate) and one line of
// phone, e-mail address and organisation. Only the rows in view are painted.
class CandidateDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height ignores the index because the list uses uniform item sizes, so a row without a
    // second line is as tall as the others. With a font height of 18 this gives 52 pixels; paint()
    // uses 8 above, 18 for the name, 2 between and 18 for the subtitle, which leaves 6 below.
    // Changing the offsets there means changing the 16 here.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), QFontMetrics(option.font).height() * 2 + 16};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        const QRect r = option.rect;
        const bool dup = index.data(ContactCandidateModel::duplicateRole).toBool();
        QStyleOptionButton box;
        box.rect = QRect(r.left() + 16, r.center().y() - 9, 18, 18);
        // A duplicate's box lacks State_Enabled, so the style draws it as disabled, matching
        // toggle(), which refuses such a position.
        box.state = dup ? QStyle::State_Off : QStyle::State_Enabled;
        box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p);
        const int left = r.left() + 56;
        QFont f = option.font;
        const QFontMetrics fm(f);
        const QString subtitle = index.data(ContactCandidateModel::subtitleRole).toString();
        // Without a subtitle the single line is centred in the row instead of leaving the lower
        // half blank.
        const int top = subtitle.isEmpty() ? r.center().y() - fm.height() / 2 : r.top() + 8;
        int right = r.right() - 12;
        if (dup) {
            QFont small = f;
            // pixelSize() is -1 when the font was set in points, and then 10 is used. Otherwise
            // the badge is two pixels smaller than the name but at least 9: 14 gives 12, and 10
            // gives 9.
            small.setPixelSize(std::max(9, f.pixelSize() > 0 ? f.pixelSize() - 2 : 10));
            const QFontMetrics sm(small);
            const QString badge = L10nService::instance().tr(QStringLiteral("cti_exists"));
            const int w = sm.horizontalAdvance(badge) + 10;
            const QRect b(right - w, top + (fm.height() - sm.height()) / 2 - 1, w, sm.height() + 2);
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0xEE, 0xEE, 0xEE));
            p->drawRoundedRect(b, 4, 4);
            p->setFont(small);
            p->setPen(kCtiGrey);
            p->drawText(b, Qt::AlignCenter, badge);
            // The name must end before the badge. In a row from 0 to 499 the right limit is 487; a
            // badge 50 wide starts at 437, so the name may run from 56 to 429 and is elided beyond
            // that.
            right = b.left() - 8;
        }
        p->setFont(f);
        p->setPen(dup ? kCtiGrey : QColor(0x22, 0x22, 0x22));
        const QRect titleRect(left, top, right - left, fm.height());
        p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, titleRect.width()));
        if (!subtitle.isEmpty()) {
            p->setPen(kCtiGrey);
            // The badge sits on the name's line only, so the subtitle may use the full width
            // again.
            const QRect sub(left, top + fm.height() + 2, r.right() - 12 - left, fm.height());
            p->drawText(sub, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(subtitle, Qt::ElideRight, sub.width()));
        }
        // The thin divider under the row, indented past the box.
        p->setPen(QColor(0xEE, 0xEE, 0xEE));
        p->drawLine(left, r.bottom(), r.right(), r.bottom());
        p->restore();
    }
};

} // namespace

// The tick and shown flags are indexed by position and keep their size for the model's life; only
// _visible changes with a search. Everything that isn't a duplicate starts ticked.
ContactCandidateModel::ContactCandidateModel(const QList<ContactImportCandidate>& candidates, QObject* parent)
    : QAbstractListModel(parent), _candidates(candidates), _ticked(size_t(candidates.size()), 0),
      _shown(size_t(candidates.size()), 1) {
    _visible.resize(candidates.size());
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        // Search keys are built here only for candidates that came without their own. _keysAt()
        // depends on this: it dereferences the lookup without checking, so each position needs
        // keys in one of the two places.
        if (!candidates[i].keys) _keys.insert(int(i), ContactSearchKeys::of(candidates[i].contact));
        _visible[i] = int(i);
        if (candidates[i].duplicate) ++_duplicates;
        else _ticked[size_t(i)] = 1;
    }
    _pickedCount = int(candidates.size()) - _duplicates;
    // Fills the counters for the visible rows, which the loop above leaves alone.
    _count();
}

int ContactCandidateModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_visible.size());
}

QVariant ContactCandidateModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _visible.size()) return {};
    // From here on everything goes by position; using the row would show the wrong contact as soon
    // as a filter is active.
    const int pos = _visible[index.row()];
    const ContactImportCandidate& cand = _candidates[pos];
    switch (role) {
    case Qt::DisplayRole: return cand.contact.effectiveName();
    case Qt::CheckStateRole: return !cand.duplicate && isPicked(pos) ? Qt::Checked : Qt::Unchecked;
    case duplicateRole: return cand.duplicate;
    // Built from the position, so a contact keeps the same key whichever row a search moves it to.
    case keyRole: return QStringLiteral("cti-row-%1").arg(pos);
    case positionRole: return pos;
    case subtitleRole: {
        QStringList parts;
        const Contact& c = cand.contact;
        if (!c.phones.isEmpty()) parts << c.phones.first().value;
        if (!c.emails.isEmpty()) parts << c.emails.first().value;
        if (!c.organization.isEmpty()) parts << c.organization;
        return parts.join(QStringLiteral(" · "));
    }
    default: return {};
    }
}

// Returns a reference into one of the two containers, so the caller must keep both alive and
// unchanged while using it.
const ContactSearchKeys& ContactCandidateModel::_keysAt(const QList<ContactImportCandidate>& candidates,
                                                         const QHash<int, ContactSearchKeys>& keys, int position) {
    const std::optional<ContactSearchKeys>& own = candidates[position].keys;
    return own ? *own : *keys.constFind(position);
}

const ContactSearchKeys& ContactCandidateModel::_keysAt(int position) const {
    return _keysAt(_candidates, _keys, position);
}

// Expects a query already in lower case, since the comparison is case-sensitive. Name and
// organisation are tried first, then phone digits, then e-mail addresses; one hit is enough.
bool ContactCandidateModel::_matches(const ContactSearchKeys& k, const QString& lowered, const QString& digits) {
    if (k.name.contains(lowered) || k.organization.contains(lowered)) return true;
    // Every string contains the empty string, so without this test a query with no digits would
    // match each contact that has a phone number.
    if (!digits.isEmpty())
        for (const QString& d : k.phoneDigits)
            if (d.contains(digits)) return true;
    for (const QString& e : k.emails)
        if (e.contains(lowered)) return true;
    return false;
}

bool ContactCandidateModel::matches(int position, const QString& query) const {
    if (query.isEmpty()) return true;
    const QString q = query.toLower();
    return _matches(_keysAt(position), q, ContactSearchKeys::digitsOf(q));
}

// Works only on its arguments and not on a model, which lets the picker run it on a worker thread.
// The positions come out in ascending order, so a filtered list keeps the original order.
QList<int> ContactCandidateModel::matching(const QList<ContactImportCandidate>& candidates,
                                           const QHash<int, ContactSearchKeys>& keys, const QString& query) {
    QList<int> out;
    const QString q = query.toLower();
    const QString digits = ContactSearchKeys::digitsOf(q);
    for (int i = 0; i < candidates.size(); ++i)
        if (q.isEmpty() || _matches(_keysAt(candidates, keys, i), q, digits)) out << i;
    return out;
}

void ContactCandidateModel::setQuery(const QString& query) {
    setVisible(matching(_candidates, _keys, query));
}

// Replaces the rows with the given positions, which must be valid indexes because the flags are
// written unchecked. Ticks are left as they are. The counters are renewed before the reset ends,
// so a view that reads the model afterwards finds rows and counts in agreement.
void ContactCandidateModel::setVisible(QList<int> positions) {
    beginResetModel();
    // Clearing just the old rows' flags is enough, as no others are set.
    for (const int p : std::as_const(_visible)) _shown[size_t(p)] = 0;
    _visible = std::move(positions);
    for (const int p : std::as_const(_visible)) _shown[size_t(p)] = 1;
    _count();
    endResetModel();
}

// Recounts the visible rows that can be ticked and those that are. Duplicates count in neither, so
// they don't keep "all" from being reached.
void ContactCandidateModel::_count() {
    _visibleSelectable = 0;
    _visibleTicked = 0;
    for (const int p : std::as_const(_visible)) {
        if (_candidates[p].duplicate) continue;
        ++_visibleSelectable;
        if (_ticked[size_t(p)]) ++_visibleTicked;
    }
}

// Includes ticked candidates that the current search hides.
QSet<int> ContactCandidateModel::picked() const {
    QSet<int> out;
    for (size_t p = 0; p < _ticked.size(); ++p)
        if (_ticked[p]) out.insert(int(p));
    return out;
}

// Takes a position, not a row. Positions out of range and duplicates are ignored without a signal.
void ContactCandidateModel::toggle(int position) {
    if (position < 0 || position >= _candidates.size() || _candidates[position].duplicate) return;
    char& ticked = _ticked[size_t(position)];
    ticked = !ticked;
    const int step = ticked ? 1 : -1;
    _pickedCount += step;
    // _visibleTicked covers visible rows only, so a hidden position changes the total but not this
    // counter.
    if (_shown[size_t(position)]) _visibleTicked += step;
    // Turns the position back into a row: with 0, 3 and 7 visible, position 3 is row 1. A hidden
    // position gives -1 and there is no row to repaint, but pickedChanged is still sent because
    // the total changed.
    const qsizetype row = _visible.indexOf(position);
    if (row >= 0) Q_EMIT dataChanged(index(int(row)), index(int(row)), {Qt::CheckStateRole});
    Q_EMIT pickedChanged();
}

QList<int> ContactCandidateModel::selectable() const {
    QList<int> out;
    for (int pos : _visible)
        if (!_candidates[pos].duplicate) out << pos;
    return out;
}

// Acts on the visible rows only, so a search followed by this call ticks or unticks just the
// matches. If two of three selectable rows are ticked, the first call ticks the third and the next
// one unticks all three.
void ContactCandidateModel::toggleAllSelectable() {
    const char tick = allSelectablePicked() ? 0 : 1;
    for (const int p : std::as_const(_visible)) {
        // Rows already in the wanted state are skipped, otherwise _pickedCount would count them
        // twice.
        if (_candidates[p].duplicate || _ticked[size_t(p)] == tick) continue;
        _ticked[size_t(p)] = tick;
        _pickedCount += tick ? 1 : -1;
    }
    _count();
    // One signal spans all rows instead of one for each. With no rows the last index would be -1,
    // hence the test.
    if (!_visible.isEmpty()) Q_EMIT dataChanged(index(0), index(int(_visible.size()) - 1), {Qt::CheckStateRole});
    Q_EMIT pickedChanged();
}

ContactImportPicker::ContactImportPicker(QList<ContactImportCandidate> candidates, const QString& title, QWidget* parent)
    : QWidget(parent), _candidates(std::move(candidates)) {
    setObjectName(QStringLiteral("contactImportPicker"));
    L10nService& l10n = L10nService::instance();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 12);
    col->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("cti-header"));
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, kCtiAccent);
    hp.setColor(QPalette::WindowText, Qt::white);
    header->setPalette(hp);
    auto* hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(16, 10, 8, 10);
    auto* icon = new QLabel(header);
    icon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("people"), Qt::white, 22));
    hrow->addWidget(icon);
    auto* titleLabel = new QLabel(title, header);
    titleLabel->setObjectName(QStringLiteral("cti-title"));
    titleLabel->setTextFormat(Qt::PlainText);
    QFont tf = titleLabel->font();
    tf.setBold(true);
    tf.setPixelSize(16);
    titleLabel->setFont(tf);
    hrow->addWidget(titleLabel, 1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("cti-close"));
    close->setAutoRaise(true);
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), Qt::white, 20));
    close->setToolTip(l10n.tr(QStringLiteral("commonCancel")));
    hrow->addWidget(close);
    col->addWidget(header);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 10, 16, 0);
    body->setSpacing(8);
    _searchBox = new QLineEdit(this);
    _searchBox->setObjectName(QStringLiteral("cti-search"));
    _searchBox->setPlaceholderText(l10n.tr(QStringLiteral("cti_search")));
    _searchBox->addAction(IconPainter::icon(IconFamily::compact, QStringLiteral("search"), kCtiGrey, 16), QLineEdit::LeadingPosition);
    body->addWidget(_searchBox);
    auto* allRow = new QHBoxLayout;
    _all = new QCheckBox(this);
    _all->setObjectName(QStringLiteral("cti-all"));
    allRow->addWidget(_all);
    _summary = new QLabel(this);
    _summary->setObjectName(QStringLiteral("cti-summary"));
    QPalette sp = _summary->palette();
    sp.setColor(QPalette::WindowText, kCtiGrey);
    _summary->setPalette(sp);
    allRow->addWidget(_summary, 1);
    body->addLayout(allRow);
    col->addLayout(body);

    // Must use the member: the constructor's parameter has already been moved from.
    _model = new ContactCandidateModel(_candidates, this);
    _list = new QListView(this);
    _list->setObjectName(QStringLiteral("cti-list"));
    _list->setModel(_model);
    _list->setItemDelegate(new CandidateDelegate(_list));
    _list->setUniformItemSizes(true);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setFrameShape(QFrame::StyledPanel);
    // The list and the "none" label have the same stretch, and _refresh() shows exactly one of
    // them, so they take turns filling the same space.
    col->addWidget(_list, 1);
    _none = new QLabel(l10n.tr(QStringLiteral("cti_none")), this);
    _none->setObjectName(QStringLiteral("cti-none"));
    _none->setAlignment(Qt::AlignCenter);
    _none->setPalette(sp);
    col->addWidget(_none, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 10, 16, 0);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), this);
    cancel->setObjectName(QStringLiteral("cti-cancel"));
    cancel->setFlat(true);
    buttons->addWidget(cancel);
    _import = new QPushButton(this);
    _import->setObjectName(QStringLiteral("cti-import"));
    _import->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("download"), Qt::white, 18));
    // The background repeats kCtiAccent as text; a change of the accent colour has to be made in
    // both places.
    _import->setStyleSheet(QStringLiteral("QPushButton { background: #1D6073; color: white; border-radius: 6px; padding: 6px 14px; }"
                                          "QPushButton:disabled { background: #B8C7CC; }"));
    buttons->addWidget(_import);
    col->addLayout(buttons);

    // Trimming makes a query of blanks count as empty, which shows all candidates.
    connect(_searchBox, &QLineEdit::textChanged, this, [this](const QString& text) { _search(text.trimmed()); });
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& i) { _model->toggle(i.data(ContactCandidateModel::positionRole).toInt()); });
    // Listens to clicked, which setChecked() doesn't emit, so _refresh() can set the box without
    // starting another toggle. The click has already flipped the box by itself; the refresh that
    // follows sets it to what the model says.
    connect(_all, &QCheckBox::clicked, this, [this] { _model->toggleAllSelectable(); });
    connect(_model, &ContactCandidateModel::pickedChanged, this, [this] { _refresh(); });
    // An invalid QVariant stands for cancel; showContactImportPicker() turns it into nullopt.
    connect(close, &QToolButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    connect(_import, &QPushButton::clicked, this, [this] {
        // In list order without a sort: a large file's picker holds hundreds of thousands.
        QList<int> out;
        out.reserve(_model->pickedCount());
        for (int p = 0; p < _model->count(); ++p)
            if (_model->isPicked(p)) out << p;
        ModalOverlay::finishFrom(this, QVariant::fromValue(out));
    });
    _refresh();
}

ContactImportPicker::~ContactImportPicker() {
    // Often the last holder of the candidates: hundreds of thousands take a while to free.
    letGoOnWorker(std::move(_candidates));
}

void ContactImportPicker::_search(const QString& query) {
    // Each search takes a new number. If "an" is still running as 1 when "ann" starts as 2, the
    // result of 1 no longer equals the counter and is dropped, even if it arrives last.
    const quint64 generation = ++_searchGeneration;
    if (_model->count() < kSearchOnWorkerFrom) {
        _model->setQuery(query);
        // setVisible() doesn't send pickedChanged, so the box, the labels and the empty state have
        // to be renewed here.
        _refresh();
        return;
    }
    // Hundreds of thousands of rows are searched on a worker; only the newest answer shows.
    auto* watcher = new QFutureWatcher<QList<int>>(this);
    // Connected before setFuture(), so a search that finishes at once isn't missed. The watcher is
    // a child of the picker and goes with it, so this doesn't run on a destroyed picker.
    connect(watcher, &QFutureWatcher<QList<int>>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != _searchGeneration) return;
        _model->setVisible(watcher->result());
        _refresh();
    });
    // The candidates, keys and query are captured by value, so the worker reads neither the picker
    // nor its model and may outlast both.
    watcher->setFuture(QtConcurrent::run([candidates = _candidates, keys = _model->ownKeys(), query] {
        return ContactCandidateModel::matching(candidates, keys, query);
    }));
}

void ContactImportPicker::_refresh() {
    L10nService& l10n = L10nService::instance();
    const QSignalBlocker block(_all);
    _all->setEnabled(_model->hasSelectable());
    _all->setChecked(_model->allSelectablePicked());
    const int picked = _model->pickedCount();
    // The first number is the full candidate count, not the filtered one. Ten candidates with
    // three duplicates and six ticks give n 10, dup 3 and sel 6, and the import button shows 6
    // whatever the search hides.
    _summary->setText(l10n.t(QStringLiteral("cti_summary"), {{QStringLiteral("n"), _model->count()},
                                                             {QStringLiteral("dup"), _model->duplicates()},
                                                             {QStringLiteral("sel"), picked}}));
    _import->setText(l10n.t(QStringLiteral("cti_importN"), {{QStringLiteral("n"), picked}}));
    // With nothing ticked the button is disabled, so it can't answer with an empty list.
    _import->setEnabled(picked > 0);
    const bool empty = _model->visible().isEmpty();
    _list->setVisible(!empty);
    _none->setVisible(empty);
}

ContactImportOverlay::ContactImportOverlay(QWidget* host, QWidget* content) : ModalOverlay(host, content, Placement::centre) {
    setObjectName(QStringLiteral("contactImportOverlay"));
    // While the base constructor runs, virtual calls don't reach this class's panelGeometry(), so
    // the layout is done here, where they do.
    relayout();
}

// Narrow hosts get the whole area. Otherwise the panel is centred inside a 24 pixel margin and
// capped at 560 by 680: a 1000 by 800 overlay leaves room for 952 by 752, so the panel starts at
// 220, 60.
QRect ContactImportOverlay::panelGeometry() const {
    if (width() < kFullScreenBelow) return rect();
    const QRect room = rect().adjusted(24, 24, -24, -24);
    const QSize s(std::min(560, room.width()), std::min(680, room.height()));
    return {room.left() + (room.width() - s.width()) / 2, room.top() + (room.height() - s.height()) / 2, s.width(), s.height()};
}

// The arguments are taken by value, so the coroutine owns them across its suspension. The answer
// holds positions in the list passed in, so the caller has to keep its own copy in the same order
// to look them up.
QCoro::Task<std::optional<QList<int>>> showContactImportPicker(QWidget* context, QList<ContactImportCandidate> candidates, QString title) {
    auto* overlay = new ContactImportOverlay(SnackBarHost::surfaceFor(context), new ContactImportPicker(std::move(candidates), title));
    auto waiting = overlay->result();
    const QVariant answer = co_await waiting;
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.value<QList<int>>();
}

} // namespace zelvora
