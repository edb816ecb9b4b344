/*
 * Shows past searches from the shared searchHistory() store as a foldable strip of chips, and in a
 * full sheet with edit, category and confirm dialogs. The strip keeps its view state in a few
 * members; a click changes one of them and calls rebuild(), which discards the column's widgets
 * and makes new ones from a freshly sorted copy of the store. Sheets and dialogs are coroutines: a
 * button inside one ends it through ModalOverlay::finishFrom with a QVariant, and the awaiting
 * code resumes with that value. An invalid QVariant means nothing was chosen, while a valid but
 * empty string is a real answer. Code that resumes must check that its widget still exists before
 * using it.
 */
#include "ui/search/search_history_strip.h"

#include "platform/preferences.h"
#include "services/library/bilingual_text.h"
#include "util/json_text.h"
#include "services/reading/search_history.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/flow_layout.h"
#include "ui/common/gestures/long_press.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace zelvora {

namespace {

using Entry = SearchHistoryStrip::Entry;

// The two checks stand before the read, so an entry whose "pin" is missing or is not a boolean
// counts as unpinned instead of failing in get<bool>().
bool pinned(const Entry& e) {
    return e.contains("pin") && e["pin"].is_boolean() && e["pin"].get<bool>();
}

// Read as a double so that whole and fractional stored numbers both work. A missing or non-numeric
// "count" becomes 0 and so ties with a stored 0 in the "most searched" order.
double count(const Entry& e) {
    return e.contains("count") && e["count"].is_number() ? e["count"].get<double>() : 0;
}

QString trKoE(const char* ko, const char* en) {
    return koOrE(ko, en);
}

// "나의 검색 기록 N" or the UI form of "My searches {0}".
QString titleWithCount(size_t n) {
    return koreanUi() ? QStringLiteral("나의 검색 기록 %1").arg(n)
                      : L10nService::instance().tF(QStringLiteral("My searches {0}"), {QString::number(n)});
}

// The parent owns the button, but the caller still has to put it in a layout. The name goes
// through fromLatin1, so it must stay within Latin-1.
QToolButton* flatButton(const QString& label, QWidget* parent, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(label);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// The order matters: the stored fold state has to be read and the column has to exist before
// rebuild(), which uses both. With no stored preference the strip starts unfolded.
SearchHistoryStrip::SearchHistoryStrip(Rerun rerun, QWidget* parent) : QWidget(parent), _rerun(std::move(rerun)) {
    setObjectName(QStringLiteral("searchHistoryStrip"));
    _fold = Preferences::instance().getBool(QString::fromLatin1(foldKey)).value_or(false);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(12, 8, 12, 8);
    _column->setSpacing(6);
    rebuild();
}

// Sorts a copy, so the store keeps its own order. For example, with counts 5, 3 and 3 where the
// last one is pinned, sort 2 gives the pinned 3, then 5, then the other 3. A sort value other than
// 1 or 2 falls through to the "at" comparison.
std::vector<Entry> SearchHistoryStrip::ordered(int sort) {
    std::vector<Entry> out = searchHistory().items();
    std::stable_sort(out.begin(), out.end(), [sort](const Entry& a, const Entry& b) {
        // When just one of the two is pinned, the answer is true in one direction only, which
        // keeps the comparison a valid ordering for the sort.
        if (pinned(a) != pinned(b)) return pinned(a);
        // Returns without falling back to "at", so entries whose queries differ only in case keep
        // their store order, which works because the sort is stable.
        if (sort == 1) return JsonText::field(a, "q").toLower() < JsonText::field(b, "q").toLower();
        // Equal counts are not decided here but drop to the "at" comparison below, so the later of
        // two equally frequent searches comes first.
        if (sort == 2 && count(a) != count(b)) return count(a) > count(b);
        // The times are compared as text, larger first. This matches newest first as long as the
        // strings share one format that runs from year down to second.
        return JsonText::field(a, "at") > JsonText::field(b, "at");
    });
    return out;
}

// Shared by the chips and the sheet's rows. An empty or unknown mode gets the magnifying glass, so
// a new mode needs no change here to be shown.
QString SearchHistoryStrip::modeIcon(const QString& mode) {
    if (mode == QLatin1String("research")) return QStringLiteral("🧭");
    if (mode == QLatin1String("topic")) return QStringLiteral("▦");
    if (mode == QLatin1String("phrase")) return QStringLiteral("❝");
    return QStringLiteral("🔍");
}

// Must run after each change to _sort, _fold, _edit or _all, because the widgets read these only
// while they are being made. It also picks up the current store contents.
void SearchHistoryStrip::rebuild() {
    while (QLayoutItem* item = _column->takeAt(0)) {
        // This often runs inside a click handler of one of the widgets being removed, so they are
        // deleted later from the event loop; a plain delete would destroy the sender during its
        // own signal. The layout item belongs to the caller after takeAt() and can be deleted at
        // once.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // This vector must stay alive and unchanged to the end of the function, since the groups below
    // hold pointers into it.
    const std::vector<Entry> all = ordered(_sort);
    // An empty history hides the whole strip, and the next rebuild() that finds an entry shows it
    // again.
    setVisible(!all.empty());
    if (all.empty()) return;
    const size_t n = all.size();

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* fold = flatButton((_fold ? QStringLiteral("▸ ") : QStringLiteral("▾ ")) + QStringLiteral("🕘 ") + titleWithCount(n),
                            header, "searchHistoryFold");
    connect(fold, &QToolButton::clicked, this, &SearchHistoryStrip::_toggleFold);
    row->addWidget(fold);
    row->addStretch(1);
    if (!_fold) {
        auto* edit = flatButton(_edit ? trKoE("완료", "Done") : trKoE("편집", "Edit"), header, "searchHistoryEdit");
        // Edit mode only decides whether _chip() adds a delete button, so the chips have to be
        // made anew for it to show. Folding leaves the mode as it is.
        connect(edit, &QToolButton::clicked, this, [this] {
            _edit = !_edit;
            rebuild();
        });
        row->addWidget(edit);
    }
    auto* allButton = flatButton(koreanUi() ? QStringLiteral("모두 보기 %1").arg(n)
                                            : L10nService::instance().tF(QStringLiteral("All {0}"), {QString::number(n)}),
                                 header, "searchHistoryAll");
    connect(allButton, &QToolButton::clicked, this, [this] { (void)_openHistorySheet(); });
    row->addWidget(allButton);
    _column->addWidget(header);
    // A folded strip is the header alone: the sort buttons and chips are not created, rather than
    // created and hidden.
    if (_fold) return;

    auto* sorts = new QWidget(this);
    auto* sortRow = new QHBoxLayout(sorts);
    sortRow->setContentsMargins(0, 0, 0, 0);
    const QStringList labels = {trKoE("최근순", "Recent"), trKoE("가나다순", "A–Z"), trKoE("많이 찾은 순", "Most searched")};
    // The position in the label list is the sort value passed to ordered(), so reordering the
    // labels means changing the numbers there too.
    for (int i = 0; i < labels.size(); ++i) {
        auto* chip = new QPushButton(labels[i], sorts);
        chip->setObjectName(QStringLiteral("searchHistorySort%1").arg(i));
        chip->setCheckable(true);
        chip->setChecked(i == _sort);
        // Clicking the sort that is already active would uncheck its button; the rebuild replaces
        // it with one checked again from _sort, so exactly one stays marked.
        connect(chip, &QPushButton::clicked, this, [this, i] {
            _sort = i;
            rebuild();
        });
        sortRow->addWidget(chip);
    }
    sortRow->addStretch(1);
    _column->addWidget(sorts);

    // The limit is applied to the sorted list before grouping, so the number in a group's caption
    // counts its shown entries, not all it has. With 75 entries, 60 are shown and the button below
    // offers the other 15.
    const size_t shown = _all ? n : std::min<size_t>(n, kShown);
    // Groups by trimmed category in order of first occurrence; named ones sorted, the empty one last.
    std::map<QString, std::vector<const Entry*>> groups;
    // Stays false when no shown entry has a category; then the chips go into one box without
    // captions.
    bool anyCategory = false;
    for (size_t i = 0; i < shown; ++i) {
        const QString cat = JsonText::field(all[i], "cat").trimmed();
        anyCategory = anyCategory || !cat.isEmpty();
        // The map keeps the groups in name order, and inside a group the entries keep the order
        // from ordered(), so pinned ones lead their group. Because of the trim above, " a" and "a"
        // share a group and a blank category counts as none.
        groups[cat].push_back(&all[i]);
    }
    auto addChips = [this](const std::vector<const Entry*>& entries) {
        auto* box = new QWidget(this);
        auto* flow = new FlowLayout(box);
        for (const Entry* e : entries) flow->addWidget(_chip(*e));
        _column->addWidget(box);
    };
    if (anyCategory) {
        auto addGroup = [&](const QString& cat, const std::vector<const Entry*>& entries) {
            auto* caption = new QLabel((cat.isEmpty() ? trKoE("분류 없음", "Uncategorized") : cat) +
                                           QStringLiteral("  %1").arg(entries.size()),
                                       this);
            caption->setObjectName(QStringLiteral("searchHistoryGroup"));
            QFont f = caption->font();
            f.setBold(true);
            caption->setFont(f);
            _column->addWidget(caption);
            addChips(entries);
        };
        // The empty name sorts first in the map, so the loop passes over it and it is added
        // afterwards. Null and empty QStrings compare equal, so QString() finds that group as a
        // key.
        for (const auto& [cat, entries] : groups)
            if (!cat.isEmpty()) addGroup(cat, entries);
        if (groups.count(QString())) addGroup(QString(), groups[QString()]);
    } else {
        std::vector<const Entry*> entries;
        for (size_t i = 0; i < shown; ++i) entries.push_back(&all[i]);
        addChips(entries);
    }
    if (n > kShown && !_all) {
        const QString more = koreanUi() ? QStringLiteral("더 보기 (%1)").arg(n - kShown)
                                        : L10nService::instance().tF(QStringLiteral("More ({0})"), {QString::number(n - kShown)});
        auto* moreButton = flatButton(more, this, "searchHistoryMore");
        // Nothing in this class sets _all back to false, so the full list stays open through later
        // sorts and folds for as long as the strip lives.
        connect(moreButton, &QToolButton::clicked, this, [this] {
            _all = true;
            rebuild();
        });
        _column->addWidget(moreButton, 0, Qt::AlignLeft);
    }
}

// Makes one chip, which the caller places in a flow layout. A click searches again, a long press
// or a context menu request opens the item sheet, and edit mode adds a delete button.
QWidget* SearchHistoryStrip::_chip(const Entry& entry) {
    auto* chip = new QWidget(this);
    chip->setObjectName(QStringLiteral("searchHistoryChip"));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // For a pinned entry the star takes the place of the mode icon, so the chip does not show its
    // mode.
    const QString mark = pinned(entry) ? QStringLiteral("★") : modeIcon(JsonText::field(entry, "mode"));
    // The query is cut to 260 pixels, measured in the strip's own font; the tooltip keeps the full
    // text.
    auto* button = new QPushButton(mark + QLatin1Char(' ') + fontMetrics().elidedText(JsonText::field(entry, "q"), Qt::ElideRight, 260),
                                   chip);
    button->setObjectName(QStringLiteral("searchHistoryChipButton"));
    button->setToolTip(JsonText::field(entry, "q"));
    button->setStyleSheet(QStringLiteral("QPushButton{padding:3px 10px;border:1px solid palette(mid);border-radius:12px;%1}")
                              .arg(pinned(entry) ? QStringLiteral("color:#B26A00;") : QString()));
    // The handlers need their own copy, because the entry refers into a vector that is gone once
    // rebuild() returns.
    const Entry copy = entry;
    connect(button, &QPushButton::clicked, this, [this, copy] {
        if (_rerun) _rerun(copy);
    });
    // The returned task is dropped on purpose here and below: a QCoro task starts at once and runs
    // on without its handle being kept.
    new LongPress(button, [this, copy] { (void)_openItemSheet(copy); });
    // Without this policy Qt does not emit customContextMenuRequested.
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QWidget::customContextMenuRequested, this, [this, copy] { (void)_openItemSheet(copy); });
    row->addWidget(button);
    if (_edit) {
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("searchHistoryChipDelete"));
        remove->setText(QStringLiteral("×"));
        remove->setAutoRaise(true);
        const QString id = JsonText::field(entry, "id");
        connect(remove, &QToolButton::clicked, this, [id] { deleteSearchItem(id); });
        row->addWidget(remove);
    }
    return chip;
}

// Only the fold state is written to the preferences, under the key the constructor reads. Sort,
// edit mode and the full list start from their defaults in a new strip.
void SearchHistoryStrip::_toggleFold() {
    _fold = !_fold;
    rebuild();
    Preferences::instance().setBool(QString::fromLatin1(foldKey), _fold);
}

// Takes the entry by value because a coroutine outlives the call that started it; a reference
// could dangle after the first co_await. Runs in up to two steps: choose an action, then for
// editing or a category answer a second dialog.
QCoro::Task<> SearchHistoryStrip::_openItemSheet(Entry entry) {
    // Created before the first suspension and asked after each one, as the strip may have gone
    // away while a sheet or dialog was open.
    StillShownGuard shown(this);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* title = new QLabel(JsonText::field(entry, "q"), content);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    // Each key serves as the end of the button's object name and as the value the sheet finishes
    // with, so it must match the comparisons after the co_await. "cat" is the one handled by the
    // final else.
    const std::pair<const char*, QString> choices[] = {{"edit", trKoE("검색어 고치기", "Edit search")},
                                                       {"cat", trKoE("분류 정하기", "Set category")},
                                                       {"del", trKoE("지우기", "Delete")}};
    for (const auto& [key, label] : choices) {
        auto* b = flatButton(label, content, key);
        // Replaces the bare key that flatButton() has just set as the object name.
        b->setObjectName(QStringLiteral("searchItem-") + QString::fromLatin1(key));
        const QString value = QString::fromLatin1(key);
        connect(b, &QToolButton::clicked, b, [b, value] { ModalOverlay::finishFrom(b, value); });
        column->addWidget(b, 0, Qt::AlignLeft);
    }
    const QVariant choice = co_await BottomSheet::open(this, content);
    if (!shown.alive() || !choice.isValid()) co_return;
    const QString id = JsonText::field(entry, "id");
    if (choice.toString() == QLatin1String("del")) {
        deleteSearchItem(id);
    } else if (choice.toString() == QLatin1String("edit")) {
        const auto q = co_await searchHistoryTextDialog(this, trKoE("검색어 고치기", "Edit search"), JsonText::field(entry, "q"));
        // The three fields are a new category, a flag to remove the category, and a new query;
        // nullopt leaves its part alone. A blank query is ignored, so the entry keeps its old
        // text.
        if (shown.alive() && q && !q->trimmed().isEmpty()) updateSearchItem(id, {std::nullopt, false, *q});
    } else {
        const auto cat = co_await searchHistoryCategoryDialog(this, JsonText::field(entry, "cat"));
        // No value means the dialog was cancelled and the category stays. An empty string is
        // different: it gets past this check and removes the category below.
        if (!shown.alive() || !cat) co_return;
        if (cat->trimmed().isEmpty())
            updateSearchItem(id, {std::nullopt, true, std::nullopt});
        else
            updateSearchItem(id, {*cat, false, std::nullopt});
    }
}

// The sheet can pin, delete or clear entries while it is open, so the strip is made anew when it
// closes.
QCoro::Task<> SearchHistoryStrip::_openHistorySheet() {
    StillShownGuard shown(this);
    co_await showSearchHistorySheet(this, _rerun);
    if (shown.alive()) rebuild();
}

// ---- the sheet and the dialogs ----------------------------------------------------------------

namespace {

// The whole history, rebuilt after each of its own changes.
class HistorySheet : public QWidget {
  public:
    // The sheet is the receiver of the connection, so Qt drops it when the sheet is destroyed. The
    // row buttons below do not redraw anything; they change the store and leave the redraw to its
    // changed signal.
    explicit HistorySheet(SearchHistoryStrip::Rerun rerun) : _rerun(std::move(rerun)) {
        setObjectName(QStringLiteral("searchHistorySheet"));
        _column = new QVBoxLayout(this);
        connect(&searchHistory(), &JsonListStore::changed, this, &HistorySheet::rebuild);
        rebuild();
    }

