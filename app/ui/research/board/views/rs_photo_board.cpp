/*
 * Shows the pictures of the research events as a grid of captioned cells under a row of category
 * chips. _mediaIndex() groups the store's picture references by category and keeps the result in
 * the page state until its key stops matching. refresh() joins the groups that are not hidden into
 * _shown, from which the grid model counts rows and the cell factory builds them. Chip clicks
 * change _mediaHidden through the state's rebuild(), and the rebuilt signal calls refresh().
 * Column count and cell width must be worked out before the model is reset, because rows and cells
 * both read them from the board.
 */
#include "ui/research/board/views/rs_photo_board.h"

#include "services/research/board/card_pictures.h"
#include "services/research/board/research_periods.h"
#include "services/research/hub/research_db_hub.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/common/paragraph_cell_factory.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/research/board/cards/card_picture_view.h"
#include "ui/research/board/cards/card_picture_viewer.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/event_editor/event_editor.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <utility>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

namespace zelvora {

namespace {

// The categories in the order of their tests; their names in the UI language are made once per
// grouping rather than once per picture.
enum RsPhotoCat { kBulletin, kWorld, kPortraits, kVelmar, kHistory, kKorea, kTavir, kBuiltIn, kMine, kCatCount };

// One name for each category, indexed by the enum, so a new category needs an entry here too. of()
// is static because sorting a reference needs no names.
struct RsPhotoCats {
    std::array<QString, kCatCount> names;
    RsPhotoCats() {
        names[kBulletin] = rsKE(QStringLiteral("한국 타비르 회보"), QStringLiteral("Korean Tavir bulletin"));
        // The magazine's own name is never translated.
        names[kWorld] = QStringLiteral("The Tavir World");
        names[kPortraits] = rsKE(QStringLiteral("인물 초상"), QStringLiteral("Portraits"));
        names[kVelmar] = rsKE(QStringLiteral("벨마르 강의 슬라이드"), QStringLiteral("Velmar lecture slides"));
        names[kHistory] = rsKE(QStringLiteral("세계사"), QStringLiteral("World history"));
        names[kKorea] = rsKE(QStringLiteral("한국 타비르 역사"), QStringLiteral("Korean Tavir history"));
        names[kTavir] = rsKE(QStringLiteral("타비르 역사 사진"), QStringLiteral("Tavir history photos"));
        names[kBuiltIn] = rsKE(QStringLiteral("기본 사진"), QStringLiteral("Built-in photos"));
        names[kMine] = rsKE(QStringLiteral("내가 넣은 사진"), QStringLiteral("My photos"));
    }

    static RsPhotoCat of(const QString& ref) {
        // "rdb:" + a database id without "/" + "/" + a media id that is one line.
        if (ref.startsWith(QLatin1String("rdb:"))) {
            // The search starts after the four characters of "rdb:". In "rdb:velmar/kwhp_7" the
            // slash is at 10, the database is "velmar" and the media id "kwhp_7". With an empty
            // database or media id, as in "rdb:/x" or "rdb:db/", the reference falls through to
            // the tests below and ends as kMine.
            const qsizetype slash = ref.indexOf(u'/', 4);
            if (slash > 4 && slash + 1 < ref.size()) {
                const QStringView media = QStringView(ref).mid(slash + 1);
                bool oneLine = true;
                // U+2028 and U+2029 are line breaks as well; an id holding one of the four
                // characters is not taken as a database picture.
                for (const QChar c : media)
                    if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029)) {
                        oneLine = false;
                        break;
                    }
                if (oneLine) {
                    const QStringView db = QStringView(ref).mid(4, slash - 4);
                    // The media id is tested before the database, so "rdb:velmar/kwhp_7" is
                    // kBulletin although its database would give kVelmar. Changing the order of
                    // these tests moves pictures between groups.
                    if (media.startsWith(u"kwhp_")) return kBulletin;
                    if (media.startsWith(u"twb") || media.startsWith(u"twg")) return kWorld;
                    if (media.startsWith(u"rvsp_") || media.startsWith(u"twp_")) return kPortraits;
                    if (db.contains(u"velmar")) return kVelmar;
                    if (db.contains(u"world-history")) return kHistory;
                    if (db.contains(u"korea")) return kKorea;
                    // A well-formed database reference that matches none of the tests above still
                    // gets a category here, so it does not reach kMine.
                    return kTavir;
                }
            }
        }
        // The prefix "http" covers https as well.
        if (ref.startsWith(QLatin1String("assets/")) || ref.startsWith(QLatin1String("http"))) return kBuiltIn;
        return kMine;
    }
};

