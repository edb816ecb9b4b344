/*
 * Shows the gem and bookmark libraries as searchable tabs of cards and carries out the actions on
 * their entries. _libraryRows filters and sorts a store into a list of places and returns a row
 * maker that builds or refills the card for a given row. _lazyRows starts a new tab with that
 * maker, _moreRows adds cards in batches, and _refillLibrary puts new matches into the cards
 * already standing. The row members (_rowColumn, _rowsAt, _rowsMade, _rowsTotal) describe the one
 * column in use, and _lib records what it was built for. Dialog actions are coroutines that hold
 * their own copy of the entry.
 */
#include "ui/prayer/prayer_meditation_screen.h"

#include "services/library/bilingual_text.h"
#include "services/records/json_list_store.h"
#include "services/settings/l10n_service.h"
#include "services/shell/shell_opener.h"
#include "services/writing/ref_tray_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/common/reflect_tag_picker.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/icons/icon_painter.h"
#include "ui/prayer/prayer_passage_dialog.h"
#include "ui/prayer/prayer_ui.h"
#include "ui/records/reflection/spiritual_reflection_screen.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

using prayerui::kPrayerAccent;
using prayerui::kPrayerGrey;
using prayerui::kPrayerInk;
using prayerui::kPrayerPurple;
using prayerui::kPrayerRed;
using prayerui::prayerLabel;

namespace {

using LibJson = nlohmann::ordered_json;

// About one window of cards; more follow as the list nears its end.
constexpr int kLibraryBatch = 12;

// A passage label that shows at most `lines` lines.
QLabel* libraryPassage(QWidget* parent, const QString& text, int lines) {
    QLabel* label = prayerLabel(parent, text, 14, false, kPrayerInk, true);
    label->setObjectName(QStringLiteral("prayerPassageShown"));
    // Six lines at a line spacing of 20 pixels give a limit of 122; longer text is cut off at the
    // bottom, while shorter text leaves the label lower.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 2);
    return label;
}

// A gem or bookmark card with the parts a new match changes, and the entry its actions take: a
// keystroke shows other entries in the cards that stand instead of building them again.
class LibraryCard : public PrayerCard {
  public:
    using PrayerCard::PrayerCard;
    // A copy, not a reference into the store, so the buttons still have an entry to act on when
    // the store's list changes.
    LibJson entry;
    QVBoxLayout* column = nullptr;
    QHBoxLayout* head = nullptr;
    QLabel* mark = nullptr;
    QLabel* source = nullptr;
    QLabel* date = nullptr;       // gems
    QLabel* missing = nullptr;    // bookmarks whose book is not here
    QLabel* label = nullptr;      // bookmarks with a label
    QLabel* passage = nullptr;
    QWidget* chips = nullptr;

