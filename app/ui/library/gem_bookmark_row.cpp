/*
 * Builds the foldable gems and bookmarks section of the library as a list of cards with topic
 * filter, "show more" buttons and tag picking. GemBookmarkState holds the loaded books, the filter
 * and the show-all flags and signals each change; GemBookmarkRow answers that signal, and those of
 * the stores and topics, by building its whole content anew. Opening a card records its key in a
 * static shared by all states, the next build marks the card with that key, and gbRevealMarked()
 * scrolls to it. Books arrive through load(), which ends in another rebuild.
 */
#include "ui/library/gem_bookmark_row.h"

#include "repositories/scripture_repository.h"
#include "services/library/bilingual_text.h"
#include "services/reading/gem_open.h"
#include "services/records/json_list_store.h"
#include "services/records/prayer_collections.h"
#include "services/records/reflection_tag_service.h"
#include "ui/common/flow_layout.h"
#include "ui/common/linked_items_row.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/common/reflect_tag_picker.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/text/styled_label.h"
#include "ui/icons/icon_painter.h"
#include "ui/library/library_card.h"
#include "ui/library/library_look.h"
#include "ui/sidebar/folder_cascade_menu.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

const QColor& kGemBlue = palette::kGemBlue;
const QColor& kOrange = palette::kGemOrange;
const QColor kMatchedGreen = palette::kGreen800;
const QColor& kUnmatchedGrey = palette::kUnmatchedGrey;
const QColor& kMissingRed = palette::kMissingRed;
const QColor& kGemPale = palette::kGemPale;
const QColor& kBookmarkPale = palette::kBookmarkPale;
// The most lines of an item's text on a card; the last one is cut with an ellipsis when more
// follows.
constexpr int kTextLines = 4;
constexpr int kRevealMs = 250;
// The share of the viewport's height left above a revealed card: 100 px in a viewport of 500.
constexpr double kRevealAt = 0.2;
constexpr int kFrameMs = 16;
// With 16 ms a try, the wait for a visible screen ends after about one second.
constexpr int kFrameTries = 60;
// The dynamic property that _gbCard() sets on the last opened card and gbRevealMarked() looks for;
// both must use the same name.
const char* const kMarker = "gbScrollTarget";

QString underscoresAsSpaces(QString s) { return s.replace(QLatin1Char('_'), QLatin1Char(' ')); }

// The English text is taken when the interface is not Korean and the record has one; in the other
// cases the main text is used.
QString chosenText(const Json& record) {
    const QString en = gemField(record, "textEn");
    return !koreanUi() && !en.isEmpty() ? en : gemField(record, "text");
}

// Reads the id whether it was stored as an integer, a floating number or text: 42, 42.0 and " 42 "
// all give 42. A missing field, another type or text that is no whole number gives 0.
qint64 pidOf(const Json& record) {
    if (!record.is_object()) return 0;
    const auto it = record.find("pid");
    if (it == record.end()) return 0;
    if (it->is_number_integer()) return it->get<qint64>();
    if (it->is_number()) return qint64(it->get<double>());
    if (it->is_string()) return QString::fromStdString(it->get<std::string>()).trimmed().toLongLong();
    return 0;
}

QLabel* glyphLabel(const QString& glyph, const QColor& colour, int px, QWidget* parent) {
    auto* l = new QLabel(parent);
    const QPixmap pm = IconPainter::pixmap(IconFamily::glyph, glyph, colour, px);
    l->setPixmap(pm);
    l->setFixedSize(px, px);
    // Clicks pass through the glyph to the card or head below it, so that pressing the picture
    // still counts as a tap.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setProperty("glyph", glyph);
    l->setProperty("glyphColour", colour.rgba());
    return l;
}