// The box of a picture that cannot be shown: the theme's hover tone with a small broken picture.
class RsThumbBroken : public QWidget {
  public:
    explicit RsThumbBroken(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("rsThumbBroken"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor text = palette().color(QPalette::WindowText);
        QColor hover = palette().color(QPalette::Window);
        // Mixes 93% of the window colour with 7% of the text colour, so the box is slightly darker
        // than a light theme and slightly lighter than a dark one.
        hover = QColor::fromRgbF(0.93f * hover.redF() + 0.07f * text.redF(), 0.93f * hover.greenF() + 0.07f * text.greenF(),
                                 0.93f * hover.blueF() + 0.07f * text.blueF());
        p.setPen(Qt::NoPen);
        p.setBrush(hover);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        // The mark is a fixed 16 by 16 square centred in the box, whatever the box's size; the
        // points of the line below are offsets from its top left corner.
        const QRectF mark(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16);
        p.setPen(QPen(rsHintTone(this), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(mark.adjusted(1, 1, -1, -1), 2, 2);
        p.drawPolyline(QPolygonF({mark.topLeft() + QPointF(2, 11), mark.topLeft() + QPointF(6, 7), mark.topLeft() + QPointF(9, 10),
                                  mark.topLeft() + QPointF(14, 5)}));
    }
};

// Keeps a widget's corners cut round as it is resized.
class RsRoundCorners : public QObject {
  public:
    // The target is the parent, so the filter is deleted with it and needs no other owner. The
    // mask is made on a Resize event: a widget keeps its old shape until the first one after this
    // filter is installed.
    RsRoundCorners(QWidget* target, qreal radius) : QObject(target), _radius(radius) { target->installEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            auto* w = static_cast<QWidget*>(watched);
            // The mask is a region of whole pixels, made again from the full rectangle because a
            // mask does not scale with its widget.
            QPainterPath path;
            path.addRoundedRect(QRectF(w->rect()), _radius, _radius);
            w->setMask(QRegion(path.toFillPolygon().toPolygon()));
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    qreal _radius;
};

// Decides more than texts: it is part of the media key, and in Korean the cells get a second
// caption line.
bool rsUiKorean() {
    return L10nService::instance().uiLanguage() == u"ko";
}

} // namespace

void rsRoundCorners(QWidget* w, qreal radius) {
    new RsRoundCorners(w, radius);
}

// Takes 55% of the text colour and 45% of the background from the widget's own palette, so black
// on white gives a grey of about 115 and a dark theme a matching light grey.
QColor rsHintTone(const QWidget* w) {
    const QColor text = w->palette().color(QPalette::WindowText);
    const QColor back = w->palette().color(QPalette::Window);
    return QColor::fromRgbF(0.55f * text.redF() + 0.45f * back.redF(), 0.55f * text.greenF() + 0.45f * back.greenF(),
                            0.55f * text.blueF() + 0.45f * back.blueF());
}

// Makes all nine names to return one. A loop over many references should keep a single
// RsPhotoCats, as rsBuildMediaIndex() does.
QString _photoCat(const QString& reference) {
    return RsPhotoCats().names[RsPhotoCats::of(reference)];
}

// The list is compared through lock() rather than by a stored address, so a new list placed where
// a freed one was cannot pass for it. An expired or missing list matches nothing, not even another
// missing one, so without events the index is built at each call. The count notices a list that
// grew or shrank in place.
bool RsMediaKey::sameAs(const RsMediaKey& o) const {
    const auto mine = events.lock();
    return mine && mine == o.events.lock() && count == o.count && lastRawStamp == o.lastRawStamp &&
           hubGeneration == o.hubGeneration && korean == o.korean;
}

RsMediaKey RsMediaKey::now() {
    const ResearchStore& store = researchStore();
    RsMediaKey k;
    k.events = store.events;
    k.count = store.events ? store.events->size() : 0;
    k.lastRawStamp = store.lastRawStamp();
    k.hubGeneration = ResearchDbHub::instance().generation();
    // The group names are stored in the index as finished texts, so a switch between Korean and
    // another language has to make the index out of date.
    k.korean = rsUiKorean();
    return k;
}

// Each reference is listed once, under the first event that has it. If one event has pictures a
// and b and the next has b and c, total is 3 and b leads to the first event. Null events are
// skipped, which the grid cells rely on when they read the event without a test.
std::shared_ptr<const RsMediaIndex> rsBuildMediaIndex(const RsEventList& events, RsMediaKey key) {
    auto index = std::make_shared<RsMediaIndex>();
    index->key = std::move(key);
    const RsPhotoCats cats;
    QSet<QString> seen;
    // Maps a category to its place in groups, with -1 for none yet. A group is made at its first
    // picture, so a category without pictures gets no group and later no chip.
    std::array<qsizetype, kCatCount> slot;
    slot.fill(-1);
    for (const std::shared_ptr<ResearchEvent>& e : events) {
        if (!e) continue;
        for (const QString& ref : e->images) {
            // An unchanged size after the insert means the reference was there already; this needs
            // one lookup where contains() and insert() would need two.
            const qsizetype before = seen.size();
            seen.insert(ref);
            if (seen.size() == before) continue;
            const RsPhotoCat cat = RsPhotoCats::of(ref);
            if (slot[cat] < 0) {
                slot[cat] = index->groups.size();
                index->groups.append(RsMediaGroup{cats.names[cat], {}});
            }
            index->groups[slot[cat]].entries.append(RsMediaEntry{ref, e});
        }
    }
    index->total = seen.size();
    // Largest group first. The stable sort leaves groups of equal size in the order in which their
    // first pictures were met. The places in slot no longer hold after this, so it must come after
    // the loop.
    std::stable_sort(index->groups.begin(), index->groups.end(),
                     [](const RsMediaGroup& a, const RsMediaGroup& b) { return a.entries.size() > b.entries.size(); });
    return index;
}

std::shared_ptr<const RsMediaIndex> _mediaIndex(TavirResearchPageState& state) {
    RsMediaKey key = RsMediaKey::now();
    if (state._mediaIndex && state._mediaIndex->key.sameAs(key)) return state._mediaIndex;
    // The local shared pointer keeps the list alive while the index is built from it.
    const std::shared_ptr<RsEventList> events = researchStore().events;
    // The old index is replaced and not changed in place, so a caller still holding it keeps a
    // consistent set of groups.
    state._mediaIndex = rsBuildMediaIndex(events ? *events : RsEventList{}, std::move(key));
    return state._mediaIndex;
}

QWidget* _rsThumb(const QString& reference, int w, int h, QWidget* parent) {
    const auto broken = [w, h](QWidget* host) -> QWidget* {
        auto* box = new RsThumbBroken(host);
        // The smaller of the wanted size and 24 pixels, so that a tiny thumbnail is not forced
        // larger by its placeholder.
        box->setMinimumSize(std::min(w, 24), std::min(h, 24));
        return box;
    };
    RsImageView* view =
        rsImageOf(rsResolveImagePath(reference), broken, RsImageFit::cover, int(std::lround(2.0 * w)), false, std::nullopt,
                  std::nullopt, parent);
    view->setObjectName(QStringLiteral("rsThumb"));
    // Must come before the resize() below, whose Resize event gives the view its first mask.
    rsRoundCorners(view, 6);
    // Keeps the reference as the event has it, not the resolved path.
    view->setProperty("reference", reference);
    // Lets a layout or setGeometry() make the view smaller than the size asked for here.
    view->setMinimumSize(1, 1);
    view->resize(w, h);
    return view;
}

// Returns a reference so that the opener can be assigned. It starts empty, and while it is empty
// rsBoardOpenEditor() uses the event dialog.
RsBoardEditOpener& rsBoardEditOpener() {
    static RsBoardEditOpener opener;
    return opener;
}

void rsBoardOpenEditor(TavirResearchPageState* state, const std::shared_ptr<ResearchEvent>& event) {
    // Callers come here from a timer, when the page may already be gone; a null or unmounted state
    // then ends the call quietly.
    if (!state || !event || !state->mounted()) return;
    if (rsBoardEditOpener()) {
        rsBoardEditOpener()(state, event);
        return;
    }
    RsEventDialogArgs args;
    args.edit = event;
    args.books = state->_books;
    (void)_eventDialog(state, std::move(args));
}

QString rsWithoutLeadingYear(const QString& text, const QString& year) {
    if (year.isEmpty()) return text;
    // After the year this takes an optional "년" and any run of spaces and separators. With the
    // year 1844, "1844년 5월" becomes "5월" and "1844, Spring" becomes "Spring", while a text that is
    // nothing but the year becomes empty.
    static const QString tail = QStringLiteral("년?[\\s,.:·\\-]*");
    // The year is free text and may hold characters with a meaning in a pattern, such as a dot or
    // brackets, so it is escaped.
    const QRegularExpression lead(QStringLiteral("^") + QRegularExpression::escape(year) + tail);
    const QRegularExpressionMatch m = lead.match(text);
    return m.hasMatch() ? text.mid(m.capturedLength()) : text;
}

// --- grid -----------------------------------------------------------------------------------

// One row of the grid per model row; the columns follow the board's width.
class RsPhotoGridModel : public QAbstractListModel {
  public:
    explicit RsPhotoGridModel(RsPhotoBoard* board) : _board(board) {}
    // Rounds up, so that a part-filled last row counts: 10 pictures in 4 columns give (10 + 3) / 4
    // = 3 rows. The test for less than one column also guards the division.
    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid() || !_board || _board->columns() < 1) return 0;
        const qsizetype n = _board->shown().size();
        return int((n + _board->columns() - 1) / _board->columns());
    }
    // Holds no picture data; the cell factory uses the row number to find the pictures in the
    // board's shown() list.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole) return index.row();
        return {};
    }
    // Must be called after each change to the shown list, the column count or the cell width,
    // since the model cannot notice these itself.
    void reset() {
        beginResetModel();
        endResetModel();
    }

