/*
 * Builds a contacts screen of groups, list and detail side by side, and folds it to one pane at a
 * time once the page is narrower than kNarrowBelow. The page holds the ticked ids, the open
 * contact, the saved queries and the group state; a handler changes that state first and then
 * calls the refresh that shows it. Store changes, opened rows and open requests go through
 * _refresh, which redraws list, detail, toolbar and layout, while typing in the search box redraws
 * the list alone. Searching runs over case-folded texts cached per store generation. Bulk commands
 * look the ticked ids up in the store when they start, so ids that have gone drop out.
 */
#include "ui/contacts/contacts_page.h"

#include "platform/preferences.h"
#include "repositories/contact_repository.h"
#include "repositories/email_account_repository.h"
#include "services/contacts/contact_open_request.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/flow_layout.h"
#include "ui/common/gestures/page_pop_guard.h"
#include "ui/common/pane_resizer.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/contacts/contact_cleanup_dialog.h"
#include "ui/contacts/contact_detail_view.h"
#include "ui/contacts/contacts_import_export.h"
#include "ui/contacts/contact_list_model.h"
#include "ui/contacts/contact_row_drag.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/theme/scaled_font.h"
#include "util/run_logged.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

QString ctpTr(const char* key) { return l10n().tr(QString::fromLatin1(key)); }

// Adding the line to a layout reparents it to that layout's widget, so the parent given here only
// owns it until then.
QFrame* ctpDivider(QWidget* parent, QFrame::Shape shape = QFrame::HLine) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return line;
}

} // namespace

// An empty onBack is allowed: the toolbar's back button is then disabled and Escape has no last
// step. The closing _refresh has to stay at the end, because it and _relayout use the panes, model
// and labels without null checks.
ContactsPage::ContactsPage(std::function<void()> onBack, QWidget* parent) : QWidget(parent), _onBack(std::move(onBack)) {
    setObjectName(QStringLiteral("contacts-page"));
    // The page takes focus itself, so the shortcuts below have a focused widget to work from when
    // no child holds the focus.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _toolbar = new QWidget(this);
    _toolbar->setObjectName(QStringLiteral("ct-toolbar"));
    _toolbarRow = new QHBoxLayout(_toolbar);
    _toolbarRow->setContentsMargins(6, 4, 6, 4);
    column->addWidget(_toolbar);
    column->addWidget(ctpDivider(this));

    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // This pane, the chips of the narrow layout and the drawer are all given the same _groups, and
    // each reports a change through _groupsChanged so that the others are rebuilt with it.
    _groupsPane = new ContactGroupsPane(_groups, [this] { _groupsChanged(); }, {}, body);
    row->addWidget(_groupsPane);
    _groupsResizer = new PaneResizer(
        [this](double delta) {
            // Clamping the stored width at each step means a drag past the limit builds up no
            // hidden distance: at 350 a move of +30 gives 360, and a following -10 gives 350 at
            // once.
            _groupsWidth = std::clamp(_groupsWidth + delta, 150.0, 360.0);
            _relayout();
        },
        [this] {
            try {
                Preferences::instance().setDouble(kGroupsWidthKey, _groupsWidth);
            } catch (const std::exception&) {
                // The width is only a convenience; the next drag tries again.
            }
        },
        body);
    _groupsResizer->setObjectName(QStringLiteral("ct-groups-resizer"));
    row->addWidget(_groupsResizer);
    _buildListPane();
    row->addWidget(_listPane);
    _resizer = new PaneResizer(
        [this](double delta) {
            // Unlike the groups pane, the upper limit here moves with the page width, so it is
            // worked out again for each step.
            _listWidth = std::clamp(_listWidth + delta, 220.0, _listMax());
            _relayout();
        },
        [this] {
            try {
                Preferences::instance().setDouble(kListWidthKey, _listWidth);
            } catch (const std::exception&) {
                // The width is only a convenience; the next drag tries again.
            }
        },
        body);
    _resizer->setObjectName(QStringLiteral("ct-list-resizer"));
    row->addWidget(_resizer);

    _detailColumn = new QWidget(body);
    auto* detail = new QVBoxLayout(_detailColumn);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(0);
    _backBar = new QWidget(_detailColumn);
    _backBar->setObjectName(QStringLiteral("ct-back-bar"));
    auto* barRow = new QHBoxLayout(_backBar);
    barRow->setContentsMargins(4, 2, 4, 2);
    auto* backToList = new QToolButton(_backBar);
    backToList->setObjectName(QStringLiteral("ct-back-to-list"));
    backToList->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    backToList->setArrowType(Qt::LeftArrow);
    backToList->setText(ctpTr("mlay_backToList"));
    connect(backToList, &QToolButton::clicked, this, [this] {
        _detailShown = false;
        _relayout();
    });
    barRow->addWidget(backToList);
    barRow->addStretch();
    detail->addWidget(_backBar);
    detail->addWidget(ctpDivider(_backBar));
    _detailStack = new QStackedWidget(_detailColumn);
    _selectHint = new QLabel(ctpTr("contactsSelectHint"), _detailStack);
    _selectHint->setObjectName(QStringLiteral("ct-select-hint"));
    _selectHint->setAlignment(Qt::AlignCenter);
    _selectHint->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    // The hint stays in the stack for good; _refreshDetail goes back to it whenever no contact is
    // open.
    _detailStack->addWidget(_selectHint);
    detail->addWidget(_detailStack, 1);
    row->addWidget(_detailColumn, 1);
    column->addWidget(body, 1);

    // Each key is paired with a member function, so the loop below gives them all the same
    // context, text field check and enabling. A new key needs only a row here.
    const struct {
        QKeySequence keys;
        void (ContactsPage::*run)();
    } keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_A), &ContactsPage::_selectAllVisible},
        {QKeySequence(Qt::META | Qt::Key_A), &ContactsPage::_selectAllVisible},
        {QKeySequence(Qt::Key_Delete), &ContactsPage::_deleteSelected},
        {QKeySequence(Qt::META | Qt::Key_Backspace), &ContactsPage::_deleteSelected},
        {QKeySequence(Qt::Key_Escape), &ContactsPage::_escape},
    };
    for (const auto& k : keys) {
        auto* shortcut = new QShortcut(k.keys, this);
        // Fires while the page or one of its child widgets has the focus, so the keys do not act
        // for other parts of the same window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, run = k.run] {
            if (!_focusInTextField()) (this->*run)();
        });
        // Kept so that _updateShortcuts can switch them all when the focus moves.
        _shortcuts << shortcut;
    }
    connect(qApp, &QApplication::focusChanged, this, [this] { _updateShortcuts(); });
    // Mouse presses land on the child widgets, not on the page, so the edge drag can only be
    // followed from a filter on the whole application. The destructor takes it off again.
    qApp->installEventFilter(this);

    // A back while the narrow layout shows a contact returns to the list instead of leaving.
    auto* guard = PagePopGuard::install(this, PagePopGuard::Check([this] { return !detailShownNarrow(); }));
    // The guard refuses the back exactly when a contact covers the narrow layout; the refusal is
    // then turned into the step back to the list.
    connect(guard, &PagePopGuard::refused, this, [this] {
        _detailShown = false;
        _relayout();
    });

    auto& store = ContactRepository::instance();
    // The load waits for the event loop, by which time the constructor has finished and the
    // changed signal below is connected. With the page as context the call is dropped if the page
    // is destroyed first.
    if (!store.loaded()) {
        QTimer::singleShot(0, this, [] {
            try {
                ContactRepository::instance().reload();
            } catch (const std::exception&) {
                // The list stays empty; the home screen reports a store it cannot open.
            }
        });
    }
    if (!EmailAccountRepository::instance().loaded()) {
        QTimer::singleShot(0, this, [] {
            try {
                EmailAccountRepository::instance().reload();
            } catch (const std::exception&) {
                // The mail command asks again when it needs the accounts.
            }
        });
    }
    connect(&store, &ContactRepository::changed, this, [this] { _refresh(); });
    // Queued behind the reload above, so the merge comes after it when both are needed.
    QTimer::singleShot(0, this, [] {
        try {
            ContactRepository::instance().mergeDuplicateGroups();
        } catch (const std::exception&) {
            // Duplicate groups stay until the clean-up merges them.
        }
    });
    // Has to come before the closing _refresh, whose _relayout sizes the panes from these widths.
    _loadWidths();
    // Requests made while the page exists arrive by this signal. One set before the page was built
    // has already been announced, so the deferred call below picks it up.
    connect(&contactOpenRequest(), &ChangeNotifier::changed, this, [this] { _onOpenRequest(); });
    QTimer::singleShot(0, this, [this] {
        _onOpenRequest();
        setFocus(Qt::OtherFocusReason);
    });

    _refresh();
}