    void rebuild() {
        while (QLayoutItem* item = _column->takeAt(0)) {
            if (QWidget* w = item->widget()) w->deleteLater();
            delete item;
        }
        const std::vector<Entry> list = searchHistorySorted();
        auto* header = new QHBoxLayout;
        auto* title = new QLabel(QStringLiteral("🕘 ") + titleWithCount(list.size()), this);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        header->addWidget(title, 1);
        if (!list.empty()) {
            auto* clear = flatButton(trKoE("기록 비우기", "Clear"), this, "searchHistoryClear");
            connect(clear, &QToolButton::clicked, this, [this] { _clearUnpinned(); });
            header->addWidget(clear);
        }
        _column->addLayout(header);
        if (list.empty()) {
            auto* none = new QLabel(trKoE("아직 검색 기록이 없습니다", "No searches yet"), this);
            none->setObjectName(QStringLiteral("searchHistoryNone"));
            _column->addWidget(none);
        }
        // The rows sit in a widget of their own inside the scroll area. The stretch after the last
        // row takes up spare height, so a short list stays at the top instead of spreading out.
        auto* rows = new QWidget;
        auto* rowsColumn = new QVBoxLayout(rows);
        rowsColumn->setContentsMargins(0, 0, 0, 0);
        for (const Entry& e : list) rowsColumn->addWidget(_row(e, rows));
        rowsColumn->addStretch(1);
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(rows);
        // Allows 56 pixels a row plus 8, up to 420: 3 rows ask for 176, 7 rows for 400, and from 8
        // rows on the limit applies and the list scrolls.
        scroll->setMinimumHeight(std::min<int>(420, 56 * int(list.size()) + 8));
        _column->addWidget(scroll, 1);
    }