  private:
    RsPhotoBoard* _board;
};

namespace {

// A grid cell: a press on the caption opens the editor, elsewhere the viewer, a long press the
// editor.
class RsPhotoCell : public QWidget {
  public:
    static constexpr int kLongPressMs = 500;

    RsPhotoCell(TavirResearchPageState* state, RsMediaEntry entry, int w, int h, QWidget* parent)
        : QWidget(parent), _state(state), _entry(std::move(entry)) {
        setObjectName(QStringLiteral("rsPhotoCell"));
        setProperty("reference", _entry.reference);
        setFixedSize(w, h);
        setCursor(Qt::PointingHandCursor);
        const bool ko = rsUiKorean();
        const ResearchEvent& e = *_entry.event;
        const QString year = e.year.trimmed().isEmpty() ? QString() : e.year;
        // The title's own leading year is removed before the year is put in front, so year 1844
        // and title "1844, Spring" give "1844 Spring" and not the year twice.
        QString first = rsWithoutLeadingYear(e.titleShown(), e.year);
        if (!year.isEmpty()) first = e.year + u' ' + first;
        // Stays empty outside Korean and for an event without an English title; the caption then
        // has one title and more lines for it.
        const QString second = ko ? rsWithoutLeadingYear(e.titleEn().trimmed(), e.year) : QString();
        QFont f = font();
        f.setPixelSize(12);
        const QFontMetrics fm(f);
        _caption = new QLabel(this);
        _caption->setObjectName(QStringLiteral("rsPhotoCaption"));
        _caption->setFont(f);
        _caption->setWordWrap(true);
        _caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        _caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        QString text = RsImageViewer::elided(first, f, w, second.isEmpty() ? 4 : 2);
        // The elided text carries its own line breaks, so counting them gives the height the
        // caption really needs.
        int lines = int(text.count(u'\n')) + 1;
        if (!second.isEmpty()) {
            text += u'\n' + fm.elidedText(second, Qt::ElideRight, w);
            ++lines;
        }
        _caption->setText(text);
        // The full caption before it was shortened, for readers that need the whole text.
        _caption->setProperty("plain", first + (second.isEmpty() ? QString() : u'\n' + second));
        // Leaves at least 8 pixels to the picture, however many lines the caption has. In a cell
        // 160 high, 3 lines of 15 pixels take 51: the picture gets 109, and the label starts at
        // 113 after a gap of 4.
        const int captionH = std::min(h - 8, lines * fm.lineSpacing() + 6);
        // The view is made for the widest cell and then fitted by setGeometry(), so the size asked
        // of the picture loader does not depend on the current column width.
        _thumb = _rsThumb(_entry.reference, RsPhotoBoard::kMaxCell, 160, this);
        // Like the caption, the picture lets the mouse through: the cell must see press and
        // release itself to tell a click from a long press.
        _thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
        _thumb->setGeometry(0, 0, w, h - captionH);
        _caption->setGeometry(0, h - captionH + 4, w, captionH - 4);
        _press.setSingleShot(true);
        _press.setInterval(kLongPressMs);
        // Fires while the button is still down. _longDone then makes the release that follows do
        // nothing, so the viewer does not open on top of the editor.
        connect(&_press, &QTimer::timeout, this, [this] {
            _longDone = true;
            _openEditor();
        });
    }