// The child widgets are destroyed by the QWidget base, after this class's own members are gone. A
// focus change or mouse event in that phase would reach _updateShortcuts or eventFilter on a
// half-destroyed page, so both links are cut first.
ContactsPage::~ContactsPage() {
    qApp->removeEventFilter(this);
    disconnect(qApp, nullptr, this, nullptr);
}

// A key that was never saved leaves the default width. Values are taken as stored, without a range
// check; _relayout and listPaneShownWidth clamp them when they are used.
void ContactsPage::_loadWidths() {
    try {
        auto& prefs = Preferences::instance();
        if (auto v = prefs.getDouble(kGroupsWidthKey)) _groupsWidth = *v;
        if (auto v = prefs.getDouble(kListWidthKey)) _listWidth = *v;
    } catch (const std::exception&) {
        // The defaults stay.
    }
}

// Keeps 360 pixels for the detail column and the resizers. With a page of 1200 and groups at 200
// the list may grow to 640; with a page of 700 the sum gives 140, which is raised to 220.
double ContactsPage::_listMax() const {
    // The stored groups width, before its own clamp.
    return std::clamp(double(width()) - _groupsWidth - 360.0, 220.0, 900.0);
}

// Null while no contact is open. Opening another contact destroys the view and makes a new one, so
// a caller should fetch it again and not keep it.
ContactDetailView* ContactsPage::detailView() const { return _detailView.data(); }

// Clamps a copy and leaves _listWidth alone, so the user's width survives a small window. With
// groups at 200, a stored 600 shows as 440 on a page of 1000 and as 600 again on a page of 1200.
int ContactsPage::listPaneShownWidth() const {
    return int(std::clamp(_listWidth, 220.0, _listMax()));
}