  private:
    QWidget* _row(const Entry& e, QWidget* parent) {
        auto* row = new QWidget(parent);
        row->setObjectName(QStringLiteral("searchHistoryRow"));
        auto* line = new QHBoxLayout(row);
        const QString at = JsonText::field(e, "at");
        // Keeps the first 16 characters, date to minute, and turns the T into a space:
        // "YYYY-MM-DDTHH:MM:SS" becomes "YYYY-MM-DD HH:MM". A shorter text is shown unchanged.
        const QString when = at.size() < 16 ? at : at.left(16).replace(QLatin1Char('T'), QLatin1Char(' '));
        // The cast drops any fraction, so the row shows a whole number.
        const qint64 n = qint64(count(e));
        QString meta = when + QStringLiteral("  ·  ") +
                       (koreanUi() ? QStringLiteral("%1번").arg(n) : QStringLiteral("×%1").arg(n));
        if (JsonText::field(e, "lang") == QLatin1String("en")) meta += QStringLiteral("  ·  EN");
        auto* open = new QPushButton(SearchHistoryStrip::modeIcon(JsonText::field(e, "mode")) + QLatin1Char(' ') + JsonText::field(e, "q") +
                                         QLatin1Char('\n') + meta,
                                     row);
        open->setObjectName(QStringLiteral("searchHistoryRowOpen"));
        open->setFlat(true);
        open->setStyleSheet(QStringLiteral("QPushButton{text-align:left;}"));
        const Entry copy = e;
        connect(open, &QPushButton::clicked, this, [this, copy] {
            // Copied to a local first, because finishing the overlay may take the sheet and its
            // _rerun member with it. The sheet is closed before the search starts.
            const auto rerun = _rerun;
            ModalOverlay::finishFrom(this, {});
            if (rerun) rerun(copy);
        });
        line->addWidget(open, 1);
        auto* pin = flatButton(pinned(e) ? QStringLiteral("★") : QStringLiteral("☆"), row, "searchHistoryPin");
        pin->setToolTip(trKoE("고정", "Pin"));
        // Flips the pin as it was when the row was built and hands the whole entry to the store,
        // so its other fields have to come along in the copy.
        connect(pin, &QToolButton::clicked, this, [copy] {
            Entry flipped = copy;
            flipped["pin"] = !pinned(copy);
            searchHistory().upsert(flipped);
        });
        line->addWidget(pin);
        auto* del = flatButton(QStringLiteral("×"), row, "searchHistoryDelete");
        del->setToolTip(trKoE("지우기", "Delete"));
        const QString id = JsonText::field(e, "id");
        connect(del, &QToolButton::clicked, this, [id] { searchHistory().remove(id); });
        line->addWidget(del);
        return row;
    }

