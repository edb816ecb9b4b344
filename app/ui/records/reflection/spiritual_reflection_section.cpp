// The reflection section of the dashboard: topics as chips, the selected topic's note, items and
// linked gems and bookmarks.
#include "ui/records/reflection/spiritual_reflection_screen.h"

#include "services/agenda/agenda_text.h"
#include "services/library/bilingual_text.h"
#include "services/records/reflection/reflection_notes.h"
#include "services/records/reflection_tag_service.h"
#include "ui/agenda/agenda_ask_dialog.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/flow_layout.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/icons/icon_painter.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {
namespace {

// Joins two sources by item key: the topic store from reflectTags(), which holds topics and the
// keys linked to them, and `_data`, the records of the last load. _reflectSection builds the chips
// and hands the selected topic to _topicPanel, which resolves its keys with _itemOf and draws each
// as an _itemRow, then adds _gemRelations. Widgets are built from the state at that moment, so a
// change has to be followed by _rebuild, or by _rebuildTopics when only the selection moved. Taps
// start coroutines that wait for dialogs or opened screens; the screen may be destroyed meanwhile,
// so they check a QPointer before touching members again.
const QColor kSectionInk(0x26, 0x32, 0x38);
const QColor kSectionGrey(0x90, 0xA4, 0xAE);
const QColor kSectionAccent(0x55, 0x70, 0x5F);

// Flattens text for labels limited to one or two lines, where a stored line break would use up the
// space. Each character is replaced on its own, so a "\r\n" pair becomes two spaces.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// At most `lines` lines of word-wrapped text, the last one cut.
void limitLines(QLabel* label, int lines) {
    // The height comes from the font the label has now, so set size, weight and slant before
    // calling this. With a line spacing of 18, two lines give 18 * 2 + 2 = 38 pixels.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 2);
}

} // namespace

// Prayer and meditation kinds ("pr", "med") share one colour here but have separate icons and
// marks. A kind that is not listed, "w" among them, gets the last colour, so a row can be drawn
// for whatever kind an item has.
QColor SpiritualReflectionScreen::_kindColour(const QString& kind) {
    if (kind == QLatin1String("dr")) return QColor(0xB0, 0x89, 0x3A);
    if (kind == QLatin1String("gem")) return QColor(0x3B, 0x6F, 0xD8);
    if (kind == QLatin1String("bm")) return QColor(0x7A, 0x5C, 0x8E);
    if (kind == QLatin1String("pr") || kind == QLatin1String("med")) return QColor(0x6A, 0x5A, 0x8E);
    return QColor(0x4E, 0x8A, 0x84);
}

// Falls back to the document icon, which is also what "w" gets, so a caller does not need to
// handle an empty name.
QString SpiritualReflectionScreen::_kindIcon(const QString& kind) {
    if (kind == QLatin1String("dr")) return QStringLiteral("wb_sunny");
    if (kind == QLatin1String("gem")) return QStringLiteral("diamond");
    if (kind == QLatin1String("bm")) return QStringLiteral("chrome_reader_mode");
    if (kind == QLatin1String("pr")) return QStringLiteral("history_edu");
    if (kind == QLatin1String("med")) return QStringLiteral("spa");
    return QStringLiteral("description");
}

// Unlike the colour and the icon, an unknown kind gives an empty string here. _refMap relies on
// that to try its next source for a mark, so a default added here would cut its fallbacks short.
QString SpiritualReflectionScreen::_kindMark(const QString& kind) {
    if (kind == QLatin1String("dr")) return QStringLiteral("📖");
    if (kind == QLatin1String("gem")) return QStringLiteral("💎");
    if (kind == QLatin1String("bm")) return QStringLiteral("🔖");
    if (kind == QLatin1String("pr")) return QStringLiteral("🙏");
    // The escape after the candle is the variation selector that asks for the colour emoji form
    // rather than the plain text glyph.
    if (kind == QLatin1String("med")) return QStringLiteral("🕯\uFE0F");
    if (kind == QLatin1String("w")) return QStringLiteral("📝");
    return {};
}