// Nothing may trigger _refreshList until this has returned, because that method uses the model,
// the list, the check box and the empty label unchecked. The pane moves from the page into the
// body when the constructor adds it to the row.
void ContactsPage::_buildListPane() {
    _listPane = new QWidget(this);
    _listPane->setObjectName(QStringLiteral("ct-list-pane"));
    auto* column = new QVBoxLayout(_listPane);
    column->setContentsMargins(6, 6, 6, 0);
    column->setSpacing(4);

    _groupChips = new ContactGroupChips(_groups, [this] { _groupsChanged(); }, _listPane);
    column->addWidget(_groupChips);
    _chipsDivider = ctpDivider(_listPane);
    column->addWidget(_chipsDivider);

    _search = new QLineEdit(_listPane);
    _search->setObjectName(QStringLiteral("ct-search"));
    _search->setPlaceholderText(ctpTr("contactsSearch"));
    _search->setClearButtonEnabled(true);
    _search->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    // The live text filters without Return being pressed; Return only turns it into a lasting
    // chip.
    connect(_search, &QLineEdit::textChanged, this, [this] { _refreshList(); });
    connect(_search, &QLineEdit::returnPressed, this, [this] { _addSearchQuery(_search->text()); });
    column->addWidget(_search);

    _chipsBox = new QWidget(_listPane);
    _chipsBox->setObjectName(QStringLiteral("ct-chips"));
    _chips = new FlowLayout(_chipsBox, 4, 4);
    _chips->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_chipsBox);

    // Qt emits clicked for a user's click but not for setChecked, so _refreshList can set the box
    // without ending up in _toggleAllVisible.
    _selectAll = new QCheckBox(ctpTr("contactsSelectAll"), _listPane);
    _selectAll->setObjectName(QStringLiteral("ct-select-all"));
    // The box shows the state; a click decides by it, not by Qt's own toggling.
    connect(_selectAll, &QCheckBox::clicked, this, [this] { _toggleAllVisible(); });
    column->addWidget(_selectAll);
    column->addWidget(ctpDivider(_listPane));

    _model = new ContactListModel(this);
    _list = new QListView(_listPane);
    _list->setObjectName(QStringLiteral("ct-list"));
    _list->setModel(_model);
    // Spares the view from measuring each row, which holds only as long as the delegate gives all
    // rows the same height.
    _list->setUniformItemSizes(true);
    // Ticks and the open contact are page state handed to the model. Qt's own selection would be a
    // second, competing one.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setItemDelegate(new ContactRowDelegate(
        [this](int row) {
            _toggleTicked(_model->contactAt(row).id);
            // Moves the focus out of the search box, which turns the shortcuts on for the rows
            // just ticked.
            setFocus(Qt::MouseFocusReason);
        },
        [this](int row) { _openRow(_model->contactAt(row)); }, _list));
    _list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_list, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = _list->indexAt(pos);
        if (index.isValid()) _showContactContextMenu(_model->contactAt(index.row()), _list->viewport()->mapToGlobal(pos));
    });
    // A long press drags rows towards the groups, in the wide layout only.
    new ContactRowDrag(_list, _model, [this] { return !_narrow; }, [this] { return _ticked; });
    column->addWidget(_list, 1);
    // List and label have the same stretch, and _refreshList shows just one of them, so either
    // fills the pane.
    _empty = new QLabel(ctpTr("contactsEmpty"), _listPane);
    _empty->setObjectName(QStringLiteral("ct-empty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    column->addWidget(_empty, 1);
}

// Slow path of the search, used when the cached text cannot answer. It must test the same fields
// that searchText joins, or a result would depend on which path _matchesAny took. An empty query
// matches every contact.
bool ContactsPage::matchesQuery(const Contact& c, const QString& query) {
    // Compared in place: lowering every field of every contact allocated on each keystroke.
    const auto has = [&query](const QString& v) { return v.contains(query, Qt::CaseInsensitive); };
    if (has(c.effectiveName())) return true;
    for (const ContactField& f : c.emails)
        if (has(f.value)) return true;
    for (const ContactField& f : c.phones)
        if (has(f.value)) return true;
    return has(c.organization) || has(c.englishName) || has(c.kakaoId) || has(c.note);
}

namespace {

// The separator of a search text's fields: a query that holds it is answered field by field.
constexpr char16_t kCtpFieldBreak = u'\x1f';

// Each code point case folded as QString's case-insensitive comparison folds it; ASCII, most of
// what is stored, without the table.
void ctpAppendFolded(QString& out, const QString& text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = text.at(i).unicode();
        // ASCII letters fold by adding 32, so 'A' (65) becomes 'a' (97); the other ASCII
        // characters are copied as they are.
        if (unit < 0x80) {
            out += QChar(unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit);
            continue;
        }
        char32_t cp = unit;
        // A character outside the basic plane takes two units and has to be folded as one code
        // point: U+10400 becomes U+10428. The extra step of i skips the low half just used. A lone
        // surrogate fails this test and is handled as a single unit.
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        const char32_t folded = QChar::toCaseFolded(cp);
        if (QChar::requiresSurrogates(folded)) {
            out += QChar(QChar::highSurrogate(folded));
            out += QChar(QChar::lowSurrogate(folded));
        } else {
            out += QChar(char16_t(folded));
        }
    }
}

} // namespace

QString ContactsPage::searchText(const Contact& c) {
    QString out;
    const QString name = c.effectiveName();
    // The 8 spare units cover the separators of the five single fields; each mail and phone adds
    // its own below.
    qsizetype size = name.size() + c.organization.size() + c.englishName.size() + c.kakaoId.size() + c.note.size() + 8;
    for (const QList<ContactField>* fields : {&c.emails, &c.phones})
        for (const ContactField& f : *fields) size += f.value.size() + 1;
    out.reserve(size);
    const auto add = [&out](const QString& v) {
        ctpAppendFolded(out, v);
        out += QChar(kCtpFieldBreak);
    };
    add(name);
    for (const ContactField& f : c.emails) add(f.value);
    for (const ContactField& f : c.phones) add(f.value);
    for (const QString* v : {&c.organization, &c.englishName, &c.kakaoId, &c.note}) add(*v);
    return out;
}

// Folds a query the way searchText folds the fields, so "KIM" becomes "kim". A query that holds
// the separator could match across fields, so it yields an empty string, which _matchesAny reads
// as a sign to compare field by field.
QString ContactsPage::searchQuery(const QString& query) {
    if (query.contains(QChar(kCtpFieldBreak))) return {};
    QString out;
    ctpAppendFolded(out, query);
    return out;
}