// Text wrapped to the width and cut with an ellipsis after `maxLines` lines.
class ElidedText : public QWidget {
  public:
    ElidedText(QString text, int maxLines, int px, bool bold, QColor colour, QWidget* parent)
        : QWidget(parent), _text(std::move(text)), _maxLines(maxLines), _colour(std::move(colour)) {
        _font = font();
        _font.setPixelSize(px);
        _font.setBold(bold);
        _flat = _text;
        // QTextLayout breaks at the line separator character and not at a newline. The pair is
        // replaced first; in the other order "a\r\nb" would keep its carriage return.
        _flat.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
        _flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
        // The Ignored width lets a layout make the text narrower than its hint, and the height
        // then follows from the width through heightForWidth().
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    const QString& text() const { return _text; }
    bool hasHeightForWidth() const override { return true; }
    // Counts the same lines that paintEvent() draws, so height and drawing agree. Empty text or a
    // zero width still takes the height of one line.
    int heightForWidth(int w) const override {
        return std::max(1, int(_lines(w).size())) * QFontMetrics(_font).lineSpacing();
    }
    QSize sizeHint() const override {
        // Before the first layout there is no width yet, so 320 stands in for it.
        const int w = width() > 0 ? width() : 320;
        return {std::min(QFontMetrics(_font).horizontalAdvance(_flat), 320), heightForWidth(w)};
    }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(_font).lineSpacing()}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(_font);
        p.setPen(_colour);
        const QFontMetrics fm(_font);
        int y = 0;
        for (const QString& line : _lines(width())) {
            p.drawText(QRect(0, y, width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += fm.lineSpacing();
        }
    }

  private:
    // Gives the visible lines for a width, at most _maxLines of them and without their separators.
    // Nothing is cached: each measuring and each painting lays the text out again.
    QStringList _lines(int w) const {
        QStringList out;
        if (w <= 0 || _flat.isEmpty()) return out;
        QTextLayout layout(_flat, _font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            // An invalid line means that the text is used up before the limit was reached.
            if (!line.isValid()) break;
            line.setLineWidth(w);
            // With a limit of 4 this holds once three lines are stored; with a limit of 1 it holds
            // for the first line.
            if (out.size() == _maxLines - 1) {
                // The last line takes the rest, cut to the width.
                QString rest = _flat.mid(line.textStart());
                rest.replace(QChar::LineSeparator, QLatin1Char(' '));
                // Text is left over when the line ends before the text does: a last line that
                // starts at 60 and takes 20 of 100 characters ends at 80, so it is elided. A line
                // that ends at 100 is kept whole.
                const bool more = line.textStart() + line.textLength() < _flat.size();
                out << (more ? QFontMetrics(_font).elidedText(rest, Qt::ElideRight, w)
                             : _flat.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator));
                break;
            }
            out << _flat.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
        }
        layout.endLayout();
        return out;
    }

    QString _text;
    // The text with its line breaks turned into line separators; measuring and drawing use it,
    // while text() returns the original.
    QString _flat;
    int _maxLines;
    QColor _colour;
    QFont _font;
};

// A flat card with a bar in the accent colour at its left edge; a click on it (not on its
// buttons or chips) is a tap.
class GbCardFrame : public QWidget {
    Q_OBJECT
  public:
    GbCardFrame(QColor accent, QColor pale, QWidget* parent)
        : QWidget(parent), _accent(std::move(accent)), _pale(std::move(pale)) {
        setCursor(Qt::PointingHandCursor);
    }

  Q_SIGNALS:
    void tapped();

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(box, _pale);
        // The bar is drawn as a plain rectangle, and the clip gives it the card's rounded corners.
        p.setClipPath(box);
        p.fillRect(QRectF(0, 0, 4, height()), _accent);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Accepting the press keeps it from the parent widgets and brings the release to this
        // card. Another button clears the flag, so a release of the left button alone makes no
        // tap.
        _pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A tap needs the left button pressed and released on the card; dragging off it before the
        // release cancels the tap.
        const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        _pressed = false;
        event->accept();
        // Emitted last, when the card's own state is settled, because a slot may open a book or
        // cause the row to be rebuilt.
        if (tap) Q_EMIT tapped();
    }

  private:
    QColor _accent;
    QColor _pale;
    bool _pressed = false;
};

// A scrolling area as tall as the row it holds, up to its cap.
class CappedArea : public QScrollArea {
  public:
    CappedArea(int cap, QWidget* parent) : QScrollArea(parent), _cap(cap) {}

    // Asks the row for its height at the present width, as wrapped cards grow when they get
    // narrower. With a cap of 300 and no frame, a row of 180 gives 180 and a row of 900 gives 300
    // and scrolls.
    QSize sizeHint() const override {
        const int w = viewport()->width() > 0 ? viewport()->width() : 320;
        QWidget* inner = widget();
        const int h = !inner ? 0
                      : inner->hasHeightForWidth() ? inner->heightForWidth(w)
                                                   : inner->sizeHint().height();
        return {w, std::min(_cap, h + 2 * frameWidth())};
    }
    QSize minimumSizeHint() const override { return {0, std::min(_cap, 40)}; }

    // QScrollArea installs itself as event filter on the widget given to setWidget(), so the row's
    // layout requests arrive here without further set-up.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The row redraws itself: the area follows its height.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

  private:
    int _cap;
};