    // A plain function for the click handler to call; the coroutine goes on after the task handle
    // is dropped.
    void _clearUnpinned() {
        auto task = _askAndClear();
        Q_UNUSED(task);
    }

    // Asks first, then removes the unpinned entries from the store in one go.
    QCoro::Task<> _askAndClear() {
        QPointer<HistorySheet> self(this);
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("searchHistoryClearAsk"));
        auto* column = new QVBoxLayout(content);
        column->addWidget(new QLabel(trKoE("고정(★)하지 않은 기록을 모두 지울까요?", "Delete all unpinned searches?"), content));
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(trKoE("취소", "Cancel"), content);
        auto* del = new QPushButton(trKoE("지우기", "Delete"), content);
        del->setObjectName(QStringLiteral("searchHistoryClearConfirm"));
        buttons->addWidget(cancel);
        buttons->addWidget(del);
        column->addLayout(buttons);
        QObject::connect(cancel, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, {}); });
        QObject::connect(del, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, true); });
        const QVariant answer = co_await ModalOverlay::open(this, content);
        // Cancelling gives an invalid QVariant, whose toBool() is false, so anything but a press
        // of Delete leaves the history as it is. The pointer check covers a sheet destroyed while
        // the question was open.
        if (!self || !answer.toBool()) co_return;
        // Fetched after the wait, so the pin test sees the entries as they are now, not as they
        // were when the question appeared. The list is edited in place through the reference, with
        // the pinned ones keeping their order, and saved once.
        auto& items = searchHistory().items();
        items.erase(std::remove_if(items.begin(), items.end(), [](const Entry& e) { return !pinned(e); }), items.end());
        searchHistory().save();
    }

    SearchHistoryStrip::Rerun _rerun;
    QVBoxLayout* _column;
};

} // namespace