// The queries are alternatives: one hit is enough. queries and folded run in parallel, and index
// is the contact's place in the cached texts, or negative if it has none there.
bool ContactsPage::_matchesAny(const Contact& c, qsizetype index, const QStringList& queries, const QStringList& folded) const {
    for (qsizetype q = 0; q < queries.size(); ++q) {
        const QString& key = folded.at(q);
        // The condition before the question mark is the whole "empty key or no index" test. The
        // cached path can compare case-sensitively because both sides are already folded.
        const bool hit = key.isEmpty() || index < 0 ? matchesQuery(c, queries.at(q))
                                                    : _searchTexts.texts.at(index).contains(key, Qt::CaseSensitive);
        if (hit) return true;
    }
    return false;
}

// Starts from the selected group and keeps the contacts that match any chip or the live search
// text, so a further query widens the result. With no query at all the group is returned as it is
// and the cache is not touched.
QList<Contact> ContactsPage::_visibleContacts() const {
    auto& store = ContactRepository::instance();
    QList<Contact> all = store.contactsForGroup(_groups.selected);
    QStringList active = _queries;
    const QString live = _search ? _search->text().trimmed() : QString();
    // A live text equal to a chip would only test the same query twice.
    if (!live.isEmpty() && !active.contains(live)) active << live;
    if (active.isEmpty()) return all;
    const QList<Contact>& stored = store.contacts();
    // The texts are matched to contacts by position, so they are only valid for the exact list
    // they were built from. A new generation or a different length rebuilds them all; otherwise a
    // keystroke reuses them.
    if (_searchTexts.generation != store.generation() || _searchTexts.texts.size() != stored.size()) {
        _searchTexts.texts.clear();
        _searchTexts.texts.reserve(stored.size());
        // Positions may have shifted, so the id map is emptied too. It is filled again only when a
        // group is searched.
        _searchTexts.indexById.clear();
        for (const Contact& c : stored) _searchTexts.texts << searchText(c);
        _searchTexts.generation = store.generation();
    }
    QStringList folded;
    for (const QString& q : std::as_const(active)) folded << searchQuery(q);
    QList<Contact> shown;
    // All the store's contacts come in its own order; a group's are found by id.
    const bool aligned = all.size() == stored.size() && (all.isEmpty() || all.constData() == stored.constData());
    // A QList copy shares its data until one side is written to, so equal data pointers mean the
    // same contacts in the same order, and the loop index can be used directly. Any other list
    // needs the map, built at most once per rebuild of the texts.
    if (!aligned && _searchTexts.indexById.isEmpty())
        for (qsizetype i = 0; i < stored.size(); ++i) _searchTexts.indexById.insert(stored.at(i).id, i);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Contact& c = all.at(i);
        // An id missing from the map gives -1, which sends the contact through matchesQuery.
        const qsizetype at = aligned ? i : _searchTexts.indexById.value(c.id, -1);
        if (_matchesAny(c, at, active, folded)) shown << c;
    }
    return shown;
}

// Ticks win over the open contact, which counts only when nothing is ticked. With a and a deleted
// x ticked while b is open, the result is a alone. The contacts come as copies from the store, in
// the order they were ticked.
QList<Contact> ContactsPage::_resolveSelected() const {
    QStringList ids = _ticked;
    if (ids.isEmpty() && _open) ids << _open->id;
    const QList<Contact>& stored = ContactRepository::instance().contacts();
    QList<Contact> out;
    for (const QString& id : ids) {
        auto it = std::find_if(stored.cbegin(), stored.cend(), [&id](const Contact& c) { return c.id == id; });
        if (it != stored.cend()) out << *it;
    }
    return out;
}

// Index counts from 0 but the label from 1: index 0 with the query kim gives #1: "kim", or the
// Korean ordinal form when the interface language is ko.
QString ContactsPage::chipLabel(int index, const QString& query) {
    const QString quoted = QLatin1Char('"') + query + QLatin1Char('"');
    if (l10n().uiLanguage() == QLatin1String("ko")) return QString::number(index + 1) + QStringLiteral("차: ") + quoted;
    return QLatin1Char('#') + QString::number(index + 1) + QStringLiteral(": ") + quoted;
}

// Blank text, a repeated query and one beyond kMaxQueries are ignored, and the text then stays in
// the box.
void ContactsPage::_addSearchQuery(const QString& text) {
    const QString q = text.trimmed();
    if (q.isEmpty() || _queries.size() >= kMaxQueries || _queries.contains(q)) return;
    _queries << q;
    _rebuildChips();
    // Clearing the box emits textChanged, which refreshes the list, so no call is needed here. The
    // query has to be in _queries by then, or the list would briefly show unfiltered.
    _search->clear();
}

void ContactsPage::_removeSearchQuery(int index) {
    if (index < 0 || index >= _queries.size()) return;
    _queries.removeAt(index);
    _rebuildChips();
    // The search box does not change on this path, so the list has to be refreshed by hand.
    _refreshList();
}

void ContactsPage::_rebuildChips() {
    clearContactRows(_chips);
    for (int i = 0; i < _queries.size(); ++i) {
        auto* chip = new QToolButton(_chipsBox);
        chip->setObjectName(QStringLiteral("ct-chip-%1").arg(i));
        chip->setText(chipLabel(i, _queries.at(i)) + QStringLiteral("  ✕"));
        chip->setToolButtonStyle(Qt::ToolButtonTextOnly);
        chip->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid #BBDEFB; border-radius: 10px; padding: 2px 8px; background: #E3F2FD; }"));
        // The chip remembers its position, not its text. Removing one shifts those after it, which
        // is why _rebuildChips makes all of them anew after each change.
        connect(chip, &QToolButton::clicked, this, [this, i] { _removeSearchQuery(i); });
        _chips->addWidget(chip);
    }
    _chipsBox->setVisible(!_queries.isEmpty());
}