// The up arrow is the down arrow turned by 180 degrees, prepared in two sizes so that the icon has
// a pixmap ready for either.
QIcon arrowIcon(bool up) {
    const QIcon down =
        IconPainter::icon(IconFamily::compact, QStringLiteral("expand_more"), palette::kLibraryMuted, 20);
    if (!up) return down;
    QIcon flipped;
    for (const QSize s : {QSize(20, 20), QSize(40, 40)}) {
        QPixmap pm = down.pixmap(s);
        flipped.addPixmap(pm.transformed(QTransform().rotate(180)));
    }
    return flipped;
}

} // namespace

// ---- state -----------------------------------------------------------------------------------------

GemBookmarkState::GemBookmarkState(QWidget* screen, std::function<bool()> selecting, OpenPara openPara)
    : QObject(screen), _screen(screen), _selecting(std::move(selecting)), _openPara(std::move(openPara)) {}

// One value for the whole process: it outlives the screen, so a library opened again finds the
// section folded or unfolded as it was left.
bool& GemBookmarkState::unfolded() {
    static bool on = false;
    return on;
}

// Also shared by the whole process, and empty until a card has been opened. It holds the item key
// with its "gem:" or "bm:" prefix.
std::optional<QString>& GemBookmarkState::lastOpenedKey() {
    static std::optional<QString> key;
    return key;
}

// Turns the limit off for the gems; nothing here turns it on again, so the section stays long
// while this state lives.
void GemBookmarkState::setShowAllGems() {
    _showAllGems = true;
    Q_EMIT changed();
}

void GemBookmarkState::setShowAllBookmarks() {
    _showAllBookmarks = true;
    Q_EMIT changed();
}

// An empty value removes the filter. The id is stored unchecked; _gemBmRow() decides at each build
// whether its topic still exists.
void GemBookmarkState::setTopicFilter(std::optional<QString> topicId) {
    _topicFilter = std::move(topicId);
    Q_EMIT changed();
}

void GemBookmarkState::toggle() {
    unfolded() = !unfolded();
    // The load is started and not awaited. The signal below redraws the row at once from what is
    // known, and load() signals again when the books are in.
    if (unfolded()) (void)load();
    Q_EMIT changed();
}

