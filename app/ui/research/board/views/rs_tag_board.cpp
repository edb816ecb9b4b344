/*
 * Shows the people or the places named on event cards as a searchable, sortable list with card
 * chips and badges. An index maps names to cards, rsTbKept() filters and sorts the names, and
 * RsTagBoard builds their rows in batches as the user scrolls. The search text, sort, photo filter
 * and open map live in an RsTbState under the page state; the header controls change them inside
 * rebuild(), and refresh() reads them back into the widgets. refresh() also renews the shared
 * index that _row() reads directly, so it has to run before rows are built.
 */
#include "ui/research/board/views/rs_tag_board.h"

#include "services/research/board/card_pictures.h"
#include "services/research/board/place_geocode.h"
#include "services/research/board/research_cards.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/rs_master_filter.h"
#include "services/research/board/translit_names.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/research/board/cards/card_picture_view.h"
#include "ui/research/board/cards/card_picture_viewer.h"
#include "ui/research/board/cards/place_maps_block.h"
#include "ui/research/board/cards/rs_card_tile.h"
#include "ui/research/board/cards/rs_hover_tools.h"
#include "ui/research/board/cards/rs_tag_dialogs.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/views/rs_col_chips.h"
#include "ui/research/event_editor/event_editor.h"
#include "ui/research/board/page/rs_page_host.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

constexpr QRgb kTbMapBlue = 0xFF1565C0;

QString tbTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

bool tagBoardKorean() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

// Korean text is used as given, while for other interface languages the English text is the key
// handed to tE().
QString tbKE(const char* ko, const char* en) {
    return tagBoardKorean() ? QString::fromUtf8(ko) : L10nService::instance().tE(QString::fromUtf8(en));
}

QColor tbHint(const QWidget* w) {
    return w->palette().color(QPalette::PlaceholderText);
}

// Works on a copy of the base font, so the family and other traits carry over and the caller's
// font stays as it was.
QFont tbFont(const QFont& base, qreal pt, QFont::Weight weight = QFont::Normal) {
    QFont f = base;
    f.setPointSizeF(pt);
    f.setWeight(weight);
    return f;
}

QStringList tbKindIcons(const QString& kind) {
    static const QHash<QString, QStringList> icons = {
        {QStringLiteral("event"), {QStringLiteral("event_note"), QStringLiteral("calendar_month")}},
        {QStringLiteral("story"), {QStringLiteral("menu_book")}},
        {QStringLiteral("insight"), {QStringLiteral("lightbulb_outline"), QStringLiteral("lightbulb")}},
        {QStringLiteral("person"), {QStringLiteral("person"), QStringLiteral("people")}},
        {QStringLiteral("photo"), {QStringLiteral("photo"), QStringLiteral("photo_library")}},
    };
    // A kind outside the table still gets an icon, drawn from the two circle names.
    return icons.value(kind, {QStringLiteral("circle"), QStringLiteral("radio_button_unchecked")});
}

// A label that runs an action on a left click.
class TbTap : public QLabel {
  public:
    TbTap(const QString& text, std::function<void()> onTap, QWidget* parent) : QLabel(text, parent), _onTap(std::move(onTap)) {
        // The hand cursor appears only when there is an action, so a plain name does not look
        // clickable.
        if (_onTap) setCursor(Qt::PointingHandCursor);
    }
    bool tappable() const { return bool(_onTap); }

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The release has to fall inside the label, so pressing and then dragging away cancels the
        // tap.
        if (e->button() == Qt::LeftButton && _onTap && rect().contains(e->position().toPoint())) {
            e->accept();
            // The tap may rebuild the board that holds this label.
            QTimer::singleShot(0, this, [tap = _onTap] { tap(); });
            // The event ends here, so it does not travel on to the parent widget as well.
            return;
        }
        QLabel::mouseReleaseEvent(e);
    }

  private:
    std::function<void()> _onTap;
};

} // namespace