// The refresh replaces the model's rows and id may refer into one of them, so it has to come after
// the last use of id.
void ContactsPage::_toggleTicked(const QString& id) {
    if (_ticked.contains(id)) _ticked.removeAll(id);
    else _ticked << id;
    _refreshList();
    _rebuildToolbar();
}

// Replaces the ticks, so contacts ticked earlier but hidden by the present group or search are
// dropped. _toggleAllVisible keeps those.
void ContactsPage::_selectAllVisible() {
    _ticked.clear();
    for (const Contact& c : _visibleContacts()) _ticked << c.id;
    _refreshList();
    _rebuildToolbar();
}

// Unticks the visible contacts if all of them are ticked, otherwise ticks the missing ones; ticks
// outside the view stay. With a, b, c visible and a, z ticked, the first click gives a, z, b, c
// and the second leaves z.
void ContactsPage::_toggleAllVisible() {
    const QList<Contact> visible = _visibleContacts();
    const bool all = !visible.isEmpty() &&
                     std::all_of(visible.cbegin(), visible.cend(), [this](const Contact& c) { return _ticked.contains(c.id); });
    for (const Contact& c : visible) {
        if (all) _ticked.removeAll(c.id);
        else if (!_ticked.contains(c.id)) _ticked << c.id;
    }
    _refreshList();
    _rebuildToolbar();
}

void ContactsPage::_clearSelection() {
    _ticked.clear();
    _refreshList();
    _rebuildToolbar();
}

void ContactsPage::_escape() {
    // Escape closes the groups drawer, then unticks; with nothing ticked it is a back, so the
    // page never holds the user.
    if (_drawerPane) {
        ModalOverlay::finishFrom(_drawerPane, QVariant());
    } else if (!_ticked.isEmpty()) {
        _clearSelection();
    } else if (detailShownNarrow()) {
        _detailShown = false;
        _relayout();
    } else if (_onBack) {
        _onBack();
    }
}

// The contact may refer into the model, whose rows _refresh replaces, so it is copied into _open
// first.
void ContactsPage::_openRow(const Contact& contact) {
    _open = contact;
    _detailShown = true;
    setFocus(Qt::MouseFocusReason);
    _refresh();
}

// On an unticked row the menu's commands should act on that row alone, so it replaces the ticks.
// On a ticked row the whole set is kept. The contact must not be used after _refresh, which may
// have replaced the row it refers to.
void ContactsPage::_showContactContextMenu(const Contact& contact, const QPoint& globalPos) {
    if (!_ticked.contains(contact.id)) {
        _ticked = QStringList{contact.id};
        _open = contact;
        _refresh();
    }
    // popup returns at once, so the menu lives on the heap and deletes itself on closing.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ct-context-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* mail = menu->addAction(ctpTr("contactsSendMail"));
    mail->setData(QStringLiteral("mail"));
    connect(mail, &QAction::triggered, this, [this] { _mailToSelected(); });
    QAction* share = menu->addAction(ctpTr("contactsShare"));
    share->setData(QStringLiteral("share"));
    connect(share, &QAction::triggered, this, [this] { _shareSelected(); });
    QAction* move = menu->addAction(ctpTr("contactsMoveToGroup"));
    move->setData(QStringLiteral("move_group"));
    connect(move, &QAction::triggered, this, [this] { _moveSelectedToGroup(); });
    QAction* remove = menu->addAction(ctpTr("commonDelete"));
    remove->setData(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, this, [this] { _deleteSelected(); });
    menu->popup(globalPos);
}

// The question does not block: deletion happens in the callback, possibly after the page has gone,
// which is why it holds a QPointer.
void ContactsPage::_deleteSelected() {
    const QList<Contact> targets = _resolveSelected();
    if (targets.isEmpty()) return;
    const QString text = targets.size() == 1
                             ? ctpTr("contactsDeleteContactHint").replace(QStringLiteral("{name}"), targets.first().effectiveName())
                             : ctpTr("contactsDeleteMany").replace(QStringLiteral("{n}"), QString::number(targets.size()));
    // The ids are fixed before the question is asked, so the contacts deleted are the ones it
    // counted even if the ticks change before the answer.
    QStringList ids;
    for (const Contact& c : targets) ids << c.id;
    QPointer<ContactsPage> self(this);
    auto* dialog = KeyboardActionsDialog::confirm(this, ctpTr("contactsDeleteContactTitle"), text, ctpTr("commonDelete"),
                                                  [self, ids](bool yes) {
                                                      if (!yes || !self) return;
                                                      try {
                                                          for (const QString& id : ids) ContactRepository::instance().deleteContact(id);
                                                      } catch (const std::exception& e) {
                                                          // The ones deleted before the failure are gone; the rest stay ticked.
                                                          if (self) TimedSnackBar::showIn(self, QString::fromUtf8(e.what()));
                                                          return;
                                                      }
                                                      // Handlers of the store may have run during the
                                                      // loop, so the page is checked again before its
                                                      // members are used.
                                                      if (!self) return;
                                                      self->_ticked.clear();
                                                      self->_open.reset();
                                                      self->_detailShown = false;
                                                      self->_refresh();
                                                  });
    dialog->setObjectName(QStringLiteral("ct-delete-dialog"));
}

// The contact is stored at once under a placeholder name and then opened for editing. The detail
// view gets the contact the store returned, not the local one, since the later lookups go by its
// id.
void ContactsPage::_addContact() {
    Contact fresh;
    fresh.displayName = ctpTr("contactsNewContactName");
    QPointer<ContactsPage> self(this);
    Contact stored;
    try {
        stored = ContactRepository::instance().insertContact(fresh);
    } catch (const std::exception& e) {
        if (self) TimedSnackBar::showIn(this, QString::fromUtf8(e.what()));
        return;
    }
    if (!self) return;
    _open = stored;
    _detailShown = true;
    _refresh();
}