// The two steps fail separately: a failed bookmark sync is logged and the gems are still loaded.
// No member is used after the suspension, so this coroutine needs no guard of its own.
QCoro::Task<> GemBookmarkState::loadCounts() {
    try {
        QCoro::Task<> sync = syncBookmarkLibrary();
        co_await sync;
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("[GEM] bookmark copy failed: ") + QString::fromUtf8(e.what()));
    }
    try {
        gemLibrary().load();
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("[GEM] gem load failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> GemBookmarkState::load() {
    // The state is a child of the screen and can be deleted during the awaits, so `self` is
    // checked before any member is touched again.
    QPointer<GemBookmarkState> self(this);
    QCoro::Task<> lists = loadCounts();
    co_await lists;
    QList<Book> books;
    try {
        books = ScriptureRepository::instance().getAllBooks();
    } catch (const std::exception& e) {
        // No workspace open: the books stay as they were.
        debugLog(QStringLiteral("[GEM] books failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self || !self->_screen) co_return;
    self->_codes.clear();
    for (const Book& b : std::as_const(books))
        self->_codes.insert(b.code);
    // The codes are filled before this move, which leaves the local list empty. Both are replaced
    // before the signal, so the rebuild sees books and codes of the same load.
    self->_books = std::move(books);
    Q_EMIT self->changed();
}

QCoro::Task<> GemBookmarkState::startUnfolded() {
    QPointer<GemBookmarkState> self(this);
    QCoro::Task<> loading = load();
    co_await loading;
    // Wait for the screen's first frame after the load, then look for the card.
    for (int i = 0; i < kFrameTries; ++i) {
        // Sleeping before the check returns to the event loop at least once, which lets the
        // rebuilt cards be laid out.
        co_await QCoro::sleepFor(std::chrono::milliseconds(kFrameMs));
        if (!self || !self->_screen) co_return;
        if (self->_screen->isVisible()) {
            gbRevealMarked(self->_screen);
            co_return;
        }
    }
}

// Returns false and changes nothing when no card was opened yet, when no marked card is visible or
// when no scroll area surrounds it.
bool gbRevealMarked(QWidget* root) {
    if (!root || !GemBookmarkState::lastOpenedKey()) return false;
    QWidget* target = nullptr;
    // Visibility matters: after a rebuild the old content is hidden but not yet deleted, and its
    // card may still carry the marker.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->property(kMarker).toBool() && w->isVisible()) {
            target = w;
            break;
        }
    if (!target) return false;
    // Walking up from the card finds the nearest scroll area around it.
    QScrollArea* area = nullptr;
    for (QWidget* w = target->parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea*>(w);
    if (!area || !area->widget()) return false;
    // Delivers waiting layout requests now; otherwise the position below could come from the
    // layout before the last rebuild.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScrollBar* bar = area->verticalScrollBar();
    // Measured within the scrolled widget, so the result does not depend on the present scroll
    // position.
    const int y = target->mapTo(area->widget(), QPoint(0, 0)).y();
    // A card at 900 in a viewport of 500 gives 900 - 100 = 800. A card at 50 would give -50 and is
    // held at the bar's minimum, as one near the end is held at its maximum.
    const int value = std::clamp(y - int(area->viewport()->height() * kRevealAt), bar->minimum(), bar->maximum());
    // The bar owns the animation, so it cannot outlive its target; when it finishes it deletes
    // itself.
    auto* anim = new QPropertyAnimation(bar, "value", bar);
    anim->setDuration(kRevealMs);
    anim->setEasingCurve(QEasingCurve::InOutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(value);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    return true;
}

// ---- the row -------------------------------------------------------------------------------------

struct GemBookmarkRow::CardSpec {
    // "gem:" or "bm:" followed by the record's id. Tags, linked items and the last opened card all
    // go by this key, and the prefix keeps equal ids of the two kinds apart.
    QString key;
    QColor accent;
    QString glyph;
    QColor glyphColour;
    QString source;
    // Empty when there is nothing to warn of; no label is made then.
    std::optional<QString> warning;
    QString label;
    QString text;
    // Run by a tap on the card and by the item's entry in _itemRefs.
    std::function<void()> open;
};

GemBookmarkRow::GemBookmarkRow(GemBookmarkState* state, QWidget* parent) : QWidget(parent), _state(state) {
    setObjectName(QStringLiteral("gbRow"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // Each of these signals leads to a full rebuild, so cards need no updating of their own. The
    // column must exist before the first _rebuild() at the end.
    connect(&gemLibrary(), &JsonListStore::changed, this, &GemBookmarkRow::_rebuild);
    connect(&bookmarkLibrary(), &JsonListStore::changed, this, &GemBookmarkRow::_rebuild);
    connect(&reflectTags(), &ReflectionTagService::changed, this, &GemBookmarkRow::_rebuild);
    if (state) connect(state, &GemBookmarkState::changed, this, &GemBookmarkRow::_rebuild);
    _rebuild();
}

// Sorts a copy by the "at" text, largest first; the store keeps its order. Records without a time,
// "08", "09" and "" come out as without a time, "09", "08", "".
std::vector<Json> GemBookmarkRow::newestFirst(const std::vector<Json>& records) {
    std::vector<Json> out = records;
    // Records without a time first, as the text "null" of a missing value sorts above any date.
    auto keyOf = [](const Json& r) -> std::optional<QString> {
        const QString at = gemField(r, "at");
        // An empty text that is really stored remains a key and sorts last; a missing or null
        // field gives no key.
        if (at.isEmpty() && (!r.is_object() || !r.contains("at") || r["at"].is_null())) return std::nullopt;
        return at;
    };
    std::stable_sort(out.begin(), out.end(), [&](const Json& a, const Json& b) {
        const auto ka = keyOf(a), kb = keyOf(b);
        // Two records without a time compare as equal, which a valid sort order requires and which
        // keeps them in their stored order.
        if (!ka || !kb) return !ka && kb;
        return *ka > *kb;
    });
    return out;
}

void GemBookmarkRow::_rebuild() {
    // The old content may hold the sender of what led here: it goes on a later turn.
    if (_content) {
        _content->hide();
        _column->removeWidget(_content);
        _content->deleteLater();
    }
    // Cleared before the build, because each card adds its own entry while it is made. A folded
    // row therefore has no entries.
    _itemRefs.clear();
    _content = _gemBmRow();
    _column->addWidget(_content);
    _content->show();
    updateGeometry();
}

QWidget* GemBookmarkRow::_gemBmRow() {
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    GemBookmarkState* state = _state;
    ReflectionTagService& topics = reflectTags();

    // Both lists are sorted copies, so filtering and cutting below leave the stores alone.
    const std::vector<Json> gems = newestFirst(gemLibrary().items());
    const std::vector<Json> bookmarks = newestFirst(bookmarkLibrary().items());
    auto keyOf = [](const char* prefix, const Json& r) { return QString::fromLatin1(prefix) + gemField(r, "id"); };

    // Topic counts over every item, before any filter; ties keep the order first met.
    QList<QPair<QString, int>> counted;
    // Maps a topic id to its index in `counted`, so that a repeated topic raises its number and
    // does not get a second entry.
    QHash<QString, int> slot;
    auto count = [&](const QString& key) {
        for (const QString& id : topics.tagsOf(key)) {
            // Items can still carry the id of a deleted topic; such ids are not counted.
            if (!topics.byId(id)) continue;
            if (auto it = slot.constFind(id); it != slot.cend()) {
                ++counted[*it].second;
            } else {
                slot.insert(id, int(counted.size()));
                counted.append({id, 1});
            }
        }
    };
    for (const Json& g : gems)
        count(keyOf("gem:", g));
    for (const Json& b : bookmarks)
        count(keyOf("bm:", b));
    // The largest count first: A 2, B 5, C 2 becomes B, A, C.
    std::stable_sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

    // A filter naming a deleted topic is ignored but kept.
    std::optional<QString> active;
    if (state && state->topicFilter() && topics.byId(*state->topicFilter())) active = state->topicFilter();
    // Without an active filter everything passes; with one, the item must carry that topic.
    auto passes = [&](const QString& key) { return !active || topics.tagsOf(key).contains(*active); };
    std::vector<Json> shownGems, shownBookmarks;
    for (const Json& g : gems)
        if (passes(keyOf("gem:", g))) shownGems.push_back(g);
    for (const Json& b : bookmarks)
        if (passes(keyOf("bm:", b))) shownBookmarks.push_back(b);
    // Taken after the filter and before the cut, so head and headings show how many items match,
    // not how many cards are drawn. With a cut of 5, twelve matching gems give the number 12, five
    // cards and a button with "+7".
    const int gemCount = int(shownGems.size());
    const int bookmarkCount = int(shownBookmarks.size());
    const int cut = GemBookmarkState::kShownPerSection;
    // A missing state counts as not showing all, so the limit applies.
    const bool cutGems = !(state && state->showAllGems()) && gemCount > cut;
    const bool cutBookmarks = !(state && state->showAllBookmarks()) && bookmarkCount > cut;
    if (cutGems) shownGems.resize(cut);
    if (cutBookmarks) shownBookmarks.resize(cut);

    // The head.
    const bool open = GemBookmarkState::unfolded();
    auto* head = new LibraryCard(LibraryCard::Frame::design, content);
    head->setObjectName(QStringLiteral("libRow-gems"));
    head->setMinimumHeight(52);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    row->addWidget(glyphLabel(QStringLiteral("diamond"), kGemBlue, 26, head));
    QLabel* title =
        styledLabel(koOrE("보석글 · 책갈피", "Gems · Bookmarks"), 15, true, palette::kLibraryInk, head);
    title->setObjectName(QStringLiteral("gbHeadTitle"));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    QLabel* counts =
        styledLabel(QStringLiteral("\U0001F48E %1 · \U0001F516 %2").arg(gemCount).arg(bookmarkCount), 13,
                    false, palette::kLibraryMuted, head);
    counts->setObjectName(QStringLiteral("gbHeadCounts"));
    row->addWidget(counts);
    auto* arrow = new QLabel(head);
    arrow->setObjectName(open ? QStringLiteral("gbArrowUp") : QStringLiteral("gbArrowDown"));
    arrow->setPixmap(arrowIcon(open).pixmap(20, 20));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(arrow);
    // The buttons and cards outlive a single call, so they hold the state weakly and do nothing
    // once it is gone.
    QPointer<GemBookmarkState> guard(state);
    connect(head, &LibraryCard::tapped, this, [guard] {
        // While the screen is selecting items, a tap on the head does not fold or unfold.
        if (guard && !guard->selecting()) guard->toggle();
    });
    col->addWidget(head);
    // Folded, the row is the head alone. The filtering above is still needed for the counts it
    // shows.
    if (!open) return content;

    auto* body = new QWidget(content);
    body->setObjectName(QStringLiteral("gbBody"));
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(4, 2, 4, 6);
    list->setSpacing(6);

    QWidget* gemsHeading = _gbHeader(koOrE("보석글", "Gems") + QLatin1Char(' ') + QString::number(gemCount), kGemBlue,
                                     QStringLiteral("diamond"));
    gemsHeading->setObjectName(QStringLiteral("gbGemsHeading"));
    list->addWidget(gemsHeading);
    // A filter does not thin out the chips, so the user can go straight from one topic to another.
    if (!counted.isEmpty()) list->addWidget(_topicChips(counted, active));
    // `active` was set only for a topic that byId() found, so the pointer is valid here.
    if (active) list->addWidget(_filterLine(topics.byId(*active)->name));
    for (const Json& g : shownGems)
        list->addWidget(_gemCard(g));
    if (cutGems)
        list->addWidget(_gbMoreBtn(QStringLiteral("gbMoreGems"), gemCount - cut, [guard] {
            if (guard) guard->setShowAllGems();
        }));

    QWidget* bookmarksHeading = _gbHeader(koOrE("책갈피", "Bookmarks") + QLatin1Char(' ') + QString::number(bookmarkCount),
                                          kOrange, QStringLiteral("bookmark_border"));
    bookmarksHeading->setObjectName(QStringLiteral("gbBookmarksHeading"));
    list->addWidget(bookmarksHeading);
    for (const Json& b : shownBookmarks)
        list->addWidget(_bookmarkCard(b));
    if (cutBookmarks)
        list->addWidget(_gbMoreBtn(QStringLiteral("gbMoreBookmarks"), bookmarkCount - cut, [guard] {
            if (guard) guard->setShowAllBookmarks();
        }));
    col->addWidget(body);
    return content;
}

QWidget* GemBookmarkRow::_gbHeader(const QString& text, const QColor& colour, const QString& glyph) {
    // Made without a parent; the caller adds it to a layout, which gives it one. The same holds
    // for the other small builders below.
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(4, 6, 4, 0);
    row->setSpacing(6);
    row->addWidget(glyphLabel(glyph, colour, 16, w));
    QLabel* label = styledLabel(text, 13, true, colour, w);
    label->setObjectName(QStringLiteral("gbHeadingText"));
    row->addWidget(label, 1);
    return w;
}

// `hidden` is the number of matching items beyond the limit. The button goes with the next
// rebuild, which its action causes.
QWidget* GemBookmarkRow::_gbMoreBtn(const QString& name, int hidden, std::function<void()> action) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setText(koOrE("더 보기", "Show more") + QStringLiteral(" (+") + QString::number(hidden) + QLatin1Char(')'));
    b->setStyleSheet(QStringLiteral("QToolButton{color:%1;font-weight:600;}").arg(kGemBlue.name()));
    connect(b, &QToolButton::clicked, this, [action] {
        if (action) action();
    });
    return b;
}

QWidget* GemBookmarkRow::_topicChips(const QList<QPair<QString, int>>& counted, const std::optional<QString>& active) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("gbTopicChips"));
    auto* flow = new FlowLayout(box, 6, 6);
    flow->setContentsMargins(4, 0, 4, 0);
    ReflectionTagService& topics = reflectTags();
    QPointer<GemBookmarkState> guard(_state);
    for (const auto& [id, n] : counted) {
        const ReflectTag* tag = topics.byId(id);
        if (!tag) continue;
        const QColor c = reflectTagColour(tag->c);
        // The checked look follows the filter and not the click: a click changes the filter, and
        // the rebuild makes new chips.
        const bool on = active && *active == id;
        auto* chip = new QToolButton(box);
        chip->setObjectName(QStringLiteral("gbTopicChip"));
        chip->setProperty("tagId", id);
        chip->setCheckable(true);
        chip->setChecked(on);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setText(QStringLiteral("# ") + tag->name + QLatin1Char(' ') + QString::number(n));
        // The active chip is filled with the topic's colour and has white text; the others have a
        // 12 % tint and a 40 % border of it.
        chip->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:%2;border:1px solid %3;border-radius:11px;"
                                           "padding:2px 9px;font-weight:600;}")
                                .arg(on ? QStringLiteral("white") : c.name(), reflectTagRgba(c, on ? 1.0 : 0.12),
                                     reflectTagRgba(c, on ? 1.0 : 0.4)));
        // A structured binding is captured by an init-capture: clang before 16 cannot capture one.
        connect(chip, &QToolButton::clicked, this, [guard, tagId = id, on] {
            if (!guard) return;
            // A click on the active chip clears the filter, and a click on another chip replaces
            // it, so at most one topic filters at a time.
            guard->setTopicFilter(on ? std::nullopt : std::optional<QString>(tagId));
        });
        flow->addWidget(chip);
    }
    return box;
}

QWidget* GemBookmarkRow::_filterLine(const QString& name) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("gbFilterLine"));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    QLabel* text =
        styledLabel(koOrE("태그", "Tag") + QStringLiteral(": ") + name, 12, true, palette::kLibraryInk, w);
    text->setObjectName(QStringLiteral("gbFilterText"));
    row->addWidget(text);
    auto* close = new QToolButton(w);
    close->setObjectName(QStringLiteral("gbFilterClear"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setIcon(
        QIcon(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("close"), palette::kLibraryMuted, 14)));
    close->setIconSize(QSize(14, 14));
    QPointer<GemBookmarkState> guard(_state);
    connect(close, &QToolButton::clicked, this, [guard] {
        // Does the same as a second click on the active chip.
        if (guard) guard->setTopicFilter(std::nullopt);
    });
    row->addWidget(close);
    row->addStretch(1);
    return w;
}

// Builds the card that gems and bookmarks share; what differs between them comes in through
// `spec`. It also enters the item in _itemRefs for the tag picker.
QWidget* GemBookmarkRow::_gbCard(const CardSpec& spec) {
    const bool gemBlue = spec.accent == kGemBlue;
    auto* card = new GbCardFrame(spec.accent, gemBlue ? kGemPale : kBookmarkPale, nullptr);
    card->setObjectName(QStringLiteral("gbCard"));
    card->setProperty("itemKey", spec.key);
    // Marked while building, so a card that has just been opened gets its marker at the next
    // rebuild.
    if (GemBookmarkState::lastOpenedKey() && *GemBookmarkState::lastOpenedKey() == spec.key)
        card->setProperty(kMarker, true);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 8, 10, 8);
    col->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    QLabel* glyph = glyphLabel(spec.glyph, spec.glyphColour, 15, card);
    glyph->setObjectName(QStringLiteral("gbCardGlyph"));
    top->addWidget(glyph);
    auto* source = new ElidedText(spec.source, 1, 13, true, spec.accent, card);
    source->setObjectName(QStringLiteral("gbCardSource"));
    source->setToolTip(spec.source);
    top->addWidget(source, 1);
    if (spec.warning) {
        QLabel* warn = styledLabel(*spec.warning, 11, true, kMissingRed, card);
        warn->setObjectName(QStringLiteral("gbCardWarning"));
        top->addWidget(warn);
    }
    col->addLayout(top);
    if (!spec.label.isEmpty()) {
        QLabel* label = styledLabel(spec.label, 12, false, palette::kLibraryMuted, card);
        label->setObjectName(QStringLiteral("gbCardLabel"));
        // Keeps a long label from widening the card beyond the row.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        col->addWidget(label);
    }
    auto* text = new ElidedText(spec.text, kTextLines, 13, false, palette::kLibraryInk, card);
    text->setObjectName(QStringLiteral("gbCardText"));
    col->addWidget(text);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    QPointer<GemBookmarkState> guard(_state);
    // A null from either helper means that there is nothing to show, and its place is left out. A
    // click on a chip sets the row's topic filter to that chip's topic.
    if (QWidget* chips = reflectTagChips(spec.key, [guard](const QString& id) {
            if (guard) guard->setTopicFilter(id);
        }, card))
        left->addWidget(chips);
    if (QWidget* linked = linkedItemsRow(_state ? _state->screen() : nullptr, spec.key, spec.accent, card))
        left->addWidget(linked);
    bottom->addLayout(left, 1);
    auto* tag = new QToolButton(card);
    tag->setObjectName(QStringLiteral("gbTagButton"));
    tag->setAutoRaise(true);
    tag->setCursor(Qt::PointingHandCursor);
    tag->setIcon(QIcon(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("label"), spec.accent, 18)));
    tag->setIconSize(QSize(18, 18));
    tag->setToolTip(koOrE("태그", "Tag"));
    const QString key = spec.key;
    const QString pickText = spec.text;
    // _itemRefs is read at the click and not now, when the cards after this one have not yet been
    // entered. That needs the row itself, so it is held weakly.
    QPointer<GemBookmarkRow> self(this);
    connect(tag, &QToolButton::clicked, this, [self, guard, key, pickText] {
        if (self && guard && guard->screen())
            (void)pickReflectTags(guard->screen(), key, pickText, PickTagsOptions{self->_itemRefs, {}});
    });
    bottom->addWidget(tag, 0, Qt::AlignRight | Qt::AlignBottom);
    col->addLayout(bottom);

    // Copied out of `spec`, which is a local of the caller and is gone before any click.
    const auto open = spec.open;
    // The reference pairs a symbol with the source and the text, and wraps the plain open function
    // in a coroutine that finishes at once. This way of opening does not ask selecting(), unlike
    // the tap below.
    _itemRefs.insert(spec.key, TagItemRef{spec.key.startsWith(QLatin1String("gem:")) ? QStringLiteral("💎") : QStringLiteral("🔖"),
                                          spec.source + QStringLiteral(" · ") + spec.text,
                                          [open]() -> QCoro::Task<> {
                                              if (open) open();
                                              co_return;
                                          }});
    connect(card, &GbCardFrame::tapped, this, [guard, open] {
        if (guard && !guard->selecting() && open) open();
    });
    return card;
}