    void setEntry(const LibJson& e) {
        entry = e;
        setProperty("entryId", JsonText::field(e, "id"));
    }
    // The topic chips of `key` just below the passage, in the row of those shown when there is one.
    void setChips(const QString& key) {
        QWidget* had = chips;
        chips = refillReflectTagChips(chips, key, {}, this);
        // When the same row comes back it already has its place in the column, and when none comes
        // back there is nothing to place. Only a newly made row is inserted.
        if (!chips || chips == had) return;
        column->insertWidget(column->indexOf(passage) + 1, chips);
        // A child added to a widget that is already visible stays hidden until it is shown.
        chips->show();
    }
};

// A button of the card's action row: it runs `act` on the entry the card shows when pressed.
void addCardAction(LibraryCard* card, QHBoxLayout* row, QWidget* screen, const char* name, const QString& text,
                   std::function<void(const LibJson&)> act) {
    QPushButton* button = prayerui::prayerButton(card, QString::fromLatin1(name), text, false);
    // The entry is read at the moment of the press, not when the button is made, because a reused
    // card shows another entry by then. The screen is the connection's context, so the connection
    // ends with it.
    QObject::connect(button, &QPushButton::clicked, screen, [card, act = std::move(act)] { act(card->entry); });
    row->addWidget(button);
}

// A new card's column and head: the mark and the source, which takes the room left.
LibraryCard* newLibraryCard(const QString& objectName) {
    auto* card = new LibraryCard(objectName);
    card->column = new QVBoxLayout(card);
    card->column->setContentsMargins(14, 10, 14, 8);
    card->column->setSpacing(6);
    card->head = new QHBoxLayout;
    card->mark = new QLabel(card);
    card->head->addWidget(card->mark);
    card->source = prayerLabel(card, QString(), 12, true, kPrayerAccent, false);
    card->source->setObjectName(QStringLiteral("prayerEntrySource"));
    // The Ignored policy drops the text's own width from the layout, so a long source cannot widen
    // the card or push out what follows it in the head.
    card->source->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    card->head->addWidget(card->source, 1);
    card->column->addLayout(card->head);
    return card;
}

// Shows the rows just put into the column of a shown tab with one layout pass for all of them:
// each show() of a child of a shown widget lays the whole tab out again at once. The pass runs when
// this goes, before anything is painted; a tab not shown yet lays out when it is shown.
class ShownTogether {
  public:
    // Takes hold only of a visible parent with an enabled layout. A layout that someone else has
    // disabled is left alone, so the destructor does not enable it too early.
    explicit ShownTogether(QWidget* parent) : _layout(parent && parent->isVisible() ? parent->layout() : nullptr) {
        if (_layout && _layout->isEnabled())
            _layout->setEnabled(false);
        else
            _layout = nullptr;
    }
    ~ShownTogether() {
        if (!_layout) return;
        _layout->setEnabled(true);
        _layout->activate();
    }
    // A copy would enable and activate the layout a second time, and possibly while rows are still
    // being added.
    ShownTogether(const ShownTogether&) = delete;
    ShownTogether& operator=(const ShownTogether&) = delete;

  private:
    QPointer<QLayout> _layout;
};

// Gives the card back only when it is of the wanted kind. Gem and bookmark cards share one class
// and differ in their parts, so the object name tells them apart; a null `reuse` also gives null,
// which means a new card is to be built.
LibraryCard* reusedCard(QWidget* reuse, const QString& objectName) {
    auto* card = dynamic_cast<LibraryCard*>(reuse);
    return card && card->objectName() == objectName ? card : nullptr;
}

} // namespace

// The English text is shown only when the interface is not Korean and the entry has one; otherwise
// the "text" field is used.
QString PrayerMeditationScreen::_shownText(const LibJson& entry) {
    const QString en = JsonText::field(entry, "textEn");
    return !koreanUi() && !en.isEmpty() ? en : JsonText::field(entry, "text");
}