// Names keep the order in which they are first met, which later serves as the tie order when
// sorting by count. For a person card titled A and an event naming " A " and B, the people index
// holds A and B with one card each, the event, and A's own card sits in personCard.
RsTbIndex rsTbBuildIndex(const RsEventList& events, bool people) {
    RsTbIndex idx;
    // Finds or creates the list of a name and keeps names and cards in step. The reference goes
    // into the hash, so it must be used before the next name is added.
    const auto entry = [&idx](const QString& name) -> RsEventList& {
        auto it = idx.cards.find(name);
        if (it == idx.cards.end()) {
            idx.names.append(name);
            it = idx.cards.insert(name, {});
        }
        return *it;
    };
    for (const std::shared_ptr<ResearchEvent>& e : events) {
        // Most cards carry no kind at all: only those that do are read as text.
        if (people && e->extra.contains("kind") && rsKindOf(*e) == QLatin1String("person")) {
            const QString name = e->title.trimmed();
            if (name.isEmpty()) continue;
            // With two cards for the same person the first one stays.
            if (!idx.personCard.contains(name)) idx.personCard.insert(name, e);
            (void)entry(name);
            // A person's own card describes the person and is not counted among the cards that
            // mention them. The names it lists in its people field are not indexed either.
            continue;
        }
        for (const QString& raw : people ? e->people : e->places) {
            const QString name = raw.trimmed();
            if (!name.isEmpty()) entry(name).append(e);
        }
    }
    return idx;
}

// The state object is a direct child of the page state, made on first use and deleted along with
// it. The boards of one page therefore share a single query, sort, filter and index.
RsTbState* rsTbState(TavirResearchPageState* state) {
    if (!state) return nullptr;
    auto* held = state->findChild<RsTbState*>(QString(), Qt::FindDirectChildrenOnly);
    return held ? held : new RsTbState(state);
}

// Returns the index from a single slot, rebuilding it when the key differs. The reference stays
// tied to that slot, so a later call for the other board replaces what it shows.
const RsTbIndex& _tbIndex(TavirResearchPageState* state, bool people) {
    static RsTbIndex none;
    RsTbState* tb = rsTbState(state);
    if (!tb) return none;
    const ResearchStore& store = researchStore();
    // Doubling the data key leaves the lowest bit free for the board. A data key of 7 gives 15 for
    // people and 14 for places, so the two can never be taken for each other.
    const quint64 key = rsMvDataKey(store) * 2 + (people ? 1 : 0);
    if (tb->_tbIdxKey != key) {
        tb->_tbIdx = rsTbBuildIndex(*store.events, people);
        tb->_tbIdxKey = key;
        ++tb->_tbBuilds;
    }
    return tb->_tbIdx;
}

// Gives nothing when the person has no card of their own or the card has no picture; otherwise the
// first picture counts.
std::optional<QString> rsTbPhotoOf(const RsTbIndex& index, const QString& name) {
    const auto it = index.personCard.constFind(name);
    if (it == index.personCard.cend() || !*it || (*it)->images.isEmpty()) return std::nullopt;
    return rsResolveImagePath((*it)->images.first());
}

// The sort setting is shared by both boards, but sorting by tag exists for people alone. A stored
// 2 is read as 0, by count, on the places board, and the stored value itself is left alone.
int rsTbEffectiveSort(int sort, bool people) {
    return !people && sort == 2 ? 0 : sort;
}

int _covRank(const QString& person) {
    return rsCovRank(rsCovTagOf(person));
}