    QWidget* caption() const { return _caption; }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        _longDone = false;
        _press.start();
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
        // Read before stop(), which would clear it. A release without a running timer had no press
        // here or came after a long press, and a release outside the cell cancels the click.
        const bool wasPressed = _press.isActive();
        _press.stop();
        event->accept();
        if (_longDone || !wasPressed || !rect().contains(event->position().toPoint())) return;
        if (_caption->geometry().contains(event->position().toPoint())) {
            _openEditor();
            return;
        }
        (void)rsShowFullImage(this, _entry.reference);
    }

  private:
    // The editor may rebuild the page, and with it this cell: after the event returns.
    void _openEditor() {
        // The timer has no context object and the lambda captures copies, so the call still runs
        // when the cell has been deleted meanwhile. The event is kept alive by its shared pointer,
        // and a deleted state arrives as null.
        QTimer::singleShot(0, [state = _state, event = _entry.event] { rsBoardOpenEditor(state, event); });
    }

    QPointer<TavirResearchPageState> _state;
    RsMediaEntry _entry;
    QLabel* _caption = nullptr;
    QWidget* _thumb = nullptr;
    QTimer _press;
    bool _longDone = false;
};

} // namespace

class RsPhotoCells : public ParagraphCellFactory {
  public:
    explicit RsPhotoCells(RsPhotoBoard* board) : _board(board) {}
    // With 10 pictures in 4 columns, row 2 starts at 8 and gets two cells; the loop stops at the
    // end of the list, and the rest of the row stays empty. Cells are placed by hand, since their
    // size is already fixed by the board.
    QWidget* createCell(const QModelIndex& index, QWidget* parent) override {
        auto* row = new QWidget(parent);
        row->setObjectName(QStringLiteral("rsPhotoRow"));
        const int cols = _board->columns();
        const int w = _board->cellWidth();
        const int h = _rowHeight();
        const qsizetype from = qsizetype(index.row()) * cols;
        const qsizetype n = _board->shown().size();
        for (int c = 0; c < cols && from + c < n; ++c) {
            auto* cell = new RsPhotoCell(_board->_state, _board->shown().at(from + c), w, h, row);
            cell->move(c * (w + RsPhotoBoard::kGap), 0);
        }
        // The gap below belongs to the row's height, and the last row goes without it because the
        // grid's padding follows.
        const bool last = from + cols >= n;
        row->setFixedHeight(h + (last ? 0 : RsPhotoBoard::kGap));
        return row;
    }
    int estimateHeight(const QModelIndex&, int) const override { return _rowHeight() + RsPhotoBoard::kGap; }