QString PrayerMeditationScreen::_bookName(const LibJson& entry) {
    const QString en = JsonText::field(entry, "bookEn");
    QString name = !koreanUi() && !en.isEmpty() ? en : JsonText::field(entry, "book");
    // Underscores in the stored name are shown as spaces, so "Some_Book" reads "Some Book".
    return name.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString PrayerMeditationScreen::_bookmarkSource(const LibJson& entry) {
    const QString num = JsonText::field(entry, "num");
    // A book "Some Book" with num "12" gives "Some Book §12"; without a number the sign is left
    // out as well.
    return num.isEmpty() ? _bookName(entry) : _bookName(entry) + QStringLiteral(" §") + num;
}

namespace {

// Whether an ASCII text holds the lowered ASCII query, letters in either case: what lowering the
// text and searching it gives, without making a QString of every entry at every keystroke.
bool asciiHolds(const std::string& text, const QByteArray& query) {
    // Only A to Z are changed, by adding 32 ('A' is 65, 'a' is 97). The query is not lowered here,
    // so a capital in it would never match.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); };
    const auto end = std::search(text.begin(), text.end(), query.begin(), query.end(),
                                 [&](char a, char b) { return lower(static_cast<unsigned char>(a)) == b; });
    return end != text.end();
}

bool isAscii(const std::string& text) {
    // The cast matters where char is signed: there a byte of 0x80 or more is negative and would
    // pass the comparison as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

// An entry is a hit when at least one of the named fields contains the query; an empty query lets
// everything through.
bool PrayerMeditationScreen::_hit(const LibJson& entry, std::initializer_list<const char*> keys) const {
    if (_query.isEmpty()) return true;
    const QByteArray& ascii = _asciiQuery;
    return std::any_of(keys.begin(), keys.end(), [&](const char* k) {
        const LibJson* v = JsonText::member(entry, k);
        if (!v) return false;
        // The byte search needs both sides to be ASCII. An empty _asciiQuery, a text with other
        // characters or a value that is not a string goes to the QString comparison below, which
        // lowers letters of other scripts too.
        if (!ascii.isEmpty() && v->is_string()) {
            const std::string& text = v->get_ref<const std::string&>();
            if (isAscii(text)) return asciiHolds(text, ascii);
        }
        return JsonText::of(*v).toLower().contains(_query);
    });
}

// Returns places in `items`, not entries, so nothing is copied. What is not an object or does not
// match is left out.
std::vector<size_t> PrayerMeditationScreen::_matching(const std::vector<LibJson>& items,
                                                      std::initializer_list<const char*> keys) const {
    // Each entry's "at" is read once: a list of thousands is sorted at every opening and keystroke.
    // An ASCII text is compared where it lies, its bytes ordering as its UTF-16 units do; any
    // other is made the text it shows.
    struct Keyed {
        bool dated;
        // Points into the entry's own string, which holds because `items` is not changed while
        // this function runs. Null means that `at` carries the text instead.
        const std::string* ascii;
        QString at;
        size_t place;
        QString text() const { return ascii ? QString::fromLatin1(ascii->data(), qsizetype(ascii->size())) : at; }
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const LibJson& e = items[i];
        if (!e.is_object() || !_hit(e, keys)) continue;
        const LibJson* at = JsonText::member(e, "at");
        if (at && at->is_string() && isAscii(at->get_ref<const std::string&>()))
            keyed.push_back({true, &at->get_ref<const std::string&>(), QString(), i});
        else
            keyed.push_back({at != nullptr, nullptr, at ? JsonText::of(*at) : QString(), i});
    }
    // Entries without an "at" come first and keep their stored order. The others go by descending
    // text, so "2024-05-02" stands before "2024-05-01", and the stable sort leaves equal ones in
    // stored order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.dated != b.dated) return !a.dated;
        if (!a.dated) return false;
        if (a.ascii && b.ascii) return *a.ascii > *b.ascii;
        return a.text() > b.text();
    });
    std::vector<size_t> out;
    out.reserve(keyed.size());
    for (const Keyed& k : keyed)
        out.push_back(k.place);
    return out;
}

// Starts a fresh column: it takes over the row state from any earlier one and makes the first
// batch. The column must already end with its stretch.
void PrayerMeditationScreen::_lazyRows(QVBoxLayout* column, int count, RowMaker make) {
    _rowColumn = column;
    _rowMaker = std::move(make);
    _rowsMade = 0;
    _rowsTotal = count;
    // The rows go above the column's closing stretch.
    _rowsAt = column->count() - 1;
    _moreRows();
}

// Puts new matches into the existing cards instead of building the tab again. The maker's result
// is not used here, so it has to refill the widget it is given; that holds as long as the column's
// cards are of the same kind.
void PrayerMeditationScreen::_refillRows(int count, RowMaker make) {
    _rowMaker = std::move(make);
    _rowsTotal = count;
    const int first = std::min(count, kLibraryBatch);
    // Cards past the first batch, or past the new count, are removed from the back, so the indexes
    // of those before them stay valid. With 30 cards made and 5 matches, rows 29 down to 5 go.
    while (_rowsMade > first) {
        --_rowsMade;
        QLayoutItem* item = _rowColumn->takeAt(_rowsAt + _rowsMade);
        // takeAt hands over only the layout item; the widget still belongs to its parent and has
        // to be deleted separately, before the item that points to it.
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < _rowsMade; ++i)
        _rowMaker(i, _rowColumn->itemAt(_rowsAt + i)->widget());
    // The first batch, as a tab built afresh has it: the cards past it come with a scroll. Made
    // past it here, they went again at the next keystroke.
    if (_rowsMade < first) _moreRows();
}

void PrayerMeditationScreen::_moreRows() {
    if (!_rowColumn || !_rowMaker) return;
    // Twelve more at most: with 30 matches the calls bring the number of cards to 12, 24 and 30,
    // and a further call adds none.
    const int until = std::min(_rowsTotal, _rowsMade + kLibraryBatch);
    // Shown at once, not at the layout's next turn: a search answers in the same pass.
    ShownTogether together(_rowColumn->parentWidget());
    for (; _rowsMade < until; ++_rowsMade) {
        QWidget* row = _rowMaker(_rowsMade, nullptr);
        _rowColumn->insertWidget(_rowsAt + _rowsMade, row);
        row->show();
    }
    _queueFill();
}

// A list shorter than its window has nothing to scroll, so no scroll would bring the rest: batches
// come until the list reaches past the window's end, and the scroll brings the others. Queued, as
// sizes settle only once the list is laid out.
void PrayerMeditationScreen::_queueFill() {
    // One pending check is enough, however many resizes or batches ask for it before it runs.
    if (_fillQueued || !_rowColumn || _rowsMade >= _rowsTotal) return;
    _fillQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the work, because _moreRows calls _queueFill again and that call has to
        // be able to queue the next check.
        _fillQueued = false;
        const QWidget* list = _scroll ? _scroll->widget() : nullptr;
        // The tab may have been replaced or filled since the call was queued, so the conditions
        // are checked again.
        if (!list || !_rowColumn || _rowsMade >= _rowsTotal) return;
        // How much of the list lies below the window: a list of 500 in a view of 800 at scroll 0
        // gives -300 and gets another batch, while one of 1500 gives 700 and stops.
        const int below = list->sizeHint().height() - _scroll->verticalScrollBar()->value() - _scroll->viewport()->height();
        if (below <= 0) _moreRows();
    }, Qt::QueuedConnection);
}

void PrayerMeditationScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // A taller window can reach past the end of a list that filled it before, with no scroll to
    // bring more rows.
    _queueFill();
}

namespace {

// A list's matches as places in it, with what tells whether they still hold: a list given a new
// vector or another length since is not read through them (a rebuild follows its change).
struct LibraryMatches {
    const std::vector<LibJson>* items = nullptr;
    const LibJson* data = nullptr;
    size_t size = 0;
    std::vector<size_t> places;

    const LibJson* at(int i) const {
        // Compares address and length only. An entry changed in place passes and is read with its
        // present content; after a reallocation or a change of length the old places could point
        // to other entries or past the end.
        if (items->data() != data || items->size() != size) return nullptr;
        return &(*items)[places[size_t(i)]];
    }
};

std::shared_ptr<LibraryMatches> libraryMatches(const std::vector<LibJson>& items, std::vector<size_t> places) {
    // Shared, so that copies of the row maker use one list of places.
    return std::make_shared<LibraryMatches>(LibraryMatches{&items, items.data(), items.size(), std::move(places)});
}

} // namespace

// Searches and sorts once, stores the number of matches in `count`, and returns a maker that turns
// a row number into a card. The maker builds a new card when `reuse` is null. Row numbers have to
// stay below that count, as the places are not range-checked.
PrayerMeditationScreen::RowMaker PrayerMeditationScreen::_libraryRows(int tab, int* count) {
    const bool gems = tab == gemsTab;
    const JsonListStore& store = gems ? gemLibrary() : bookmarkLibrary();
    const auto matches = libraryMatches(store.items(), gems ? _matching(store.items(), {"text", "textEn", "source"})
                                                            : _matching(store.items(), {"text", "textEn", "book", "label"}));
    *count = int(matches->places.size());
    return [this, matches, gems](int i, QWidget* reuse) -> QWidget* {
        const LibJson* entry = matches->at(i);
        if (!entry) {
            // The store has changed under the matches, so the tab is built again. The caller still
            // expects a widget, and gets a card for an empty entry; the object is static because
            // only a pointer to it is kept.
            _rebuild();
            static const LibJson none = LibJson::object();
            entry = &none;
        }
        return gems ? _gemCard(*entry, reuse) : _bookmarkCard(*entry, reuse);
    };
}