// Wraps user text for a place that reads HTML. Escaping comes before the paragraph tags are added,
// so a topic named A&B reaches the dialog as A&amp;B and its characters are shown rather than read
// as markup.
QString SpiritualReflectionScreen::_plainHtml(const QString& text) {
    return QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// Gives an empty string for a missing or invalid time; _itemRow takes that as the sign to leave
// the date label out. 5 March 2024 becomes 2024.03.05.
QString SpiritualReflectionScreen::_date(const ReflectionAt& at) {
    if (!at || !at.isValid()) return {};
    return at.date().toString(QStringLiteral("yyyy.MM.dd"));
}

// The loaded writings are asked first, so once a load has brought a document in, that copy is used
// and the one in `_madeDocs` only fills the gap before it. An empty id, as a topic without a note
// document has, finds nothing.
std::optional<AgendaDoc> SpiritualReflectionScreen::_docOf(const QString& id) const {
    if (id.isEmpty()) return std::nullopt;
    if (auto doc = _data.writingDocs.doc(id)) return doc;
    if (auto it = _madeDocs.constFind(id); it != _madeDocs.constEnd()) return *it;
    return std::nullopt;
}

// Finds a record through an index built at the first call, which is why `_itemsByKey` is mutable
// in a const method. Gives nothing for a key that the last load did not bring, and callers skip
// such keys.
std::optional<ReflectionItem> SpiritualReflectionScreen::_itemOf(const QString& key) const {
    // The keys once per load, not at every tap: a used workspace has some 15,000 records. The
    // item is made for the record found.
    if (!_itemsByKey) {
        // The entries hold pointers to lists inside `_data` and positions in them, not items. The
        // index therefore has to be dropped whenever `_data` is replaced; otherwise a key would
        // lead to another record or past the end of its list.
        _itemsByKey.emplace();
        for (const ReflectionRows* list :
             {&_data.readings, &_data.gems, &_data.bookmarks, &_data.writings, &_data.prayerItems})
            for (qsizetype i = 0; i < list->size(); ++i)
                _itemsByKey->insert(list->key(i), {list, i}); // a later list wins
    }
    const auto it = _itemsByKey->constFind(key);
    if (it == _itemsByKey->constEnd()) return std::nullopt;
    return (*it->first)[it->second];
}

// Tapping the selected topic clears the selection, tapping another moves it: with A selected, a
// tap on A leaves none and a tap on B leaves B. At most one topic is selected at a time.
void SpiritualReflectionScreen::_toggleTag(const QString& id) {
    // Taken before the change because _rebuildTopics needs the former topic too, to give its chip
    // the unselected look again.
    const std::optional<QString> before = _selTagId;
    if (_selTagId == id)
        _selTagId.reset();
    else
        _selTagId = id;
    _rebuildTopics(before);
}

// Sets only the look, apart from text, font and tap handling, so an existing chip can be restyled
// in place when the selection changes. A selected chip is filled with the topic's colour and has
// white text; otherwise the colour is used at 12 % for the fill and 35 % for the border.
void SpiritualReflectionScreen::_styleChip(QLabel* chip, const ReflectTag& tag, bool selected, bool small) {
    const QColor c = reflectTagColour(tag.c);
    chip->setProperty("selected", selected);
    const QString fill = selected ? c.name() : reflectTagRgba(c, 0.12);
    const QString text = selected ? QStringLiteral("white") : c.name();
    const QString border = selected ? c.name() : reflectTagRgba(c, 0.35);
    // The three strings fill %1 to %3 in one call; each later arg fills the lowest number still
    // left, so the order of these calls matters. A small chip ends with radius 9 and padding 1px
    // 7px, a normal one with radius 13 and padding 4px 11px.
    chip->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border:1px solid %3;border-radius:%4px;"
                                       "padding:%5px %6px;}")
                            .arg(fill, text, border)
                            .arg(small ? 9 : 13)
                            .arg(small ? 1 : 4)
                            .arg(small ? 7 : 11));
}

// Makes both the large chips of the topic list and the small ones inside item rows. Without
// `onTap` the chip gets neither the hand cursor nor a connection, which is how the rows use it.
QWidget* SpiritualReflectionScreen::_tagChip(const ReflectTag& tag, std::function<void()> onTap, bool selected,
                                             bool small) {
    QString label = QStringLiteral("# ") + tag.name;
    // Counts the keys linked in the store, whether or not the last load holds their records. The
    // number can therefore be higher than the linked count in the topic panel, which counts only
    // the items it could find.
    if (!small) label += QStringLiteral("  ") + QString::number(reflectTags().itemsOf(tag.id).size());
    auto* chip = new ReflectTagChip(tag.id);
    chip->setObjectName(small ? QStringLiteral("reflectSmallChip") : QStringLiteral("reflectChip"));
    // Topic names are typed by the user; plain text keeps Qt from reading one that looks like HTML
    // as markup.
    chip->setTextFormat(Qt::PlainText);
    chip->setText(label);
    chip->setWordWrap(false);
    QFont f = chip->font();
    f.setPixelSize(small ? 11 : 13);
    f.setBold(true);
    chip->setFont(f);
    _styleChip(chip, tag, selected, small);
    if (onTap) {
        chip->setCursor(Qt::PointingHandCursor);
        QObject::connect(chip, &ReflectTagChip::tapped, chip, [onTap](const QString&) { onTap(); });
    }
    return chip;
}