// Opens the contact another part of the application asked for. The request is used up even if its
// contact cannot be found or loaded, so it does not come back later.
void ContactsPage::_onOpenRequest() {
    const std::optional<QString> id = contactOpenRequest().value();
    if (!id) return;
    // Cleared on a later turn because this may be running inside the notifier's own signal. The
    // comparison keeps a newer request that was set in the meantime.
    QTimer::singleShot(0, [id] {
        if (contactOpenRequest().value() == id) contactOpenRequest().set(std::nullopt);
    });
    auto& store = ContactRepository::instance();
    // The load queued by the constructor may not have run yet, and the lookup below needs the
    // contacts now.
    if (!store.loaded()) {
        try {
            store.reload();
        } catch (const std::exception&) {
            return;
        }
    }
    const QList<Contact>& all = store.contacts();
    auto it = std::find_if(all.cbegin(), all.cend(), [&id](const Contact& c) { return c.id == *id; });
    if (it == all.cend()) return;
    _open = *it;
    _detailShown = true;
    // Ticking it as well makes the toolbar's bulk commands act on the contact just opened, in
    // place of any earlier ticks.
    _ticked = QStringList{it->id};
    _refresh();
}

// Climbs from the focused widget to its ancestors, because the focus can sit on an inner child of
// an editor. With no focused widget the loop does not run and the answer is false.
bool ContactsPage::_focusInTextField() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w))
            return true;
    }
    return false;
}

// A shortcut that fires has used up its key even if its handler then does nothing. Switching them
// off while a text field has the focus lets Delete or Escape reach the field.
void ContactsPage::_updateShortcuts() {
    const bool on = !_focusInTextField();
    for (QShortcut* s : _shortcuts) s->setEnabled(on);
}