// Tries to show new matches in the standing cards and returns false when the tab has to be built
// anew: another tab or box is shown, or the language changed, since button texts are set only when
// a card is made.
bool PrayerMeditationScreen::_refillLibrary(int shown) {
    if ((shown != gemsTab && shown != bookmarksTab) || !_lib.box || _lib.box != _content || _lib.tab != shown ||
        _lib.ko != koreanUi() || !_rowColumn)
        return false;
    int count = 0;
    RowMaker rows = _libraryRows(shown, &count);
    // The "nothing here" label is created with the tab and not touched by a refill, so going
    // between no matches and some needs a rebuild.
    if ((count == 0) != _lib.empty) return false;
    _refillRows(count, std::move(rows));
    return true;
}

QWidget* PrayerMeditationScreen::_gemsTab() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("prayerGemsTab"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(16, 6, 16, 16);
    v->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->addWidget(prayerLabel(box, koOrE("편집기 글감 박스에서 지워도 여기 원본은 남습니다", "Removing a gem from the writing tray keeps it here"),
                               12, false, kPrayerGrey, true),
                   1);
    QPushButton* add = prayerui::prayerButton(box, QStringLiteral("prayerGemAdd"), koOrE("직접 넣기", "Add"), true);
    QPointer<PrayerMeditationScreen> self(this);
    connect(add, &QPushButton::clicked, this, [self] {
        if (self) (void)self->_addGem();
    });
    row->addWidget(add);
    v->addLayout(row);
    int count = 0;
    RowMaker rows = _libraryRows(gemsTab, &count);
    if (count == 0) {
        QLabel* none = prayerLabel(box, koOrE("보석글이 없습니다", "No gems yet"), 13, false, kPrayerGrey, true);
        none->setObjectName(QStringLiteral("prayerLibraryEmpty"));
        none->setAlignment(Qt::AlignCenter);
        v->addSpacing(24);
        v->addWidget(none);
    }
    // The stretch has to be in place before _lazyRows, which counts on it as the last item.
    v->addStretch(1);
    _lazyRows(v, count, std::move(rows));
    // Remembers what the column was built for; _refillLibrary compares against it.
    _lib = {box, gemsTab, count == 0, koreanUi()};
    return box;
}