// Builds the whole section anew and returns it without a parent, so the caller has to place it in
// a layout or own it. The chip area is added even when there are no topics.
QWidget* SpiritualReflectionScreen::_reflectSection() {
    ReflectionTagService& store = reflectTags();
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("reflectSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // Looked up again at each build: `_selTagId` may name a topic that has since been removed, in
    // which case this is null and no panel is made.
    const ReflectTag* selected = _selTagId ? store.byId(*_selTagId) : nullptr;

    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(section);
    icon->setPixmap(IconPainter::icon(IconFamily::line, QStringLiteral("label"), kSectionAccent, 18, 2).pixmap(18, 18));
    head->addWidget(icon);
    head->addWidget(_plainLabel(section, _t(QStringLiteral("나의 성찰 주제"), QStringLiteral("My reflection topics")),
                                 15, true, kSectionInk),
                    1);
    auto* add = new QPushButton(_t(QStringLiteral("주제 만들기"), QStringLiteral("New topic")), section);
    add->setObjectName(QStringLiteral("reflectNewTopic"));
    QPointer<SpiritualReflectionScreen> self(this);
    connect(add, &QPushButton::clicked, this, [self] {
        if (self) (void)self->_newTag();
    });
    head->addWidget(add);
    column->addLayout(head);

    if (store.tags().isEmpty()) {
        QLabel* hint = _plainLabel(section,
                                    _t(QStringLiteral("주제를 만들고, 위의 보석글·오늘의 말씀·책갈피·나의 글 옆 🏷 를 눌러 연결해 보세요"),
                                       QStringLiteral("Create a topic, then tap 🏷 next to gems, readings, bookmarks or "
                                                      "writings above to link them")),
                                    13, false, kSectionGrey);
        hint->setObjectName(QStringLiteral("reflectNoTopics"));
        column->addWidget(hint);
    }
    auto* chips = new QWidget(section);
    chips->setObjectName(QStringLiteral("reflectChips"));
    auto* flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const ReflectTag& tag : store.tags()) {
        // The id is copied because the tap handler outlives this loop and the store's list may
        // change before the tap comes.
        const QString id = tag.id;
        flow->addWidget(_tagChip(tag, [self, id] { if (self) self->_toggleTag(id); }, _selTagId == id));
    }
    column->addWidget(chips);
    // Kept in a QPointer so the panel can later be found and exchanged without building the
    // section again; the pointer clears itself when the panel is deleted.
    _topicPanelBox = selected ? _topicPanel(*selected) : nullptr;
    if (_topicPanelBox) column->addWidget(_topicPanelBox);
    return section;
}