  private:
    // kRatio is width over height, so the row height follows the cell width and changes with each
    // new column layout.
    int _rowHeight() const { return int(std::lround(_board->cellWidth() / RsPhotoBoard::kRatio)); }
    RsPhotoBoard* _board;
};

// --- board ----------------------------------------------------------------------------------

RsPhotoBoard::RsPhotoBoard(TavirResearchPageState* state, QWidget* parent) : QWidget(parent), _state(state) {
    setObjectName(QStringLiteral("rsPhotoBoard"));
    // The model, the factory and the layout must exist before refresh() at the end, which hands
    // the first two to the grid and casts layout() to QVBoxLayout.
    _model = std::make_unique<RsPhotoGridModel>(this);
    _cells = std::make_unique<RsPhotoCells>(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (state) connect(state, &TavirResearchPageState::rebuilt, this, &RsPhotoBoard::refresh);
    // The category names are texts of the UI language.
    connect(&L10nService::instance(), &L10nService::changed, this, &RsPhotoBoard::refresh);
    refresh();
}

// The grid is a child widget and would otherwise be deleted by the QWidget destructor, which runs
// after this class's members, the model and the factory among them, are gone.
RsPhotoBoard::~RsPhotoBoard() {
    // The view holds the model and the factory by plain pointer: it goes first.
    // Cleared before the delete: the grid's viewport still sends events to our filter meanwhile.
    delete std::exchange(_grid, nullptr);
}

void RsPhotoBoard::refresh() {
    if (!_state) return;
    TavirResearchPageState& s = *_state;
    L10nService& l10n = L10nService::instance();
    const std::shared_ptr<const RsMediaIndex> index = _mediaIndex(s);
    _shown.clear();
    // _mediaHidden holds the shown category names, the same texts the chips put in. _shown keeps
    // the order of the groups, so the largest visible category comes first in the grid.
    for (const RsMediaGroup& g : index->groups)
        if (!s._mediaHidden.contains(g.category)) _shown += g.entries;

    auto* column = static_cast<QVBoxLayout*>(layout());
    // The header is made anew each time, since counts, names and chips may all differ.
    // deleteLater() leaves the old one alive until control returns to the event loop, and hide()
    // keeps it from showing beside the new one until then.
    if (_header) {
        column->removeWidget(_header);
        _header->hide();
        _header->deleteLater();
    }
    const QColor hint = rsHintTone(this);
    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("rsPhotoHeader"));
    auto* outer = new QVBoxLayout(_header);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* chipsBox = new QWidget(_header);
    auto* flow = new FlowLayout(chipsBox, 8, 6);
    flow->setContentsMargins(16, 10, 16, 10);
    QString count = rsKE(QStringLiteral("사진"), QStringLiteral("Photos")) + u' ' + QString::number(_shown.size());
    // With every category on it reads like "Photos 40", and with some hidden like "Photos 12 /
    // 40".
    if (_shown.size() != index->total) count += QStringLiteral(" / ") + QString::number(index->total);
    auto* title = new QLabel(count, chipsBox);
    title->setObjectName(QStringLiteral("rsPhotoCount"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    flow->addWidget(title);
    QPointer<TavirResearchPageState> guard(&s);
    // With the board as context, the call is dropped if the board is deleted first, and the guard
    // covers a state that went away. The change runs inside rebuild(), so the page is rebuilt with
    // the new set.
    const auto later = [this, guard](std::function<void(TavirResearchPageState&)> change) {
        // Rebuilding from the button's own click: after it returns.
        QTimer::singleShot(0, this, [guard, change] {
            if (guard) guard->rebuild([g = guard.data(), change] { change(*g); });
        });
    };
    auto* all = new QPushButton(rsKE(QStringLiteral("모두 선택"), QStringLiteral("Select all")), chipsBox);
    all->setObjectName(QStringLiteral("rsPhotoSelectAll"));
    all->setFlat(true);
    connect(all, &QPushButton::clicked, this, [later] { later([](TavirResearchPageState& st) { st._mediaHidden.clear(); }); });
    flow->addWidget(all);
    auto* none = new QPushButton(rsKE(QStringLiteral("모두 해제"), QStringLiteral("Clear all")), chipsBox);
    none->setObjectName(QStringLiteral("rsPhotoClearAll"));
    none->setFlat(true);
    // Copied now, so the button hides the categories that had a chip when it was made.
    QStringList cats;
    for (const RsMediaGroup& g : index->groups) cats << g.category;
    connect(none, &QPushButton::clicked, this, [later, cats] {
        later([cats](TavirResearchPageState& st) {
            for (const QString& c : cats) st._mediaHidden.insert(c);
        });
    });
    flow->addWidget(none);
    // Runs over all groups, not only the shown ones: a hidden category keeps its chip, with its
    // full count, and can be switched on again.
    for (const RsMediaGroup& g : index->groups) {
        const bool on = !s._mediaHidden.contains(g.category);
        const QColor c = QColor::fromRgba(rsCatColor(g.category));
        auto* chip = new QPushButton(g.category + QStringLiteral("  ") + QString::number(g.entries.size()), chipsBox);
        chip->setObjectName(QStringLiteral("rsPhotoChip"));
        chip->setProperty("category", g.category);
        chip->setCheckable(true);
        // Set before toggled is connected. The other way round, each refresh would take the
        // initial state for a click and ask for another rebuild.
        chip->setChecked(on);
        // arg() replaces each %1 at once, so a single colour name serves both text and border. A
        // chip that is on also gets a 13% fill of its category colour, and one that is off uses
        // the hint tone.
        chip->setStyleSheet(on ? QStringLiteral("QPushButton{color:%1;background:rgba(%2,%3,%4,0.13);border:1px solid %1;"
                                                "border-radius:14px;padding:4px 10px}")
                                     .arg(c.name())
                                     .arg(c.red())
                                     .arg(c.green())
                                     .arg(c.blue())
                               : QStringLiteral("QPushButton{color:%1;background:transparent;border:1px solid %1;"
                                                "border-radius:14px;padding:4px 10px}")
                                     .arg(hint.name()));
        const QString cat = g.category;
        connect(chip, &QPushButton::toggled, this, [later, cat](bool checked) {
            later([cat, checked](TavirResearchPageState& st) {
                if (checked)
                    st._mediaHidden.remove(cat);
                else
                    st._mediaHidden.insert(cat);
            });
        });
        flow->addWidget(chip);
    }
    outer->addWidget(chipsBox);
    auto* line = new QFrame(_header);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color:#D5DCE4"));
    outer->addWidget(line);
    column->insertWidget(0, _header);

    // Reached when there are no pictures at all and also when every category is hidden. Below the
    // header the column holds either the grid or this hint, so each branch removes the other one
    // first.
    if (_shown.isEmpty()) {
        if (_grid) {
            column->removeWidget(_grid);
            delete std::exchange(_grid, nullptr);
        }
        if (!_body) {
            auto* text = new QLabel(l10n.tr(QStringLiteral("rsAssetsHint")), this);
            text->setObjectName(QStringLiteral("rsAssetsHint"));
            text->setAlignment(Qt::AlignCenter);
            text->setWordWrap(true);
            text->setContentsMargins(24, 24, 24, 24);
            QPalette pal = text->palette();
            pal.setColor(QPalette::WindowText, hint);
            text->setPalette(pal);
            _body = text;
            column->addWidget(_body, 1);
        }
        return;
    }
    if (_body) {
        column->removeWidget(_body);
        delete _body;
        _body = nullptr;
    }
    if (!_grid) {
        _grid = new ParagraphListView(this);
        _grid->setObjectName(QStringLiteral("rsPhotoGrid"));
        _grid->setFrameShape(QFrame::NoFrame);
        _grid->setContentPadding(QMargins(kMargin, kMargin, kMargin, kMargin));
        _grid->setCellFactory(_cells.get());
        _grid->setModel(_model.get());
        // The viewport is watched rather than the grid, because its width is what remains for
        // cells beside a scroll bar.
        _grid->viewport()->installEventFilter(this);
        column->addWidget(_grid, 1);
    }
    // Must come before the reset, which makes the view ask again for rows and cells. The reset is
    // needed even with the same columns, because _shown has been filled anew.
    _layoutGrid();
    _model->reset();
}

// Rounds the column count up, so that cells shrink to fill the width and exceed kMaxCell by at
// most a share of one gap. Were kMaxCell 190 and kGap 10, 900 pixels would give ceil(4.5) = 5
// columns of (900 - 40) / 5 = 172. The lower bounds of 1 keep a board without a width yet from
// dividing by zero or making empty cells.
void RsPhotoBoard::_layoutGrid() {
    const int avail = std::max(1, (_grid ? _grid->viewport()->width() : width()) - 2 * kMargin);
    _columns = std::max(1, int(std::ceil(double(avail) / (kMaxCell + kGap))));
    _cellW = std::max(1, (avail - kGap * (_columns - 1)) / _columns);
}

bool RsPhotoBoard::eventFilter(QObject* watched, QEvent* event) {
    if (_grid && watched == _grid->viewport() && event->type() == QEvent::Resize) {
        // Not inside the view's own resize: the new columns follow on the next turn.
        QTimer::singleShot(0, this, [this] {
            // The grid may have been deleted by a refresh() between the resize and this call.
            if (!_grid) return;
            const int cols = _columns;
            const int w = _cellW;
            _layoutGrid();
            // A resize that changes neither number, such as one in height alone, keeps the cells
            // that are already built.
            if (cols != _columns || w != _cellW) _model->reset();
        });
    }
    // The event is passed on, as the view needs its own resize too.
    return QWidget::eventFilter(watched, event);
}

QWidget* _mediaBoard(TavirResearchPageState* state, QWidget* parent) {
    return new RsPhotoBoard(state, parent);
}

} // namespace zelvora