QWidget* GemBookmarkRow::_gemCard(const Json& gem) {
    CardSpec spec;
    spec.key = QStringLiteral("gem:") + gemField(gem, "id");
    const GemSource split = gemSourceSplit(gem);
    // Looked up at each build among the books the state holds, so a gem finds its book in the
    // rebuild that follows load(). Without a state there is no match.
    const std::optional<Book> book = _state ? gemFindBook(_state->books(), split.bookName) : std::nullopt;
    spec.text = chosenText(gem);
    spec.source = underscoresAsSpaces(gemField(gem, "source"));
    spec.accent = kGemBlue;
    // A link in green tells that the book was found; a diamond in grey tells that it was not.
    spec.glyph = book ? QStringLiteral("link") : QStringLiteral("diamond");
    spec.glyphColour = book ? kMatchedGreen : kUnmatchedGrey;
    QPointer<GemBookmarkState> guard(_state);
    QPointer<GemBookmarkRow> self(this);
    // Record, book and number are held by value, so the action still works after the state has
    // replaced its book list.
    spec.open = [self, guard, gem, book, number = split.number, key = spec.key] {
        // Without a book there is just the message; the last opened key keeps its value.
        if (!book) {
            if (self) self->_gbSnack(QStringLiteral("이 글의 책을 서재에서 찾지 못했습니다"),
                                     QStringLiteral("Could not find this passage\u2019s book in the library"));
            return;
        }
        // Focus and key are set before the paragraph is opened, so both are in place for whatever
        // the opening sets off.
        setGemSrcFocus(gem, number);
        GemBookmarkState::lastOpenedKey() = key;
        // The id is given as 0 for a gem, and the number split from its source tells the passage.
        if (guard && guard->openPara()) (void)guard->openPara()(book->code, 0, number);
    };
    return _gbCard(spec);
}