// Works on its own copy of the topic, and the handlers below capture just the id. Each action then
// looks the topic up again when it runs, so a panel still on show after the store has changed does
// not use a stale reference.
QWidget* SpiritualReflectionScreen::_topicPanel(const ReflectTag& selected) {
    ReflectionTagService& store = reflectTags();
    QPointer<SpiritualReflectionScreen> self(this);

    // The selected topic's panel.
    const ReflectTag tag = selected;
    const QColor c = reflectTagColour(tag.c);
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("reflectTopicPanel"));
    panel->setStyleSheet(QStringLiteral("#reflectTopicPanel{background:%1;border:1px solid %2;border-radius:14px;}")
                             .arg(reflectTagRgba(c, 0.07), reflectTagRgba(c, 0.45)));
    auto* pc = new QVBoxLayout(panel);
    pc->setContentsMargins(14, 12, 14, 12);
    pc->setSpacing(8);
    auto* nameRow = new QHBoxLayout;
    QLabel* name = _plainLabel(panel, QStringLiteral("# ") + tag.name, 17, true, c);
    name->setObjectName(QStringLiteral("reflectTopicName"));
    nameRow->addWidget(name, 1);
    auto* more = new QToolButton(panel);
    more->setObjectName(QStringLiteral("reflectTopicMenu"));
    more->setText(QStringLiteral("⋮"));
    more->setAutoRaise(true);
    // The button has no action of its own, so a plain press opens the menu at once.
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    QAction* rename = menu->addAction(_t(QStringLiteral("이름 바꾸기"), QStringLiteral("Rename")));
    rename->setObjectName(QStringLiteral("reflectRename"));
    QAction* remove = menu->addAction(_t(QStringLiteral("주제 지우기"), QStringLiteral("Delete topic")));
    remove->setObjectName(QStringLiteral("reflectDelete"));
    const QString id = tag.id;
    connect(rename, &QAction::triggered, this, [self, id] {
        if (self) (void)self->_renameTag(id);
    });
    connect(remove, &QAction::triggered, this, [self, id] {
        if (self) (void)self->_deleteTag(id);
    });
    more->setMenu(menu);
    nameRow->addWidget(more);
    pc->addLayout(nameRow);

    auto* noteHead = new QHBoxLayout;
    noteHead->addWidget(_plainLabel(panel, _t(QStringLiteral("내가 얻은 성찰"), QStringLiteral("What I have learned")), 13,
                                     true, kSectionInk),
                        1);
    auto* write = new QPushButton(_t(QStringLiteral("편집기로 쓰기"), QStringLiteral("Write in editor")), panel);
    write->setObjectName(QStringLiteral("reflectWriteNote"));
    write->setStyleSheet(QStringLiteral("QPushButton{color:%1;font-weight:bold;}").arg(c.name()));
    connect(write, &QPushButton::clicked, this, [self, id] {
        if (self) (void)self->_openNote(id);
    });
    noteHead->addWidget(write);
    pc->addLayout(noteHead);

    // The note document wins over the short note stored with the topic. The stored note is used
    // only when the topic has no document or the last load does not hold it; a document that is
    // found but has an empty preview leads to the hint, not to the stored note.
    QString noteText;
    if (const auto doc = !tag.doc.isEmpty() ? _data.writingDocs.doc(tag.doc) : std::nullopt)
        noteText = agendaPreview(*doc).trimmed();
    else
        noteText = tag.note.trimmed();
    QLabel* note = noteText.isEmpty()
                       ? _plainLabel(panel,
                                      _t(QStringLiteral("눌러서 이 주제에서 얻은 깨달음을 편집기에 자세히 적어 보세요"),
                                         QStringLiteral("Tap to write in detail what this topic has taught you")),
                                      13, false, kSectionGrey)
                       : _plainLabel(panel, noteText, 13, false, kSectionInk);
    note->setObjectName(QStringLiteral("reflectNoteBox"));
    // Records whether the box shows the hint or a real note, since both are the same kind of label
    // with the same object name.
    note->setProperty("empty", noteText.isEmpty());
    if (noteText.isEmpty()) {
        QFont f = note->font();
        f.setItalic(true);
        note->setFont(f);
    }
    // Comes after the italic font is set, as the limit is worked out from the label's current
    // font.
    limitLines(note, 8);
    // Appended to the style the label already has, because setStyleSheet replaces the whole sheet
    // and would drop it.
    note->setStyleSheet(note->styleSheet() + QStringLiteral("QLabel{background:white;border-radius:10px;padding:8px;}"));
    new ReflectTap(note, [self, id] {
        if (self) (void)self->_openNote(id);
    });
    pc->addWidget(note);

    // Keys without a record in the last load are passed over, so the count below agrees with the
    // rows drawn: five linked keys of which two are not found give a count of 3 and three rows.
    QList<ReflectionItem> linked;
    for (const QString& key : store.itemsOf(tag.id))
        if (auto item = _itemOf(key)) linked << std::move(*item);
    QLabel* count = _plainLabel(panel,
                                 koreanUi() ? QStringLiteral("연결된 글 %1").arg(linked.size())
                                            : L10nService::instance().tF(QStringLiteral("Linked items {0}"),
                                                                         {int(linked.size())}),
                                 13, true, kSectionInk);
    count->setObjectName(QStringLiteral("reflectLinkedCount"));
    pc->addWidget(count);
    if (linked.isEmpty()) {
        QLabel* hint = _plainLabel(panel,
                                    _t(QStringLiteral("위 카드의 🏷 를 눌러 이 주제에 글을 연결하세요"),
                                       QStringLiteral("Tap 🏷 on the cards above to link items here")),
                                    12, false, kSectionGrey);
        hint->setObjectName(QStringLiteral("reflectNoLinked"));
        pc->addWidget(hint);
    }
    for (const ReflectionItem& item : linked)
        pc->addWidget(_itemRow(item, _kindColour(item.kind), _kindIcon(item.kind)));
    // _gemRelations gives null when the topic has no gem or bookmark to show, and the panel then
    // ends with the rows.
    if (QWidget* gems = _gemRelations(tag)) pc->addWidget(gems);
    return panel;
}