// Filters first and sorts afterwards, so sort keys are worked out for the remaining names alone.
// The index is not changed.
QStringList rsTbKept(const RsTbIndex& index, bool people, const QString& query, bool photoOnly, int sort) {
    const QString q = query.trimmed().toLower();
    QStringList kept;
    kept.reserve(index.names.size());
    for (const QString& name : index.names) {
        if (!q.isEmpty() && !name.toLower().contains(q)) {
            // A name that does not contain the query gets a second chance through its English
            // form, so a Latin query can find a Korean name.
            const std::optional<QString> en = rsNameEnOf(name);
            if (!en || !en->toLower().contains(q)) continue;
        }
        // The photo filter is shared state as well, so it is tied to the people board here and
        // cannot empty the list of places.
        if (people && photoOnly) {
            const auto card = index.personCard.value(name);
            if (!card || card->images.isEmpty()) continue;
        }
        kept.append(name);
    }
    switch (rsTbEffectiveSort(sort, people)) {
    case 1:
        if (tagBoardKorean()) {
            std::stable_sort(kept.begin(), kept.end());
        } else {
            // Outside Korean the order follows the names as displayed. They are worked out once
            // per name, since a sort compares the same name many times.
            QHash<QString, QString> shown;
            for (const QString& n : kept) shown.insert(n, rsName(n));
            std::stable_sort(kept.begin(), kept.end(), [&shown](const QString& a, const QString& b) { return shown[a] < shown[b]; });
        }
        break;
    case 2: {
        // Ranks are looked up before sorting for the same reason. Names of equal rank follow each
        // other by their raw text.
        QHash<QString, int> rank;
        for (const QString& n : kept) rank.insert(n, _covRank(n));
        std::stable_sort(kept.begin(), kept.end(), [&rank](const QString& a, const QString& b) {
            const int ra = rank[a], rb = rank[b];
            return ra != rb ? ra < rb : a < b;
        });
        break;
    }
    default:
        // Most cards first. The sort is stable, so counts of 3, 5 and 3 put the second name first
        // and leave the other two in index order.
        std::stable_sort(kept.begin(), kept.end(), [&index](const QString& a, const QString& b) {
            return index.cards.value(a).size() > index.cards.value(b).size();
        });
    }
    return kept;
}

void _openMaps(QWidget* context, const QString& text) {
    rsOpenMaps(context, text);
}

// --- the board ----------------------------------------------------------------------------------