QWidget* GemBookmarkRow::_bookmarkCard(const Json& bookmark) {
    CardSpec spec;
    spec.key = QStringLiteral("bm:") + gemField(bookmark, "id");
    const QString code = gemField(bookmark, "code");
    // Matched by the book's code, not by its title. The codes come from load(), whose signal
    // redraws the card when they change.
    const bool inLibrary = _state && _state->codes().contains(code);
    const QString en = gemField(bookmark, "bookEn");
    const QString title = underscoresAsSpaces(!koreanUi() && !en.isEmpty() ? en : gemField(bookmark, "book"));
    const QString num = gemField(bookmark, "num");
    // A book "Old_Songs" with the number "12" shows as "Old Songs §12"; without a number the title
    // stands alone.
    spec.source = num.isEmpty() ? title : title + QStringLiteral(" \u00A7") + num;
    spec.text = chosenText(bookmark);
    if (!inLibrary) spec.warning = koOrE("서재에 없음", "Not in library");
    spec.label = gemField(bookmark, "label");
    spec.accent = kOrange;
    spec.glyph = inLibrary ? QStringLiteral("bookmark") : QStringLiteral("link_off");
    spec.glyphColour = inLibrary ? kOrange : kMissingRed;
    QPointer<GemBookmarkState> guard(_state);
    QPointer<GemBookmarkRow> self(this);
    spec.open = [self, guard, bookmark, inLibrary, code, num, key = spec.key] {
        if (!inLibrary) {
            if (self) self->_gbSnack(QStringLiteral("이 책이 지금 서재에 없습니다"),
                                     QStringLiteral("This book is not in the library now"));
            return;
        }
        setBookmarkSrcFocus(bookmark);
        GemBookmarkState::lastOpenedKey() = key;
        // Passes the stored id, or 0 when the record has no usable one, together with the number.
        if (guard && guard->openPara()) (void)guard->openPara()(code, pidOf(bookmark), num);
    };
    return _gbCard(spec);
}

void GemBookmarkRow::_gbSnack(const QString& korean, const QString& english) {
    // Shown on the screen when there is one, else on the row itself.
    QWidget* screen = _state && _state->screen() ? _state->screen() : this;
    SnackBarHost::showMessage(screen, koOrE(korean, english));
}

QWidget* gemBookmarkArea(GemBookmarkState* state, int maxHeight, QWidget* parent) {
    auto* area = new CappedArea(maxHeight, parent);
    area->setObjectName(QStringLiteral("gbArea"));
    area->setFrameShape(QFrame::NoFrame);
    // Gives the row the viewport's width, so its texts wrap to it; this is why no horizontal bar
    // is needed.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setMaximumHeight(maxHeight);
    area->setWidget(new GemBookmarkRow(state));
    // Maximum makes the size hint an upper limit: the area is as tall as its row, up to the cap,
    // and does not stretch into free space.
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return area;
}

} // namespace zelvora

#include "gem_bookmark_row.moc"