// One card for an item: a tap on the row opens the item, while the label button opens the topic
// picker for it. The colour and the icon come from the caller, so the row itself does not depend
// on the kind.
QWidget* SpiritualReflectionScreen::_itemRow(const ReflectionItem& item, const QColor& colour, const QString& icon) {
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("reflectItemRow"));
    row->setProperty("itemKey", item.key);
    row->setStyleSheet(QStringLiteral("#reflectItemRow{background:white;border-radius:10px;}"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(10, 8, 6, 8);
    h->setSpacing(10);
    auto* i = new QLabel(row);
    i->setPixmap(IconPainter::icon(IconFamily::line, icon, colour, 20, 2).pixmap(20, 20));
    h->addWidget(i, 0, Qt::AlignTop);
    auto* body = new QVBoxLayout;
    body->setSpacing(3);
    auto* first = new QHBoxLayout;
    // A row's texts are made here, for the rows shown: a load keeps them as stored.
    const QString titleText = item.title.toString();
    const QString bodyText = item.text.toString();
    QLabel* title = _plainLabel(row, titleText.isEmpty() ? QStringLiteral("—") : oneLine(titleText), 13, true,
                                 kSectionInk);
    title->setObjectName(QStringLiteral("reflectItemTitle"));
    title->setWordWrap(false);
    title->setMinimumWidth(40);
    // Ignoring the size hint lets a long title be cut at the row's edge instead of widening the
    // whole page; the minimum of 40 keeps some of it visible beside the date.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(title, 1);
    if (const QString d = _date(item.at); !d.isEmpty()) {
        QLabel* date = _plainLabel(row, d, 11, false, kSectionGrey);
        date->setObjectName(QStringLiteral("reflectItemDate"));
        first->addWidget(date);
    }
    body->addLayout(first);
    if (!bodyText.trimmed().isEmpty()) {
        QLabel* text = _plainLabel(row, oneLine(bodyText), 12, false, QColor(0x54, 0x6E, 0x7A));
        text->setObjectName(QStringLiteral("reflectItemText"));
        limitLines(text, 2);
        body->addWidget(text);
    }
    // May hold ids whose topic the store can't find. Those get no chip, so the number of chips can
    // be smaller than the number of ids.
    const QStringList ids = reflectTags().tagsOf(item.key);
    auto* chipRow = new QWidget(row);
    auto* flow = new FlowLayout(chipRow, 6, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    bool anyChip = false;
    for (const QString& tid : ids)
        if (const ReflectTag* t = reflectTags().byId(tid)) {
            flow->addWidget(_tagChip(*t, {}, false, true));
            anyChip = true;
        }
    // The chip row is already a child of the card. Left outside the layout it would still be
    // shown, at the card's top left corner, so an unused one is deleted, along with its flow
    // layout.
    if (anyChip)
        body->addWidget(chipRow);
    else
        delete chipRow;
    h->addLayout(body, 1);
    auto* link = new QToolButton(row);
    link->setObjectName(QStringLiteral("reflectLinkTopics"));
    link->setAutoRaise(true);
    link->setToolTip(_t(QStringLiteral("성찰 주제 연결"), QStringLiteral("Link reflection topics")));
    const bool has = !ids.isEmpty();
    link->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("label"),
                                    has ? kSectionAccent : QColor(0xB0, 0xBE, 0xC5), 20, 2));
    QPointer<SpiritualReflectionScreen> self(this);
    // The handlers run long after this call, when the caller's item may be gone; _topicPanel, for
    // one, passes items from a local list.
    const ReflectionItem copy = item;
    connect(link, &QToolButton::clicked, this, [self, copy] {
        if (self) (void)self->_pickTags(copy);
    });
    h->addWidget(link, 0, Qt::AlignTop);
    // Opens the item, waits until its screen is closed, then reloads quietly so that changes made
    // there show up. The second check of the pointer is needed because this screen may have been
    // destroyed during that wait.
    new ReflectTap(row, [self, copy]() {
        if (!self) return;
        // The coroutine takes the screen and the item as parameters, which are copied into its
        // frame. Captures would belong to the lambda object, which is gone as soon as the handler
        // returns, while the coroutine may still be waiting.
        auto run = [](QPointer<SpiritualReflectionScreen> screen, ReflectionItem item) -> QCoro::Task<> {
            co_await screen->_open(std::move(item));
            if (screen) co_await screen->_load(true);
        };
        (void)run(self, copy);
    });
    return row;
}