void ContactsPage::_rebuildToolbar() {
    const int ticked = int(_ticked.size());
    // All the toolbar shows hangs on these.
    const QString builtFor = QString::number(ticked) + QLatin1Char(_narrow ? 'n' : 'w') + l10n().uiLanguage();
    // Three ticks in the narrow layout with language ko give "3nko". While that stays the same the
    // buttons are kept, so swapping one tick for another rebuilds nothing. Anything new the
    // toolbar comes to depend on must be added to this key.
    if (builtFor == _toolbarFor && _toolbarRow->count() > 0) return;
    _toolbarFor = builtFor;
    clearContactRows(_toolbarRow);
    // A button drawn with one of our icons does not ask the style for one first: a style's
    // standard icon is read from its PNG files each time.
    auto iconButton = [this](const char* name, QStyle::StandardPixmap standard, const QString& tip, const QIcon& icon = {}) {
        auto* b = new QToolButton(_toolbar);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(icon.isNull() ? style()->standardIcon(standard) : icon);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        _toolbarRow->addWidget(b);
        return b;
    };
    QToolButton* back = iconButton("ct-back", QStyle::SP_ArrowBack, ctpTr("commonBack"));
    back->setEnabled(bool(_onBack));
    connect(back, &QToolButton::clicked, this, [this] {
        if (_onBack) _onBack();
    });
    if (_narrow) {
        QToolButton* groups =
            iconButton("ct-groups-open", QStyle::SP_FileDialogListView, ctpTr("contactsGroups"),
                       IconPainter::icon(IconFamily::line, QStringLiteral("folder_open"), QColor(0x1D, 0x60, 0x73), 20));
        connect(groups, &QToolButton::clicked, this, [this] { _openGroupsDrawer(); });
    }
    // In the narrow layout the title gives its place to the count badge and the bulk buttons.
    if (!(_narrow && ticked > 0)) {
        auto* title = new QLabel(ctpTr("contactsTitle"), _toolbar);
        title->setObjectName(QStringLiteral("ct-title"));
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        _toolbarRow->addWidget(title);
    }
    if (ticked > 0) {
        auto* badge = new QLabel(_narrow ? QString::number(ticked) : QString::number(ticked) + QLatin1Char(' ') + ctpTr("contactsSelected"), _toolbar);
        badge->setObjectName(QStringLiteral("ct-sel-count"));
        badge->setStyleSheet(QStringLiteral("QLabel { background: #E3F2FD; color: #1565C0; border-radius: 10px; padding: 2px 8px; }"));
        _toolbarRow->addWidget(badge);
    }
    _toolbarRow->addStretch(1);
    if (ticked > 0) {
        QToolButton* mail = iconButton("ct-mail", QStyle::SP_DialogYesButton, ctpTr("contactsSendMail"),
                                       IconPainter::icon(IconFamily::line, QStringLiteral("mail"), QColor(0x1D, 0x60, 0x73), 20));
        connect(mail, &QToolButton::clicked, this, [this] { _mailToSelected(); });
        QToolButton* share = iconButton("ct-share", QStyle::SP_DialogOpenButton, ctpTr("contactsShare"));
        connect(share, &QToolButton::clicked, this, [this] { _shareSelected(); });
        // Only the wide layout has room for words, and the tooltip already holds the right ones.
        if (!_narrow) {
            for (QToolButton* b : {mail, share}) {
                b->setText(b->toolTip());
                b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            }
        }
        QToolButton* remove = iconButton("ct-delete", QStyle::SP_TrashIcon, ctpTr("commonDelete"));
        remove->setStyleSheet(QStringLiteral("QToolButton { color: #C62828; }"));
        if (!_narrow) {
            remove->setText(ctpTr("commonDelete"));
            remove->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            _toolbarRow->addWidget(ctpDivider(_toolbar, QFrame::VLine));
        }
        connect(remove, &QToolButton::clicked, this, [this] { _deleteSelected(); });
    }
    if (!_narrow) {
        QToolButton* cleanup =
            iconButton("cdup-btn", QStyle::SP_DialogResetButton, ctpTr("cdup_title"),
                       IconPainter::icon(IconFamily::line, QStringLiteral("auto_awesome"), QColor(0x1D, 0x60, 0x73), 20));
        connect(cleanup, &QToolButton::clicked, this, [this] {
            runLogged(QStringLiteral("contact clean-up"), showContactCleanupDialog(this));
        });
    }
    // The exact opposite of "narrow with ticks", the same case in which the title is left out.
    if (!_narrow || ticked == 0) {
        QToolButton* add = iconButton("ct-add", QStyle::SP_FileDialogNewFolder, ctpTr("contactsAddContact"));
        if (!_narrow) {
            add->setText(ctpTr("contactsAddContact"));
            add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        connect(add, &QToolButton::clicked, this, [this] { _addContact(); });
    }
    const bool some = ticked > 0;
    QToolButton* io = iconButton("ct-io-menu", QStyle::SP_DriveFDIcon, ctpTr("contactsImportExport"),
                                 IconPainter::icon(IconFamily::glyph, QStringLiteral("upload_file"),
                                                   some ? QColor(0x1E, 0x88, 0xE5) : QColor(0x54, 0x6E, 0x7A), some ? 26 : 20));
    // The button's icon size has to follow the size the icon was painted for, 26 with ticks and 20
    // without.
    io->setIconSize(QSize(some ? 26 : 20, some ? 26 : 20));
    io->setPopupMode(QToolButton::InstantPopup);
    QPointer<ContactsPage> self(this);
    // The menu is given the tick count of this moment. It stays right because a changed count also
    // changes the toolbar key and so builds a new menu.
    io->setMenu(ContactsImportExport::buildMenu(io, ticked, [self](const QString& value) {
        // After the menu has closed: the entry may rebuild the toolbar that holds it.
        QTimer::singleShot(0, self, [self, value] {
            if (self) self->_runIo(value);
        });
    }));
}

// With no ticks the whole store is exported, whatever group, search or open contact is showing.
// The result keeps the store's order, whereas _resolveSelected follows the order of ticking.
QList<Contact> ContactsPage::_exportTargets() const {
    const QList<Contact>& all = ContactRepository::instance().contacts();
    if (_ticked.isEmpty()) return all;
    // A set makes each lookup constant in time, so a large store with many ticks does not cost
    // their product.
    const QSet<QString> ticked(_ticked.cbegin(), _ticked.cend());
    QList<Contact> out;
    for (const Contact& c : all)
        if (ticked.contains(c.id)) out << c;
    return out;
}

// Country grouping works on the groups and reports back through applied; all other values are
// handed to the import and export code together with the contacts to use.
void ContactsPage::_runIo(const QString& value) {
    QPointer<ContactsPage> self(this);
    const auto applied = [self] {
        if (!self) return;
        // Unfolds the country section, so that the groups just made are visible after the rebuild.
        self->_groups.collapsed.remove(QStringLiteral("country"));
        self->_groupsChanged();
    };
    if (value == QLatin1String("country_groups"))
        runLogged(QStringLiteral("country groups"), _autoCountryGroups(this, applied));
    else
        runLogged(QStringLiteral("contacts ") + value, ContactsImportExport::run(this, value, _exportTargets()));
}

void ContactsPage::_mailToSelected() {
    runLogged(QStringLiteral("mail to contacts"), ContactsImportExport::_mailToSelected(this, _resolveSelected()));
}

void ContactsPage::_shareSelected() {
    runLogged(QStringLiteral("share contacts"), ContactsImportExport::_shareSelected(this, _resolveSelected()));
}

void ContactsPage::_refreshList() {
    const QList<Contact> visible = _visibleContacts();
    const QSet<QString> ticked(_ticked.cbegin(), _ticked.cend());
    // all_of is true for an empty list, so without the first test the box would count as checked
    // with nothing shown.
    const bool all = !visible.isEmpty() &&
                     std::all_of(visible.cbegin(), visible.cend(), [&ticked](const Contact& c) { return ticked.contains(c.id); });
    // An empty id tells the model that no contact is open.
    _model->setContacts(visible, ticked, _open ? _open->id : QString());
    _selectAll->setVisible(!visible.isEmpty());
    _selectAll->setChecked(all);
    _list->setVisible(!visible.isEmpty());
    _empty->setVisible(visible.isEmpty());
}

// Three cases: nothing open shows the hint, the same contact updates its view in place, and
// another contact gets a new view.
void ContactsPage::_refreshDetail() {
    if (!_open) {
        if (_detailView) _detailView->deleteLater();
        _detailView = nullptr;
        _detailStack->setCurrentWidget(_selectHint);
        return;
    }
    // Keeping the view avoids tearing down an editor in use each time the store reports a change.
    if (_detailView && _detailView->key() == _open->id) {
        _detailView->setContact(*_open);
        return;
    }
    // Another contact gets a fresh view; the old one writes a pending edit as it goes.
    delete _detailView.data();
    QPointer<ContactsPage> self(this);
    _detailView = new ContactDetailView(
        *_open,
        [self](const Contact& saved) {
            // The old view can save its last edit while it is being deleted above, when _open is
            // already the next contact. The id check stops that late save from replacing it.
            if (!self || !self->_open || self->_open->id != saved.id) return;
            self->_open = saved;
            // The edited view already shows what it saved; only the row in the list can be out of
            // date.
            self->_refreshList();
        },
        [self] {
            if (!self) return;
            self->_open.reset();
            self->_detailShown = false;
            // The view asked for its own end; it goes on a later turn, after its callback returns.
            QTimer::singleShot(0, self, [self] {
                if (self) self->_refresh();
            });
        },
        _detailStack);
    _detailView->setObjectName(QStringLiteral("ct-detail"));
    _detailStack->addWidget(_detailView);
    _detailStack->setCurrentWidget(_detailView);
}

// Sets visibility and widths from the page width and _detailShown, and can be called at any time
// since it derives everything anew.
void ContactsPage::_relayout() {
    const bool wasNarrow = _narrow;
    _narrow = width() < kNarrowBelow;
    _groupsPane->setVisible(!_narrow);
    _groupsResizer->setVisible(!_narrow);
    _groupChips->setVisible(_narrow);
    _chipsDivider->setVisible(_narrow);
    if (!_narrow) _groupsPane->setFixedWidth(int(std::clamp(_groupsWidth, 150.0, 360.0)));
    // The wide layout shows the groups pane itself, so a drawer left open from the narrow one is
    // closed.
    if (!_narrow && _drawerPane) ModalOverlay::finishFrom(_drawerPane, QVariant());
    if (_narrow) {
        const bool detail = detailShownNarrow();
        // Undoes the fixed width set by the wide branch; otherwise the list would keep that width
        // and not fill the narrow page.
        _listPane->setMinimumWidth(0);
        _listPane->setMaximumWidth(QWIDGETSIZE_MAX);
        _listPane->setVisible(!detail);
        _resizer->setVisible(false);
        _detailColumn->setVisible(detail);
        _backBar->setVisible(detail);
    } else {
        // Worked out on each pass, as the permitted width changes while the window is being
        // resized.
        _listPane->setFixedWidth(listPaneShownWidth());
        _listPane->setVisible(true);
        _resizer->setVisible(true);
        _detailColumn->setVisible(true);
        _backBar->setVisible(false);
    }
    // A resize calls this over and over, but the toolbar only depends on which of the two layouts
    // is in use.
    if (wasNarrow != _narrow) _rebuildToolbar();
}

void ContactsPage::_refresh() {
    // A ticked id whose contact went stays ticked: the bulk commands drop it when they resolve.
    _refreshList();
    _refreshDetail();
    _rebuildToolbar();
    // Comes last because it picks list or detail from the state just refreshed. If it finds that
    // the layout has switched, it builds the toolbar once more for the new one.
    _relayout();
}

// Redraws each view of the groups and then the list, whose contents follow the selected group.
// Ticks and the open contact stay as they are.
void ContactsPage::_groupsChanged() {
    _groupsPane->rebuild();
    _groupChips->rebuild();
    if (_drawerPane) _drawerPane->rebuild();
    _refreshList();
}

void ContactsPage::_openGroupsDrawer() {
    // One drawer at a time, and none in the wide layout, where the pane is already on the page.
    if (_drawerPane || !_narrow) return;
    QPointer<ContactsPage> self(this);
    auto* pane = new ContactGroupsPane(
        _groups, [this] { _groupsChanged(); },
        [self] {
            if (self && self->_drawerPane) ModalOverlay::finishFrom(self->_drawerPane, QVariant());
        });
    pane->setObjectName(QStringLiteral("ct-groups-drawer"));
    // The drawer's text is a little larger than the page's.
    QFont f = pane->font();
    scaleFontSize(f, f, 1.25);
    pane->setFont(f);
    // Set before the drawer opens, so that a second call is turned away and Escape and _relayout
    // can close this one.
    _drawerPane = pane;
    // The coroutine outlives this statement, and the lambda object does not. Captures would be
    // left dangling, so page and pane are passed as parameters, which are copied into the
    // coroutine's frame. After the wait, content is only compared and not dereferenced.
    runLogged(QStringLiteral("groups drawer"),
              [](QPointer<ContactsPage> page, QWidget* content) -> QCoro::Task<> {
                  auto opened = SideDrawer::open(page, content, SideDrawer::Side::left, true, [](int) { return kDrawerWidth; });
                  co_await std::move(opened);
                  // Closed: the pane goes with its drawer on a later turn, and is no longer the page's.
                  if (page && page->_drawerPane == content) page->_drawerPane = nullptr;
              }(self, pane));
}

void ContactsPage::_moveSelectedToGroup() {
    // The qualifier picks the free function of the same name; without it the lookup would stop at
    // this member, which takes no arguments.
    runLogged(QStringLiteral("move to group"), zelvora::_moveSelectedToGroup(this, _resolveSelected()));
}

bool ContactsPage::eventFilter(QObject* watched, QEvent* event) {
    // A drag from the left edge of the narrow layout opens the groups drawer.
    const QEvent::Type type = event->type();
    // The filter sees every event of the application, so those of other types are let go before
    // any other work.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !_narrow || _drawerPane || !(w == this || isAncestorOf(w))) return false;
    const auto* e = static_cast<QMouseEvent*>(event);
    // The event's own position is relative to whichever child received it. Going through global
    // coordinates gives one scale for press and move, even across different children.
    const QPoint at = mapFromGlobal(e->globalPosition().toPoint());
    if (type == QEvent::MouseButtonPress) {
        if (e->button() == Qt::LeftButton && at.x() < kDrawerEdge) _edgePress = at;
        else _edgePress.reset();
    } else if (type == QEvent::MouseMove && _edgePress) {
        // A small wobble during a click should not open the drawer: after a press at x = 10, a
        // move to 34 does nothing and a move to 35 opens it.
        if (at.x() - _edgePress->x() > 24) {
            _edgePress.reset();
            _openGroupsDrawer();
            // Only the move that opens the drawer is swallowed. Presses, releases and other moves
            // go on to their widgets, so clicks near the edge still work.
            return true;
        }
    } else {
        _edgePress.reset();
    }
    return false;
}

void ContactsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _relayout();
}

} // namespace zelvora