// The first part runs only for a new card and sets up what stays the same; the second part runs
// each time and writes everything that depends on the gem. A new field of the entry belongs in the
// second part, or a reused card would show the previous gem's value.
QWidget* PrayerMeditationScreen::_gemCard(const LibJson& gem, QWidget* reuse) {
    const QString key = QStringLiteral("gem:") + JsonText::field(gem, "id");
    LibraryCard* card = reusedCard(reuse, QStringLiteral("prayerGemCard"));
    if (!card) {
        card = newLibraryCard(QStringLiteral("prayerGemCard"));
        card->mark->setPixmap(IconPainter::icon(IconFamily::line, QStringLiteral("diamond"), kPrayerAccent, 18, 2).pixmap(18, 18));
        card->date = prayerLabel(card, QString(), 11, false, kPrayerGrey, false);
        card->head->addWidget(card->date);
        card->passage = libraryPassage(card, QString(), 6);
        card->column->addWidget(card->passage);
        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        addCardAction(card, actions, this, "prayerEntryTags", koOrE("태그", "Tags"), [this](const LibJson& e) {
            (void)pickReflectTags(this, QStringLiteral("gem:") + JsonText::field(e, "id"), _shownText(e));
        });
        addCardAction(card, actions, this, "prayerEntrySend", koOrE("글감 박스로 보내기", "Send to writing tray"),
                      [this](const LibJson& e) { _sendGem(e); });
        addCardAction(card, actions, this, "prayerGemEdit", koOrE("고치기", "Edit"), [this](const LibJson& e) { (void)_editGem(e); });
        addCardAction(card, actions, this, "prayerEntryDelete", koOrE("보석글 DB 에서 지우기", "Delete from gem library"),
                      [this](const LibJson& e) { (void)_deleteGem(e); });
        card->column->addLayout(actions);
    }
    card->setEntry(gem);
    card->source->setText(JsonText::field(gem, "source").replace(QLatin1Char('_'), QLatin1Char(' ')));
    card->date->setText(_date(JsonText::field(gem, "at")));
    card->passage->setText(_shownText(gem));
    card->setChips(key);
    return card;
}

// Opens the passage dialog and gives back both texts trimmed, or nullopt when it closes without an
// answer. An empty passage is still returned, so callers check for it.
QCoro::Task<std::optional<PrayerMeditationScreen::Passage>> PrayerMeditationScreen::_edit(QString title, QString source,
                                                                                          QString fieldLabel, QString text) {
    auto* dialog = new PrayerPassageDialog(title, source, fieldLabel, text);
    auto opened = ModalOverlay::open(this, dialog);
    const QVariant answer = co_await std::move(opened);
    if (!answer.isValid()) co_return std::nullopt;
    const QVariantMap out = answer.toMap();
    co_return Passage{out.value(QStringLiteral("passage")).toString().trimmed(), out.value(QStringLiteral("source")).toString().trimmed()};
}

QCoro::Task<> PrayerMeditationScreen::_addGem() {
    QPointer<PrayerMeditationScreen> self(this);
    auto asked = _edit(koOrE("보석글 직접 넣기", "Add a gem"), QString(), koOrE("글", "Passage"));
    const std::optional<Passage> p = co_await std::move(asked);
    // `self` is tested first: the screen may be gone by the time the dialog is answered.
    if (!self || !p || p->passage.isEmpty()) co_return;
    // One time stamp serves as both the id and the "at" that the list is sorted by.
    const QString at = isoLocalNow();
    LibJson gem{{"id", JsonText::str(at)},
                {"text", JsonText::str(p->passage)},
                {"source", JsonText::str(p->source)},
                {"fullSource", JsonText::str(p->source)},
                {"at", JsonText::str(at)},
                {"origin", "manual"}};
    gemLibrary().upsert(gem);
}

// Takes the gem by value, since the card it came from may be refilled or deleted while the dialog
// is open.
QCoro::Task<> PrayerMeditationScreen::_editGem(LibJson gem) {
    QPointer<PrayerMeditationScreen> self(this);
    auto asked = _edit(koOrE("보석글", "Gem"), JsonText::field(gem, "source"), koOrE("글", "Passage"), JsonText::field(gem, "text"));
    const std::optional<Passage> p = co_await std::move(asked);
    if (!self || !p || p->passage.isEmpty()) co_return;
    // Only the passage and the source are replaced; the copy carries over the id, the "at" and the
    // rest.
    LibJson copy = gem;
    copy["text"] = JsonText::str(p->passage);
    copy["source"] = JsonText::str(p->source);
    gemLibrary().upsert(copy);
}