// Describes every record of the last load for the topic pickers: a mark, a label and a way to open
// it. The lists are walked in the same order as in _itemOf.
TagItemRefs SpiritualReflectionScreen::_refMap() const {
    TagItemRefs refs;
    // Opening an item is not a const operation, so the stored handlers need a non-const pointer
    // although building the map changes nothing.
    QPointer<SpiritualReflectionScreen> self(const_cast<SpiritualReflectionScreen*>(this));
    for (const ReflectionRows* list :
         {&_data.readings, &_data.gems, &_data.bookmarks, &_data.writings, &_data.prayerItems})
        for (const ReflectionItem& item : *list) {
            // The part of the key before the colon decides the mark: "gem:12" gives "gem" and so
            // the diamond. If that prefix is unknown the item's kind is tried, and after that a
            // bullet, so the mark does not stay empty.
            const int colon = item.key.indexOf(QLatin1Char(':'));
            QString mark = _kindMark(colon >= 0 ? item.key.left(colon) : item.kind);
            if (mark.isEmpty()) mark = _kindMark(item.kind);
            if (mark.isEmpty()) mark = QStringLiteral("•");
            TagItemRef ref;
            ref.icon = mark;
            // An item without a title is listed by its text, so its entry still says something.
            ref.label = item.title.isEmpty() ? item.text : item.title;
            const ReflectionItem copy = item;
            ref.open = [self, copy]() -> QCoro::Task<> {
                if (self) co_await self->_open(copy);
            };
            refs.insert(item.key, ref);
        }
    return refs;
}

// Shows the picker for one item and redraws the page once it closes, as chips, counts and the
// topic panel may all have changed.
QCoro::Task<> SpiritualReflectionScreen::_pickTags(ReflectionItem item) {
    QPointer<SpiritualReflectionScreen> self(this);
    PickTagsOptions options;
    options.items = _refMap();
    options.onOpenNote = [self](const ReflectTag& tag) {
        if (self) (void)self->_openNote(tag.id);
    };
    auto task = pickReflectTags(this, item.key, item.title, std::move(options));
    co_await std::move(task);
    if (!self) co_return;
    // The selected topic may have been removed while the picker was open; a selection pointing to
    // it must not stay behind.
    if (_selTagId && !reflectTags().byId(*_selTagId)) _selTagId.reset();
    _rebuild();
}

// The panel reports no new topic here, so the ids are compared before and after it. If topics were
// added, the new one that comes last in the store's order is selected: a, b before and a, b, c, d
// after select d. If none was added, the old selection stays as long as its topic exists.
QCoro::Task<> SpiritualReflectionScreen::_newTag() {
    QSet<QString> before;
    for (const ReflectTag& t : reflectTags().tags())
        before.insert(t.id);
    QPointer<SpiritualReflectionScreen> self(this);
    const OpenTopicNote onNote = [self](const ReflectTag& tag) {
        if (self) (void)self->_openNote(tag.id);
    };
    const TagItemRefs refs = _refMap();
    auto task = openReflectTopicPanel(this, refs, onNote);
    co_await std::move(task);
    // When the screen has been hidden in the meantime, neither the selection nor the page is
    // touched.
    if (!self || !isVisible()) co_return;
    std::optional<QString> newest;
    for (const ReflectTag& t : reflectTags().tags())
        if (!before.contains(t.id)) newest = t.id;
    if (newest) _selTagId = newest;
    if (_selTagId && !reflectTags().byId(*_selTagId)) _selTagId.reset();
    _rebuild();
}

// Asks for one line of input. No value means the dialog was cancelled, while an emptied field
// comes back as an empty string, so callers must tell the two apart or reject both, as _renameTag
// does.
QCoro::Task<std::optional<QString>> SpiritualReflectionScreen::_askText(QString title, QString initial) {
    auto asked = AgendaAskDialog::ask(this, QStringLiteral("reflectAskText"), title, QString(), initial,
                                      _t(QStringLiteral("취소"), QStringLiteral("Cancel")),
                                      _t(QStringLiteral("저장"), QStringLiteral("Save")), kSectionAccent);
    const QVariant answer = co_await std::move(asked);
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toString();
}

// The topic pointer is used only before the wait. Afterwards the id is used, because the store may
// have changed while the dialog was open.
QCoro::Task<> SpiritualReflectionScreen::_renameTag(QString id) {
    const ReflectTag* tag = reflectTags().byId(id);
    if (!tag) co_return;
    QPointer<SpiritualReflectionScreen> self(this);
    auto asked = _askText(_t(QStringLiteral("주제 이름"), QStringLiteral("Topic name")), tag->name);
    const auto name = co_await std::move(asked);
    // Cancelling, an empty name and a name of spaces alone all leave the topic as it was.
    if (!self || !name || name->trimmed().isEmpty()) co_return;
    reflectTags().rename(id, *name);
}