RsTagBoard::RsTagBoard(RsPageHost* page, bool people, QWidget* parent)
    : QWidget(parent), _page(page), _state(page ? page->state() : nullptr), _people(people) {
    setObjectName(people ? QStringLiteral("rsPeopleBoard") : QStringLiteral("rsPlacesBoard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("rsTbHeader"));
    auto* flow = new FlowLayout(header, 10, 6);
    flow->setContentsMargins(14, 10, 14, 10);
    _title = new QLabel(header);
    _title->setObjectName(QStringLiteral("rsTbTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setFont(tbFont(font(), 15, QFont::ExtraBold));
    flow->addWidget(_title);
    _find = new QLineEdit(header);
    _find->setObjectName(QStringLiteral("rsTbFind"));
    _find->setFixedSize(240, 26);
    _find->setFont(tbFont(font(), 11));
    _find->setPlaceholderText(people ? tbKE("이름 찾기", "Find a name") : tbKE("장소 찾기", "Find a place"));
    _find->addAction(rsCcIcon({QStringLiteral("search"), QStringLiteral("explore")}, tbHint(this), 14), QLineEdit::LeadingPosition);
    // The query outlives the board widget, so a newly made board starts with the text last
    // searched for.
    if (RsTbState* tb = rsTbState(_state)) _find->setText(tb->_tbQuery);
    QPointer<TavirResearchPageState> s(_state);
    // textEdited is sent for the user's typing and not for setText(), so refresh() can write the
    // stored query into the field without starting another rebuild.
    connect(_find, &QLineEdit::textEdited, this, [s](const QString& text) {
        if (!s) return;
        s->rebuild([s, text] { rsTbState(s)->_tbQuery = text; });
    });
    flow->addWidget(_find);
    _sort = new QToolButton(header);
    _sort->setObjectName(QStringLiteral("rsTbSort"));
    _sort->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _sort->setAutoRaise(true);
    _sort->setFont(tbFont(font(), 11));
    connect(_sort, &QToolButton::clicked, this, [s, people] {
        if (!s) return;
        s->rebuild([s, people] {
            RsTbState* tb = rsTbState(s);
            // The step starts from the sort in effect, not the stored one. People go 0, 1, 2 and
            // back to 0; places go 0, 1, 0, and a stored 2 counts as 0 there, so the first click
            // gives 1.
            tb->_tbSort = (rsTbEffectiveSort(tb->_tbSort, people) + 1) % (people ? 3 : 2);
        });
    });
    flow->addWidget(_sort);
    // _photo exists on the people board alone, which is why refresh() tests the pointer before
    // using it.
    if (people) {
        _photo = new QToolButton(header);
        _photo->setObjectName(QStringLiteral("rsTbPhotoOnly"));
        _photo->setCheckable(true);
        _photo->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        _photo->setIcon(rsCcIcon({QStringLiteral("photo_camera"), QStringLiteral("photo"), QStringLiteral("photo_library")},
                                 QColor(0x5B6B7B), 14));
        _photo->setFont(tbFont(font(), 11, QFont::Bold));
        _photo->setStyleSheet(QStringLiteral("QToolButton#rsTbPhotoOnly{border:1px solid #CFD8DC;border-radius:8px;padding:2px 8px}"
                                             "QToolButton#rsTbPhotoOnly:checked{background:#E8EAF6;border-color:#5C6BC0}"));
        connect(_photo, &QToolButton::clicked, this, [s] {
            if (!s) return;
            s->rebuild([s] {
                RsTbState* tb = rsTbState(s);
                // The stored flag is what counts; refresh() sets the button's checked state from
                // it.
                tb->_tbPhotoOnly = !tb->_tbPhotoOnly;
            });
        });
        flow->addWidget(_photo);
    }
    column->addWidget(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:#D5DCE4"));
    column->addWidget(line);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("rsTbList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    column->addWidget(_scroll, 1);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        // The next batch is built once the view is within 400 px of the end, so rows are usually
        // there before the user reaches them.
        if (v >= _scroll->verticalScrollBar()->maximum() - 400) _moreRows();
    });
    // Comes last because it writes to the header widgets and the scroll area made above.
    refresh();
}

void RsTagBoard::refresh() {
    RsTbState* tb = rsTbState(_state);
    // Without a page state nothing is listed: _kept stays empty, and _moreRows() has no column to
    // fill.
    if (!tb) return;
    const RsTbIndex& idx = _tbIndex(_state, _people);
    // Writing the same text again would send the cursor to the end of the field while the user
    // types in the middle of it.
    if (_find->text() != tb->_tbQuery) _find->setText(tb->_tbQuery);
    _kept = rsTbKept(idx, _people, tb->_tbQuery, tb->_tbPhotoOnly, tb->_tbSort);

    QString title = tbTr(_people ? "rsPeople" : "rsPlaces") + QLatin1Char(' ') + QString::number(_kept.size());
    // The total appears only when a filter hides something: 12 of 40 names gives "12 / 40", while
    // an unfiltered list shows 40 alone.
    if (_kept.size() != idx.names.size()) title += QStringLiteral(" / ") + QString::number(idx.names.size());
    _title->setText(title);

    const int mode = rsTbEffectiveSort(tb->_tbSort, _people);
    const QColor ink(0x37474F);
    if (mode == 1) {
        _sort->setIcon(rsCcIcon({QStringLiteral("sort_by_alpha"), QStringLiteral("sort")}, ink, 14));
        _sort->setText(tbTr("rsSortName"));
    } else if (mode == 2) {
        _sort->setIcon(rsCcIcon({QStringLiteral("label")}, ink, 14));
        _sort->setText(tbTr("rsSortTag"));
    } else {
        _sort->setIcon(rsCcIcon({QStringLiteral("format_list_numbered"), QStringLiteral("format_list_numbered_rtl"), QStringLiteral("checklist")}, ink, 14));
        _sort->setText(tbTr("rsSortCount"));
    }
    if (_photo) {
        // Counts over the whole index and not the kept names, so the number on the button does not
        // change with the search.
        int withPhoto = 0;
        for (const QString& n : idx.names) {
            const auto card = idx.personCard.value(n);
            if (card && !card->images.isEmpty()) ++withPhoto;
        }
        _photo->setChecked(tb->_tbPhotoOnly);
        _photo->setText(tbKE("사진 있는 인물", "With photo") + QStringLiteral("  ") + QString::number(withPhoto));
    }

    // Position and number of built rows are read before the list is replaced, since the swap
    // resets both.
    const int keepScroll = _scroll->verticalScrollBar()->value();
    const int keepBuilt = _built;
    _listW = new QWidget;
    _listW->setObjectName(QStringLiteral("rsTbRows"));
    _listCol = new QVBoxLayout(_listW);
    _listCol->setContentsMargins(12, 10, 12, 16);
    _listCol->setSpacing(8);
    // The stretch takes up the free space below a short list. _moreRows() relies on it being the
    // last item and inserts in front of it.
    _listCol->addStretch(1);
    // The count and _listCol already belong to the new list when the widgets are swapped, so a
    // scroll signal during the swap adds rows to the new list and not to the old one.
    _built = 0;
    if (QWidget* old = _scroll->takeWidget()) {
        old->hide();
        // The refresh may have been started from a widget inside the old list, so it is deleted
        // later, once its handlers have returned.
        old->deleteLater();
    }
    _scroll->setWidget(_listW);
    // A rebuild keeps the rows the user had scrolled into.
    while (_built < std::max(keepBuilt, 1) && _built < _kept.size()) _moreRows();
    // The bar clamps this value when the new list is shorter than the old position.
    _scroll->verticalScrollBar()->setValue(keepScroll);
}

// Appends up to kBatch rows and does nothing once the kept names are used up, so the scroll
// handler may call it freely.
void RsTagBoard::_moreRows() {
    if (!_listCol || _built >= _kept.size()) return;
    const int end = std::min<int>(int(_kept.size()), _built + kBatch);
    for (int i = _built; i < end; ++i) _listCol->insertWidget(_listCol->count() - 1, _row(_kept[i]));
    _built = end;
}

// Builds the row of one name: picture, name, note and badge on top, card chips below, and for an
// opened place its map block. It needs the page state and an index built for this board, which
// refresh() sees to.
QWidget* RsTagBoard::_row(const QString& name) {
    RsTbState* tb = rsTbState(_state);
    const RsTbIndex& idx = tb->_tbIdx;
    const RsEventList cards = idx.cards.value(name);
    const std::shared_ptr<ResearchEvent> personCard = _people ? idx.personCard.value(name) : nullptr;
    const bool open = !_people && tb->_tbOpenMap == name;

    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("rsTbRow"));
    box->setProperty("name", name);
    box->setStyleSheet(QStringLiteral("QFrame#rsTbRow{border:1px solid #E0E4EA;border-radius:10px}"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    col->addLayout(top);

    if (_people) {
        // The resolved path feeds the thumbnail, whereas the opener receives the image entry as it
        // stands on the card; that is why both values have to be present.
        if (const std::optional<QString> photo = rsTbPhotoOf(idx, name); photo && personCard) {
            QWidget* fit = rsFitImage(*photo, 80, 64, {});
            auto* thumb = new RsPictureOpener(fit, personCard->images.first(), 0, box);
            thumb->setObjectName(QStringLiteral("rsTbThumb"));
            thumb->setFixedSize(64, 80);
            top->addWidget(thumb, 0, Qt::AlignTop);
        }
    }
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    top->addLayout(text, 1);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    if (!_people) {
        auto* icon = new QLabel(box);
        icon->setObjectName(QStringLiteral("rsTbMapIcon"));
        icon->setPixmap(rsCcIcon(open ? QStringList{QStringLiteral("expand_less"), QStringLiteral("chevron_right")} : QStringList{QStringLiteral("map")},
                                 tbHint(this), 16)
                            .pixmap(16, 16));
        nameRow->addWidget(icon);
    }
    QString shown;
    if (tagBoardKorean()) {
        shown = name;
        if (const std::optional<QString> en = rsNameEnOf(name); en && !en->isEmpty()) shown += QStringLiteral(" · ") + *en;
    } else {
        shown = rsName(name);
    }
    // The number is the full count of cards, even when fewer chips are shown below.
    shown += QStringLiteral("  ") + QString::number(cards.size());
    QPointer<TavirResearchPageState> s(_state);
    // It stays empty for a person without a card of their own, and TbTap then shows a name that
    // cannot be clicked.
    std::function<void()> tap;
    if (_people && personCard) {
        tap = [page = RsPageRef(_page), personCard] { rsOpenEventEditor(page, personCard); };
    } else if (!_people) {
        tap = [s, name] {
            if (!s) return;
            s->rebuild([s, name] {
                RsTbState* t = rsTbState(s);
                // A second tap on the open place closes it. Since one name is stored, opening
                // another place closes the one before.
                if (t->_tbOpenMap == name)
                    t->_tbOpenMap.reset();
                else
                    t->_tbOpenMap = name;
            });
        };
    }
    auto* nameLabel = new TbTap(shown, tap, box);
    nameLabel->setObjectName(QStringLiteral("rsTbName"));
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setFont(tbFont(font(), 13, QFont::ExtraBold));
    nameLabel->setProperty("tappable", bool(tap));
    nameRow->addWidget(nameLabel, 1);
    text->addLayout(nameRow);
    if (personCard) {
        const QString note = personCard->noteShown();
        if (!note.trimmed().isEmpty()) {
            auto* noteLabel = new QLabel(box);
            noteLabel->setObjectName(QStringLiteral("rsTbNote"));
            noteLabel->setTextFormat(Qt::PlainText);
            noteLabel->setFont(tbFont(font(), 11.5));
            QPalette np = noteLabel->palette();
            np.setColor(QPalette::WindowText, tbHint(this));
            noteLabel->setPalette(np);
            noteLabel->setWordWrap(true);
            // Two lines at most, the second ending in an ellipsis.
            const QFontMetrics fm(noteLabel->font());
            // Line breaks and runs of blanks become single blanks, so the code below can break the
            // text at any blank and decide on the lines itself.
            const QString flat = QString(note).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
            const int width = 520;
            QString first = flat;
            // The cut moves back from the end, blank by blank, until the text before it fits in
            // 520 px. If "aaa bbb ccc" is too wide but "aaa bbb" fits, the cut is 7 and "ccc" goes
            // to the second line.
            int cut = int(flat.size());
            while (cut > 0 && fm.horizontalAdvance(flat.left(cut)) > width) cut = flat.lastIndexOf(QLatin1Char(' '), cut - 1);
            // No blank gives a first line that fits, as with one very long word, so the cut falls
            // back to 60 characters or the whole text if that is shorter.
            if (cut <= 0) cut = std::min<int>(int(flat.size()), 60);
            first = flat.left(cut);
            const QString rest = flat.mid(cut).trimmed();
            noteLabel->setText(rest.isEmpty() ? first : first + QLatin1Char('\n') + fm.elidedText(rest, Qt::ElideRight, width));
            // The tooltip carries the note in full, with its own line breaks, as the label may
            // have shortened it.
            noteLabel->setToolTip(note);
            text->addWidget(noteLabel);
        }
    }
    top->addWidget(_people ? _covBadge(name) : _mapBadge(name), 0, Qt::AlignTop);

    if (!cards.isEmpty()) {
        auto* chipsW = new QWidget(box);
        chipsW->setObjectName(QStringLiteral("rsTbChips"));
        auto* chips = new FlowLayout(chipsW, 6, 4);
        chips->setContentsMargins(0, 0, 0, 0);
        const int shownChips = std::min<int>(int(cards.size()), kChipsShown);
        for (int i = 0; i < shownChips; ++i) {
            const std::shared_ptr<ResearchEvent> card = cards[i];
            auto* chip = new QToolButton;
            chip->setObjectName(QStringLiteral("rsTbCardChip"));
            chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            const QString kind = rsKindOf(*card);
            chip->setIcon(rsCcIcon(tbKindIcons(kind), QColor::fromRgba(rsKindColor(kind)), 13));
            // A card without a year gets no date in front; its title then starts the label.
            QString label = card->year.trimmed().isEmpty() ? QString() : rsLabel(card->year, card->mon, card->day) + QLatin1Char(' ');
            label += card->titleShown();
            // The text is shortened to 260 px using the same font the chip is given below, and the
            // tooltip keeps the full label.
            chip->setText(QFontMetrics(tbFont(font(), 11)).elidedText(label, Qt::ElideRight, 260));
            chip->setToolTip(label);
            chip->setFont(tbFont(font(), 11));
            chip->setStyleSheet(QStringLiteral("QToolButton{border:1px solid #DDE2E8;border-radius:8px;padding:1px 6px}"));
            chip->setCursor(Qt::PointingHandCursor);
            RsPageRef page(_page);
            connect(chip, &QToolButton::clicked, chip, [page, card] { rsOpenEventEditor(page, card); });
            // The preview card is made when the callback is called, not together with the row, and
            // gives nothing if the page has gone by then.
            auto* peek = new RsHoverPeek(chip, [page, card]() -> QWidget* { return page ? _mvEventCard(page, card) : nullptr; }, chipsW);
            chips->addWidget(peek);
        }
        if (cards.size() > kChipsShown) {
            // Tells how many cards have no chip: five more than kChipsShown gives "+5".
            auto* more = new QLabel(QStringLiteral("+") + QString::number(cards.size() - kChipsShown), chipsW);
            more->setObjectName(QStringLiteral("rsTbMore"));
            more->setFont(tbFont(font(), 11));
            QPalette mp = more->palette();
            mp.setColor(QPalette::WindowText, tbHint(this));
            more->setPalette(mp);
            chips->addWidget(more);
        }
        col->addWidget(chipsW);
    }
    if (open) {
        // The map block is made for the opened place alone, so closed rows do not carry its cost.
        auto* maps = new RsPlaceMaps({name}, {}, nullptr, QStringLiteral("tbmap_") + name, box);
        maps->setObjectName(QStringLiteral("rsTbMapBlock"));
        col->addWidget(maps);
    }
    return box;
}

// Colour, icon and label derive from the person's tag. Ranks 0 and 1 have icons of their own, and
// any other rank gets the plain label icon.
QWidget* RsTagBoard::_covBadge(const QString& name) {
    const QString tag = rsCovTagOf(name);
    const QColor ink = rsCovColor(tag);
    const int rank = rsCovRank(tag);
    auto* b = new QToolButton;
    b->setObjectName(QStringLiteral("rsTbCov"));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    const QStringList icons = rank == 0   ? QStringList{QStringLiteral("verified"), QStringLiteral("check_circle"), QStringLiteral("check")}
                              : rank == 1 ? QStringList{QStringLiteral("report"), QStringLiteral("error_outline"), QStringLiteral("info")}
                                          : QStringList{QStringLiteral("label")};
    b->setIcon(rsCcIcon(icons, ink, 14));
    b->setText(L10nService::instance().tr(rsCovLabelKey(tag)));
    b->setFont(tbFont(font(), 11));
    b->setStyleSheet(QStringLiteral("QToolButton#rsTbCov{color:%1}").arg(ink.name()));
    // Rank 2 is exposed as an empty tag, so a reader of this property cannot tell which tag text
    // was behind it.
    b->setProperty("tag", rank == 2 ? QString() : tag);
    QPointer<TavirResearchPageState> s(_state);
    connect(b, &QToolButton::clicked, b, [s, name] {
        // The page state may be deleted or unmounted while the button still exists, so both are
        // checked at the click.
        if (s && s->mounted()) (void)_pickCovenantTag(s, name);
    });
    return b;
}

QWidget* RsTagBoard::_mapBadge(const QString& name) {
    // A place without an entry gives an empty text, the same as a blank entry, and both buttons
    // then take the muted hint colour in place of blue.
    const QString text = researchStore().placeMaps.value(name).trimmed();
    const QColor ink = text.isEmpty() ? tbHint(this) : QColor::fromRgba(kTbMapBlue);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("rsTbMapBadge"));
    box->setProperty("ink", ink);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // Both buttons are built alike and share the ink chosen above; they differ in object name,
    // icons and tooltip.
    const auto button = [box, row, ink](const char* objectName, const QStringList& icons, const QString& tip) {
        auto* b = new QToolButton(box);
        b->setObjectName(QString::fromLatin1(objectName));
        b->setAutoRaise(true);
        b->setIcon(rsCcIcon(icons, ink, 16));
        b->setIconSize(QSize(16, 16));
        b->setMinimumSize(28, 28);
        b->setToolTip(tip);
        row->addWidget(b);
        return b;
    };
    QToolButton* open = button("rsTbMapOpen", {QStringLiteral("map")}, tbTr("rsMapOpen"));
    QToolButton* edit = button("rsTbMapEdit", {QStringLiteral("edit_location"), QStringLiteral("edit_location_alt"), QStringLiteral("edit")},
                               tbTr("rsMapEdit"));
    // The map text is captured when the badge is built, so a changed entry reaches this button
    // when the row is built again.
    connect(open, &QToolButton::clicked, box, [box, name, text] { _openMaps(box, rsNamedMap(name, text)); });
    QPointer<TavirResearchPageState> s(_state);
    connect(edit, &QToolButton::clicked, box, [s, name] {
        if (s && s->mounted()) (void)_editPlaceMap(s, name);
    });
    return box;
}

} // namespace zelvora