QCoro::Task<> showSearchHistorySheet(QWidget* from, SearchHistoryStrip::Rerun rerun) {
    co_await BottomSheet::open(from, new HistorySheet(std::move(rerun)));
}

// Save and Return both finish with the field's text, even when it is empty; Cancel finishes with
// an invalid QVariant, which becomes nullopt. Callers decide what a blank text means.
QCoro::Task<std::optional<QString>> searchHistoryTextDialog(QWidget* from, QString title, QString value) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("searchHistoryTextDialog"));
    auto* column = new QVBoxLayout(content);
    column->addWidget(new QLabel(title, content));
    auto* field = new QLineEdit(value, content);
    field->setObjectName(QStringLiteral("searchHistoryTextField"));
    column->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(trKoE("취소", "Cancel"), content);
    auto* save = new QPushButton(trKoE("저장", "Save"), content);
    save->setObjectName(QStringLiteral("searchHistorySave"));
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, {}); });
    // Reads the field when it runs, not when it is created, so it returns what has been typed by
    // then.
    const auto done = [content, field] { ModalOverlay::finishFrom(content, field->text()); };
    QObject::connect(save, &QPushButton::clicked, content, done);
    QObject::connect(field, &QLineEdit::returnPressed, content, done);
    field->setFocus();
    const QVariant result = co_await ModalOverlay::open(from, content);
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toString();
}