// Asks first and removes the topic only on a valid answer; cancelling gives an invalid one.
QCoro::Task<> SpiritualReflectionScreen::_deleteTag(QString id) {
    const ReflectTag* tag = reflectTags().byId(id);
    if (!tag) co_return;
    // Copied out of the store so that the question does not depend on the store's entry.
    const QString name = tag->name;
    const QString text = koreanUi() ? QStringLiteral("‘") + name + QStringLiteral("’ 주제를 지울까요? (연결된 글은 그대로 남습니다)")
                                    : L10nService::instance().tF(QStringLiteral("Delete the topic “{0}”? (Linked items stay)"),
                                                                 {name});
    QPointer<SpiritualReflectionScreen> self(this);
    auto asked = AgendaAskDialog::ask(this, QStringLiteral("reflectAskDelete"), QString(),
                                                       _plainHtml(text), std::nullopt,
                                                       _t(QStringLiteral("취소"), QStringLiteral("Cancel")),
                                                       _t(QStringLiteral("지우기"), QStringLiteral("Delete")),
                                                       QColor(0xC6, 0x28, 0x28));
    const QVariant yes = co_await std::move(asked);
    if (!self || !yes.isValid()) co_return;
    reflectTags().remove(id);
    // Cleared before the rebuild, so the section is built without a panel for the removed topic.
    _selTagId.reset();
    _rebuild();
}

// Opens the topic's note in the editor. An empty document id, or one found neither in the last
// load nor among the documents made since, makes _docOf give nothing, and _writeDoc then calls
// `create` to make the note first.
QCoro::Task<> SpiritualReflectionScreen::_openNote(QString tagId) {
    const ReflectTag* tag = reflectTags().byId(tagId);
    if (!tag) co_return;
    const QString title = _t(QStringLiteral("성찰"), QStringLiteral("Reflection")) + QStringLiteral(" · ") + tag->name;
    // `create` keeps this copy, not the store's pointer, so it stays usable however late _writeDoc
    // calls it.
    const ReflectTag copy = *tag;
    const std::function<AgendaDoc()> create = [copy, title] {
        return ReflectionNotes::createTopicNote(copy, SpiritualReflectionScreen::title(), title);
    };
    auto task = _writeDoc(_docOf(tag->doc), create);
    co_await std::move(task);
}