void PrayerMeditationScreen::_sendGem(const LibJson& gem) {
    RefCard card;
    card.text = JsonText::field(gem, "text");
    card.source = JsonText::field(gem, "source");
    const QString full = JsonText::field(gem, "fullSource");
    // A gem without a full source sends its short one in both fields.
    card.fullSource = full.isEmpty() ? card.source : full;
    card.textEn = JsonText::field(gem, "textEn");
    RefTrayService::instance().add(card);
    SnackBarHost::showMessage(this, koOrE("글감 박스에 넣었습니다", "Added to the writing tray"));
}

QCoro::Task<> PrayerMeditationScreen::_deleteGem(LibJson gem) {
    QPointer<PrayerMeditationScreen> self(this);
    QString name = _shownText(gem);
    // Shortens the name for the question: a text of 31 characters shows its first 30 and an
    // ellipsis, one of 30 is shown whole.
    if (name.size() > 30) name = name.left(30) + QStringLiteral("…");
    auto asked = _sure(name);
    const bool yes = co_await std::move(asked);
    if (self && yes) gemLibrary().remove(JsonText::field(gem, "id"));
}

// Follows the same order as _gemsTab: the labels, the closing stretch, the lazy rows, then the
// record in _lib.
QWidget* PrayerMeditationScreen::_bookmarksTab() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("prayerBookmarksTab"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(16, 6, 16, 16);
    v->setSpacing(10);
    v->addWidget(prayerLabel(box, koOrE("서재의 책이 없어져도 출처(책 · 문단 · 본문)는 여기 남고, 같은 책이 다시 들어오면 다시 이어집니다",
                                        "If a book leaves the library, its source stays here and relinks when the same book returns"),
                             12, false, kPrayerGrey, true));
    int count = 0;
    RowMaker rows = _libraryRows(bookmarksTab, &count);
    if (count == 0) {
        QLabel* none = prayerLabel(box, koOrE("책갈피가 없습니다 — 경전에서 책갈피를 달면 여기 모입니다",
                                              "No bookmarks yet — bookmarks from the scriptures gather here"),
                                   13, false, kPrayerGrey, true);
        none->setObjectName(QStringLiteral("prayerLibraryEmpty"));
        none->setAlignment(Qt::AlignCenter);
        v->addSpacing(24);
        v->addWidget(none);
    }
    v->addStretch(1);
    _lazyRows(v, count, std::move(rows));
    _lib = {box, bookmarksTab, count == 0, koreanUi()};
    return box;
}