// The field alone holds the answer. A category chip only writes its name into the field, and its
// checked state is never read back.
QCoro::Task<std::optional<QString>> searchHistoryCategoryDialog(QWidget* from, QString current) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("searchHistoryCategoryDialog"));
    auto* column = new QVBoxLayout(content);
    column->addWidget(new QLabel(trKoE("분류 정하기", "Set category"), content));
    const QStringList categories = searchCategories();
    // Made before the chips because their handlers capture it, though it is laid out beneath them.
    auto* field = new QLineEdit(current, content);
    field->setObjectName(QStringLiteral("searchHistoryCategoryField"));
    field->setPlaceholderText(trKoE("새 분류 이름", "New category name"));
    if (!categories.isEmpty()) {
        auto* box = new QWidget(content);
        auto* flow = new FlowLayout(box);
        QList<QPushButton*> chips;
        for (const QString& cat : categories) {
            auto* chip = new QPushButton(cat, box);
            chip->setObjectName(QStringLiteral("searchHistoryCategoryChip"));
            chip->setCheckable(true);
            QObject::connect(chip, &QPushButton::clicked, field, [field, cat] { field->setText(cat); });
            chips << chip;
            flow->addWidget(chip);
        }
        // Compares the trimmed text exactly, case included: typing " Work " marks "Work", typing
        // "work" does not.
        const auto mark = [chips](const QString& t) {
            for (QPushButton* c : chips) c->setChecked(c->text() == t.trimmed());
        };
        // Called once by hand, since the field got its starting text before the connection below
        // existed.
        mark(current);
        // The box is the context object, so the connection ends with the box that owns the chips
        // and cannot reach deleted ones.
        QObject::connect(field, &QLineEdit::textChanged, box, mark);
        column->addWidget(box);
    }
    column->addWidget(field);
    if (categories.isEmpty()) field->setFocus();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(trKoE("취소", "Cancel"), content);
    auto* clear = new QPushButton(trKoE("분류 없애기", "Clear category"), content);
    clear->setObjectName(QStringLiteral("searchHistoryCategoryClear"));
    auto* save = new QPushButton(trKoE("저장", "Save"), content);
    save->setObjectName(QStringLiteral("searchHistorySave"));
    buttons->addWidget(cancel);
    buttons->addWidget(clear);
    buttons->addWidget(save);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, {}); });
    // A QVariant holding an empty QString is still valid, which is how clearing differs from
    // Cancel's {}. Passing {} here would turn it into a cancel.
    QObject::connect(clear, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, QString()); });
    QObject::connect(save, &QPushButton::clicked, content, [content, field] { ModalOverlay::finishFrom(content, field->text()); });
    const QVariant result = co_await ModalOverlay::open(from, content);
    // Must test isValid() and not emptiness, or clearing the category would be taken for a cancel.
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toString();
}

} // namespace zelvora