// Builds the cards for the topic's gems and bookmarks, or returns null when there is nothing to
// show. They are looked up among allLinkable(), not in `_data`, so this list and its count can
// differ from the linked rows above.
QWidget* SpiritualReflectionScreen::_gemRelations(const ReflectTag& tag) {
    const bool ko = koreanUi();
    ReflectionTagService& store = reflectTags();
    // The topic's own links first: a topic with no gem or bookmark copies no library.
    QSet<QString> linked;
    for (const QString& key : store.itemsOf(tag.id))
        if (key.startsWith(QLatin1String("gem:")) || key.startsWith(QLatin1String("bm:"))) linked.insert(key);
    if (linked.isEmpty()) return nullptr;
    // Filled in the order of allLinkable(), not in the order the topic's links are stored. A
    // linked key with no entry there is left out, and if that leaves nothing, no box is made.
    QList<LinkedItem> kept;
    for (const LinkedItem& item : allLinkable())
        if (linked.contains(item.key)) kept << item;
    if (kept.isEmpty()) return nullptr;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("reflectGemRelations"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(box);
    icon->setPixmap(IconPainter::icon(IconFamily::line, QStringLiteral("diamond"), QColor(0x3B, 0x6F, 0xD8), 16, 2)
                        .pixmap(16, 16));
    head->addWidget(icon);
    QLabel* caption = _plainLabel(box,
                                   ko ? QStringLiteral("연결된 보석글·책갈피 %1").arg(kept.size())
                                      : L10nService::instance().tF(QStringLiteral("Linked gems · bookmarks {0}"),
                                                                   {int(kept.size())}),
                                   13, true, kSectionInk);
    caption->setObjectName(QStringLiteral("reflectGemCaption"));
    head->addWidget(caption, 1);
    column->addLayout(head);
    // Holds the store by reference and is called only while this method runs, so it needs no
    // guard.
    const auto tagsOf = [&store](const QString& key) { return store.tagsOf(key); };
    for (const LinkedItem& item : kept) {
        const bool gem = item.kind == QLatin1String("gem");
        const QColor colour = gem ? QColor(0x3B, 0x6F, 0xD8) : QColor(0xE0, 0x7B, 0x00);
        auto* card = new QFrame(box);
        card->setObjectName(QStringLiteral("reflectGemCard"));
        card->setProperty("itemKey", item.key);
        card->setStyleSheet(QStringLiteral("#reflectGemCard{background:%1;border-radius:10px;}")
                                .arg(gem ? QStringLiteral("#F3F7FF") : QStringLiteral("#FFF6EC")));
        auto* cc = new QVBoxLayout(card);
        cc->setContentsMargins(10, 8, 10, 8);
        cc->setSpacing(4);
        auto* lines = new QWidget(card);
        auto* lc = new QVBoxLayout(lines);
        lc->setContentsMargins(0, 0, 0, 0);
        lc->setSpacing(2);
        // Only the first line of the full text serves as the source line, with underscores turned
        // into spaces: "My_Book 3" followed by the passage shows as "My Book 3". The complete text
        // stays available in the tooltip.
        QString firstLine = item.full(ko).section(QLatin1Char('\n'), 0, 0);
        firstLine.replace(QLatin1Char('_'), QLatin1Char(' '));
        QLabel* source = _plainLabel(lines, (gem ? QStringLiteral("💎 ") : QStringLiteral("🔖 ")) + firstLine, 12, true,
                                      colour);
        source->setWordWrap(false);
        source->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        lc->addWidget(source);
        QLabel* text = _plainLabel(lines, oneLine(item.text(ko)), 12, false, kSectionInk);
        limitLines(text, 2);
        lc->addWidget(text);
        cc->addWidget(_gemHover(lines, item));
        // Other gems and bookmarks related to this one, worked out from the topics each key has.
        // When there are none, both the caption and the pills are left out.
        const QList<LinkedItem> together = linkedItemsOf(item.key, tagsOf);
        if (!together.isEmpty()) {
            QLabel* with = _plainLabel(card,
                                        ko ? QStringLiteral("함께 걸린 보석글·책갈피 %1").arg(together.size())
                                           : L10nService::instance().tF(QStringLiteral("Linked together {0}"),
                                                                        {int(together.size())}),
                                        11, true, kSectionGrey);
            with->setObjectName(QStringLiteral("reflectTogetherCaption"));
            cc->addWidget(with);
            auto* pills = new QWidget(card);
            auto* flow = new FlowLayout(pills, 6, 4);
            flow->setContentsMargins(0, 0, 0, 0);
            for (const LinkedItem& other : together) {
                const bool og = other.kind == QLatin1String("gem");
                const QColor oc = og ? QColor(0x3B, 0x6F, 0xD8) : QColor(0xE0, 0x7B, 0x00);
                QLabel* pill = _plainLabel(pills, (og ? QStringLiteral("💎 ") : QStringLiteral("🔖 ")) + other.shortText(ko),
                                            11, false, oc);
                pill->setObjectName(QStringLiteral("reflectTogetherPill"));
                pill->setWordWrap(false);
                pill->setStyleSheet(QStringLiteral("QLabel{background:white;color:%1;border:1px solid %2;"
                                                   "border-radius:10px;padding:2px 8px;}")
                                        .arg(oc.name(), reflectTagRgba(oc, 0.35)));
                flow->addWidget(_gemHover(pill, other));
            }
            cc->addWidget(pills);
        }
        column->addWidget(card);
    }
    return box;
}

// Adds the full text as a tooltip and a tap that opens the passage, then returns the same widget,
// so a call can stand directly inside addWidget. It serves both the cards' lines and the small
// pills.
QWidget* SpiritualReflectionScreen::_gemHover(QWidget* inner, const LinkedItem& item) {
    const QString full = item.full(koreanUi());
    // The text is escaped before its line breaks become br tags; the other way round those tags
    // would be escaped too and appear as text.
    inner->setToolTip(QStringLiteral("<div style=\"max-width:360px;color:white;background:#263238;\">") +
                      full.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                      QStringLiteral("</div>"));
    // With -1 Qt works out the display time from the length of the text, which gives long passages
    // longer to be read.
    inner->setToolTipDuration(-1);
    QPointer<SpiritualReflectionScreen> self(this);
    new ReflectTap(inner, [self, item] {
        if (self) (void)self->_openLinked(item);
    });
    return inner;
}

// The item is taken by value so that it lives in the coroutine's frame until open() has finished,
// even if the widget that was tapped is deleted by then.
QCoro::Task<> SpiritualReflectionScreen::_openLinked(LinkedItem item) {
    QPointer<SpiritualReflectionScreen> self(this);
    const bool opened = co_await item.open();
    // The message needs a screen that still exists and is on show; otherwise a failed opening ends
    // silently.
    if (!opened && self && self->isVisible())
        SnackBarHost::showMessage(self, _t(QStringLiteral("이 글의 책을 서재에서 찾지 못했습니다"),
                                           QStringLiteral("Could not find this passage’s book in the library")));
}

} // namespace zelvora