// Works like _gemCard, but some parts come and go with the entry. They are created or deleted on
// each fill, so a reused card shows neither a label nor a warning left by the bookmark before it.
QWidget* PrayerMeditationScreen::_bookmarkCard(const LibJson& entry, QWidget* reuse) {
    LibraryCard* card = reusedCard(reuse, QStringLiteral("prayerBookmarkCard"));
    if (!card) {
        card = newLibraryCard(QStringLiteral("prayerBookmarkCard"));
        card->passage = libraryPassage(card, QString(), 5);
        card->column->addWidget(card->passage);
        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        addCardAction(card, actions, this, "prayerEntryTags", koOrE("태그", "Tags"), [this](const LibJson& e) {
            (void)pickReflectTags(this, QStringLiteral("bm:") + JsonText::field(e, "id"),
                                  _bookName(e) + QStringLiteral(" §") + JsonText::field(e, "num"));
        });
        addCardAction(card, actions, this, "prayerEntrySend", koOrE("글감 박스로 보내기", "Send to writing tray"),
                      [this](const LibJson& e) { _sendBookmark(e); });
        addCardAction(card, actions, this, "prayerEntryDelete", koOrE("책갈피 DB 에서 지우기", "Delete from bookmark library"),
                      [this](const LibJson& e) { (void)_deleteBookmark(e); });
        card->column->addLayout(actions);
        QPointer<PrayerMeditationScreen> self(this);
        // A tap opens whatever entry the card holds at that time, as the action buttons do.
        new ReflectTap(card, [self, card] {
            if (self) (void)self->_openBookmark(card->entry);
        });
    }
    card->setEntry(entry);
    // Whether the book is in the library is decided by its code; it sets the mark's icon, colour
    // and object name, and whether the warning label exists.
    const bool present = _presentCodes.contains(JsonText::field(entry, "code"));
    card->mark->setObjectName(present ? QStringLiteral("prayerBookmarkMark") : QStringLiteral("prayerBrokenLinkMark"));
    card->mark->setPixmap(IconPainter::icon(IconFamily::glyph, present ? QStringLiteral("bookmark") : QStringLiteral("link_off"),
                                            present ? kPrayerPurple : kPrayerRed, 18, 2)
                              .pixmap(18, 18));
    card->source->setText(_bookmarkSource(entry));
    if (present) {
        // Deleting a widget also takes it out of its layout, and deleting null does nothing. The
        // pointer is cleared because the next fill tests it.
        delete card->missing;
        card->missing = nullptr;
    } else if (!card->missing) {
        card->missing = prayerLabel(card, koOrE("서재에 없음", "Not in library"), 11, true, kPrayerRed, false);
        card->missing->setObjectName(QStringLiteral("prayerNotInLibrary"));
        card->head->addWidget(card->missing);
        card->missing->show();
    }
    const QString label = JsonText::field(entry, "label");
    if (label.isEmpty()) {
        delete card->label;
        card->label = nullptr;
    } else {
        if (!card->label) {
            card->label = prayerLabel(card, QString(), 12, false, kPrayerGrey, true);
            card->label->setObjectName(QStringLiteral("prayerBookmarkLabel"));
            // Inserting at the passage's index pushes the passage down, so the label stands above
            // it.
            card->column->insertWidget(card->column->indexOf(card->passage), card->label);
            card->label->show();
        }
        card->label->setText(label);
    }
    card->passage->setText(_shownText(entry));
    card->setChips(QStringLiteral("bm:") + JsonText::field(entry, "id"));
    return card;
}

// Opens the bookmarked paragraph in the reader, or tells the user when the book is absent. No
// member is used after the co_await, so no check that the screen still exists is needed there.
QCoro::Task<> PrayerMeditationScreen::_openBookmark(LibJson entry) {
    if (!_presentCodes.contains(JsonText::field(entry, "code"))) {
        SnackBarHost::showMessage(this, koOrE("이 책이 지금 서재에 없습니다 — 같은 책이 들어오면 다시 이어집니다",
                                              "This book is not in the library now — it relinks when the same book returns"));
        co_return;
    }
    if (!ShellOpener::offers(ShellReach::para)) co_return;
    const LibJson* pid = JsonText::member(entry, "pid");
    // A missing "pid", or one that cannot be read as a whole number, becomes 0; the paragraph's
    // "num" is passed along as well.
    const qint64 paraId = pid ? JsonText::saturatedInt(*pid).value_or(0) : 0;
    auto opened = ShellOpener::openPara(JsonText::field(entry, "code"), paraId, JsonText::field(entry, "num"));
    co_await std::move(opened);
}

void PrayerMeditationScreen::_sendBookmark(const LibJson& entry) {
    RefCard card;
    card.text = JsonText::field(entry, "text");
    // The tray gets the source as the card shows it, built from the book name and number rather
    // than read from a stored field.
    card.source = _bookmarkSource(entry);
    card.textEn = JsonText::field(entry, "textEn");
    RefTrayService::instance().add(card);
    SnackBarHost::showMessage(this, koOrE("글감 박스에 넣었습니다", "Added to the writing tray"));
}

QCoro::Task<> PrayerMeditationScreen::_deleteBookmark(LibJson entry) {
    QPointer<PrayerMeditationScreen> self(this);
    auto asked = _sure(_bookName(entry) + QStringLiteral(" §") + JsonText::field(entry, "num"));
    const bool yes = co_await std::move(asked);
    // The entry is the coroutine's own copy, so its id is still the one asked about even if the
    // card shows another bookmark by now.
    if (self && yes) bookmarkLibrary().remove(JsonText::field(entry, "id"));
}

} // namespace zelvora
