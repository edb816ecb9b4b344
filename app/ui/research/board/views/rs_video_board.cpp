/*
 * Sorts the store's research cards into videos, chapters and tracks, and shows them as a list on
 * the left and the selected video with its chapters on the right. rsPrepareVideos does the sorting
 * without touching a widget; refresh() runs it, keeps the result in _prep and builds the content
 * anew, and _left(), _right() and _chapterTile() draw from that result and the page state. A click
 * on a chip or a video doesn't alter the panes itself: it hands a change of the page state to
 * _later(), which runs it in a rebuild once the click has returned. The state's rebuilt signal
 * then leads back to refresh().
 */
#include "ui/research/board/views/rs_video_board.h"

#include "services/research/board/card_pictures.h"
#include "services/research/board/research_periods.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/cards/card_picture_view.h"
#include "ui/research/board/cards/card_picture_viewer.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/cards/rs_marks.h"
#include "ui/research/board/views/rs_photo_board.h"
#include "ui/research/board/page/rs_page_host.h"
#include "util/json_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <string_view>

namespace zelvora {

using Json = nlohmann::ordered_json;

namespace {

constexpr QRgb kRsInsightBrown = 0xFF8A5A00;
constexpr QRgb kRsInsightOchre = 0xFF8D6E00;
// Sets the left pane's fixed width and, through it, the width at which the video titles there are
// cut.
constexpr int kRsLeftPane = 330;

// Drops the colour's own alpha and puts in the given fraction: #1565C0 with 0.1 becomes
// rgba(21,101,192,0.1).
QString rsAlpha(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The named glyph, or the stand-in drawn when the icon set has none of that name.
QPixmap rsVideoGlyph(const QString& name, const QColor& color, int px) {
    static const QHash<QString, QString> standIn = {
        {QStringLiteral("edit_note"), QStringLiteral("description")},
        {QStringLiteral("lightbulb_outline"), QStringLiteral("lightbulb")},
        {QStringLiteral("auto_stories"), QStringLiteral("menu_book")},
        {QStringLiteral("edit_outlined"), QStringLiteral("description")},
        {QStringLiteral("hearing"), QStringLiteral("info")},
        {QStringLiteral("person_outline"), QStringLiteral("people")},
        {QStringLiteral("place_outlined"), QStringLiteral("map")},
        {QStringLiteral("ondemand_video"), QStringLiteral("smart_toy")},
    };
    const QString use = IconPainter::knows(IconFamily::line, name) ? name : standIn.value(name, name);
    return IconPainter::pixmap(IconFamily::line, use, color, px);
}

// Asked where a text holds a number or a length: the Korean text is put together in place, while
// the other languages go through tF() with a {0} placeholder.
bool rsVideoKorean() {
    return L10nService::instance().uiLanguage() == u"ko";
}

QString rsVideoIdText(const ResearchEvent& e) {
    return rsExtraText(e.extra, "videoId");
}

// The kind as stored, read in place: every card of the store passes here at each rebuild. A kind
// stored as anything but text names no kind the board knows.
std::string_view rsCardKind(const ResearchEvent& e) {
    // The returned view points into the card's own JSON, so it must not be kept past a change of
    // the card's extra. An empty view matches neither "video" nor "chapter", so such a card is
    // left out of the board.
    const Json* kind = JsonText::member(e.extra, "cardKind");
    return kind && kind->is_string() ? std::string_view(kind->get_ref<const std::string&>()) : std::string_view();
}

// A start that is missing or can't be read counts as 0, which sorts the chapter ahead of those
// with a later start.
qint64 rsStartOf(const ResearchEvent& e) {
    return rsSeconds(JsonText::member(e.extra, "timeStart")).value_or(0);
}

// A widget that answers a tap on itself or on a child that leaves the mouse to it (a label).
class RsVideoTap : public QWidget {
  public:
    RsVideoTap(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    // QWidget's own handler would ignore the press and let it travel on to the parent. Taking it
    // here matters where one tap widget lies inside another, as a picture does in a chapter's
    // body: only the inner one answers.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Letting go outside the widget cancels the tap, as with a normal button.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        event->accept();
        if (_onTap) _onTap();
    }

  private:
    std::function<void()> _onTap;
};

// An invalid colour and a px of 0 mean "leave it as inherited". The font is replaced only when
// bold or a size is asked for, so a plain label keeps its parent's font.
QLabel* rsVideoLabel(const QString& text, QWidget* parent, const QString& name, const QColor& color = {},
                     bool bold = false, int px = 0) {
    auto* label = new QLabel(text, parent);
    if (!name.isEmpty()) label->setObjectName(name);
    if (color.isValid()) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, color);
        label->setPalette(pal);
    }
    if (bold || px) {
        QFont f = label->font();
        f.setBold(bold);
        if (px) f.setPixelSize(px);
        label->setFont(f);
    }
    return label;
}

QLabel* rsBadge(const QString& text, const QColor& back, QWidget* parent, const QString& name) {
    auto* badge = new QLabel(text, parent);
    badge->setObjectName(name);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("QLabel{color:white;background:%1;border-radius:4px;padding:1px 6px;font-weight:bold}")
                             .arg(back.name()));
    return badge;
}

// The scroll area takes ownership of the content, which is why _left() and _right() may build
// their panes without a parent. Since the content is resized with the viewport and there is no
// horizontal bar, word-wrapped labels break at the pane's width.
QScrollArea* rsScroller(QWidget* content, QWidget* parent, const QString& name) {
    auto* area = new QScrollArea(parent);
    area->setObjectName(name);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    return area;
}

} // namespace

// Tells "no time" apart from 0: a null pointer, a JSON null and text that isn't wholly a decimal
// integer give nullopt. The text " 75 " gives 75, while "1:15" gives nothing.
std::optional<qint64> rsSeconds(const Json* value) {
    if (!value || value->is_null()) return std::nullopt;
    if (value->is_number()) return JsonText::saturatedInt(*value);
    bool ok = false;
    const qint64 n = JsonText::of(*value).trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Hours appear only from 3600 seconds on and aren't padded, while minutes and seconds take two
// digits: 75 gives "01:15". For 3725, h is 1, the remainder 125 gives 2 minutes, and r is 5, so
// the text is "1:02:05". A value without a time gives an empty string, which _chapterTile() uses
// to leave out the end label.
QString _mmss(const Json* value) {
    const std::optional<qint64> seconds = rsSeconds(value);
    if (!seconds) return {};
    const qint64 s = *seconds;
    // The % operator keeps the sign of a; adding n and taking the remainder again brings the
    // result into 0 to n - 1. So -5 over 60 gives 55, and neither field is printed with a minus
    // sign.
    const auto floorMod = [](qint64 a, qint64 n) { return ((a % n) + n) % n; };
    const qint64 h = s / 3600;
    const qint64 m = floorMod(s, 3600) / 60;
    const qint64 r = floorMod(s, 60);
    const QString mm = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
    const QString ss = QStringLiteral("%1").arg(r, 2, 10, QLatin1Char('0'));
    if (h < 1) return mm + u':' + ss;
    return QString::number(h) + u':' + mm + u':' + ss;
}

QString _mmss(const Json& value) {
    return _mmss(&value);
}

int rsAsrUncertain(const ResearchEvent& card) {
    const Json* list = JsonText::member(card.extra, "asrUncertain");
    // The size is capped at INT_MAX before the cast, so a huge list can't turn into a negative
    // count. A missing list or a value of another type counts as 0.
    return list && list->is_array() ? int(std::min<size_t>(list->size(), size_t(INT_MAX))) : 0;
}

const RsEventList& RsVideoPrep::chaptersOf(const ResearchEvent& video) const {
    // The method returns a reference, so a video without chapters needs an empty list that
    // outlives the call. constFind() is used because a lookup must not add an entry. A reference
    // into the hash holds only until _prep is replaced by the next refresh.
    static const RsEventList none;
    const auto it = chapters.constFind(rsVideoIdText(video));
    return it == chapters.constEnd() ? none : *it;
}

// Chapters are joined to their video by the text of videoId, not by the card's id. `hidden` is
// both read and corrected here, so the caller's set may be smaller or empty afterwards. When there
// is at least one video, the result has at least one shown group and a selected video; the code
// that draws the panes relies on that.
RsVideoPrep rsPrepareVideos(const RsEventList& events, const RsStoryList& stories, QSet<QString>& hidden,
                            const std::optional<QString>& selectedId) {
    RsVideoPrep p;
    for (const std::shared_ptr<ResearchEvent>& e : events) {
        if (!e) continue;
        const std::string_view kind = rsCardKind(*e);
        if (kind == "video")
            p.videos.append(e);
        else if (kind == "chapter")
            p.chapters[rsVideoIdText(*e)].append(e);
    }
    // Leaves before the steps below, which need at least one group. `hidden` stays untouched, so
    // the user's choice of tracks outlasts a time without videos, and `selected` stays null:
    // callers must look at `videos` before they use it.
    if (p.videos.isEmpty()) return p;
    for (RsEventList& list : p.chapters) {
        // Each start is read from the JSON once and kept beside its card, rather than parsed again
        // in each comparison. The sort is stable, so chapters with equal starts stay in store
        // order: starts of 90, none and 45 come out as none, 45, 90.
        QList<std::pair<qint64, std::shared_ptr<ResearchEvent>>> keyed;
        keyed.reserve(list.size());
        for (const auto& c : list) keyed.append({rsStartOf(*c), c});
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (qsizetype i = 0; i < keyed.size(); ++i) list[i] = keyed[i].second;
    }
    // Maps a track to its index, which is the same in p.groups and keyedGroups. Groups therefore
    // stand in the order in which their first video turns up in the store.
    QHash<QString, qsizetype> slot;
    QList<QList<std::pair<qint64, std::shared_ptr<ResearchEvent>>>> keyedGroups;
    for (const auto& v : p.videos) {
        auto it = slot.constFind(v->track);
        if (it == slot.constEnd()) {
            // The size before the append is the index the new group is about to get. Both lists
            // must grow together here, or the index would point at another track's videos in one
            // of them.
            it = slot.insert(v->track, p.groups.size());
            p.groups.append(RsVideoTrack{v->track, {}});
            keyedGroups.emplace_back();
        }
        keyedGroups[*it].append({rsNum(rsVideoIdText(*v), 0), v});
    }
    for (qsizetype g = 0; g < p.groups.size(); ++g) {
        auto& keyed = keyedGroups[g];
        // Within a track the videos go by the number rsNum() gives for their videoId; equal
        // numbers keep the store's order.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        p.groups[g].videos.reserve(keyed.size());
        for (const auto& [n, v] : keyed) p.groups[g].videos.append(v);
    }
    QSet<QString> tracks;
    for (const RsVideoTrack& g : p.groups) tracks.insert(g.track);
    // Tracks that no longer have a video are dropped first. Only then is `hidden` a subset of
    // `tracks`, so that equal sizes in the next step mean that each track is hidden.
    hidden.intersect(tracks);
    // Hiding the last shown track shows them all again. With tracks A and B and a hidden set of A,
    // B and an outdated C, the step above leaves A and B, 2 equals 2, and the set is cleared.
    // Without this, shownGroups could be empty and the first() calls below would have nothing to
    // return.
    if (hidden.size() == tracks.size()) hidden.clear();
    for (const RsVideoTrack& g : p.groups)
        if (!hidden.contains(g.track)) p.shownGroups.append(g);
    // The wanted video counts only while it exists and its track is shown. The id itself isn't
    // changed here, so a video that was hidden with its track is selected again once the track
    // comes back, unless another was picked meanwhile.
    if (selectedId) {
        for (const auto& v : p.videos)
            if (v->id == *selectedId && !hidden.contains(v->track)) {
                p.selected = v;
                break;
            }
    }
    // Both first() calls have an element: at least one group is shown, and a group is made only
    // when there is a video to put in it.
    if (!p.selected) p.selected = p.shownGroups.first().videos.first();
    p.selectedChapters = p.chaptersOf(*p.selected);
    if (!p.selectedChapters.isEmpty()) {
        // The length is the latest end among the chapters, not the end of the last one, because
        // chapters are sorted by start and may overlap. Ends of 300, 900 and none give 900. The
        // `first` flag lets the first end count even when it is below 0; a video without chapters
        // has no length at all.
        qint64 longest = 0;
        bool first = true;
        for (const auto& c : p.selectedChapters) {
            const qint64 end = rsSeconds(JsonText::member(c->extra, "timeEnd")).value_or(0);
            if (first || end > longest) longest = end;
            first = false;
        }
        p.length = longest;
    }
    // A summary is found by its id alone: a video with the id v7 belongs to the story v7_story.
    // The first match is taken.
    const QString storyId = p.selected->id + QStringLiteral("_story");
    for (const auto& s : stories)
        if (s && s->id == storyId) {
            p.summary = s;
            break;
        }
    return p;
}

// Used for the selected video as well as for each chapter. The insight text, when there is one,
// and the button below it run the same `open`; a card with a blank insight gets only the button,
// with the wording for adding one.
QWidget* _insEdit(TavirResearchPageState* state, const std::shared_ptr<ResearchEvent>& card, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("rsInsEdit"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(4);
    // The state may be destroyed between the click and the delayed call; the guard then reads as
    // null instead of dangling. The card is held by a shared pointer, so it lives until the editor
    // call has been made.
    QPointer<TavirResearchPageState> guard(state);
    const auto open = [guard, card] {
        // The editor may rebuild the page under this click: open it after the click returns.
        QTimer::singleShot(0, [guard, card] { rsBoardOpenEditor(guard, card); });
    };
    const bool has = !card->insight().trimmed().isEmpty();
    if (has) {
        auto* tap = new RsVideoTap(open, box);
        tap->setObjectName(QStringLiteral("rsInsBoxTap"));
        auto* inner = new QVBoxLayout(tap);
        inner->setContentsMargins(0, 0, 0, 0);
        QWidget* insight = rsInsightBox(card->insightShown(), std::nullopt, tap);
        // Lets the mouse through to `tap` underneath, whatever widgets the insight box is made of.
        insight->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(insight);
        column->addWidget(tap);
    }
    auto* button = new QToolButton(box);
    button->setObjectName(QStringLiteral("rsInsEditButton"));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(QIcon(rsVideoGlyph(has ? QStringLiteral("edit_note") : QStringLiteral("lightbulb_outline"),
                                       QColor::fromRgba(kRsInsightBrown), 16)));
    button->setText(has ? rsKE(QStringLiteral("통찰 고치기"), QStringLiteral("Edit insight"))
                        : rsKE(QStringLiteral("통찰 넣기"), QStringLiteral("Add insight")));
    button->setStyleSheet(QStringLiteral("QToolButton{color:%1}").arg(QColor::fromRgba(kRsInsightOchre).name()));
    QObject::connect(button, &QToolButton::clicked, box, open);
    column->addWidget(button, 0, Qt::AlignLeft);
    return box;
}

// --- board ----------------------------------------------------------------------------------

RsVideoBoard::RsVideoBoard(RsPageHost* page, TavirResearchPageState* state, QWidget* parent)
    : QWidget(parent), _page(page), _state(state) {
    setObjectName(QStringLiteral("rsVideoBoard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Without a state there is no rebuild to follow, and refresh() returns before it builds
    // content, so the board stays blank.
    if (state) connect(state, &TavirResearchPageState::rebuilt, this, &RsVideoBoard::refresh);
    connect(&L10nService::instance(), &L10nService::changed, this, &RsVideoBoard::refresh);
    refresh();
}

void RsVideoBoard::_later(std::function<void(TavirResearchPageState&)> change) {
    // Two lifetimes are watched: the guard covers the state, and `this` as the timer's context
    // drops the call if the board is destroyed first.
    QPointer<TavirResearchPageState> guard(_state);
    // The delay lets the clicked chip or entry finish its own event before refresh() hides it and
    // builds a new one in its place.
    QTimer::singleShot(0, this, [guard, change = std::move(change)] {
        if (guard) guard->rebuild([g = guard.data(), change] { change(*g); });
    });
}

void RsVideoBoard::refresh() {
    if (!_state) return;
    const ResearchStore& store = researchStore();
    // _videoHidden is passed by reference, so the pruning in rsPrepareVideos changes the page
    // state directly, without another rebuild. A store whose lists aren't there yet is treated as
    // empty.
    _prep = rsPrepareVideos(store.events ? *store.events : RsEventList{}, store.stories ? *store.stories : RsStoryList{},
                            _state->_videoHidden, _state->_videoSel);
    // refresh() may run while a widget of the old content is still on the call stack, so that
    // content is deleted later. It is taken out of the layout and hidden at once, or the old and
    // the new would be visible together until then.
    if (_content) {
        layout()->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
    }
    // Must come before _right(), which dereferences _prep.selected without a check. The empty
    // notice becomes _content too, so the next refresh removes it like the normal panes.
    if (_prep.videos.isEmpty()) {
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("rsVideoEmpty"));
        auto* column = new QVBoxLayout(empty);
        column->addStretch(1);
        const QColor hint = rsHintTone(this);
        auto* icon = new QLabel(empty);
        icon->setPixmap(rsVideoGlyph(QStringLiteral("ondemand_video"), hint, 48));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto* text = rsVideoLabel(rsKE(QStringLiteral("붙어 있는 리서치 DB 에 강의 영상 카드가 없습니다.\n(벨마르 DB 처럼 영상·장 카드가 든 "
                                                      "DB 를 붙이면 여기 보입니다)"),
                                       QStringLiteral("No lecture-video cards in the attached research DBs.")),
                                  empty, QStringLiteral("rsVideoEmptyText"), hint);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        column->addStretch(1);
        _content = empty;
        layout()->addWidget(empty);
        return;
    }
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    // The pane comes back without a parent and passes to the scroll area, which is a child of
    // `row`; replacing _content therefore deletes both panes.
    QWidget* left = rsScroller(_left(), row, QStringLiteral("rsVideoLeft"));
    left->setFixedWidth(kRsLeftPane);
    h->addWidget(left);
    auto* line = new QFrame(row);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color:#D5DCE4"));
    h->addWidget(line);
    h->addWidget(rsScroller(_right(), row, QStringLiteral("rsVideoRight")), 1);
    _content = row;
    layout()->addWidget(row);
}

QWidget* RsVideoBoard::_left() {
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    const QColor hint = rsHintTone(this);
    auto* chips = new QWidget(pane);
    auto* flow = new FlowLayout(chips, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    // refresh() has already pruned this set, so an empty set means that each track is shown, and
    // the "All" button can take its checked look from it.
    const QSet<QString>& hidden = _state->_videoHidden;
    auto* all = new QPushButton(rsKE(QStringLiteral("전체"), QStringLiteral("All")) + QStringLiteral("  ") +
                                    QString::number(_prep.videos.size()),
                                chips);
    all->setObjectName(QStringLiteral("rsVideoAll"));
    all->setCheckable(true);
    all->setChecked(hidden.isEmpty());
    // Qt flips a checkable button on each click, even when it was already checked. The look is put
    // right by the refresh that follows, which reads it from _videoHidden again.
    connect(all, &QPushButton::clicked, this, [this] { _later([](TavirResearchPageState& s) { s._videoHidden.clear(); }); });
    flow->addWidget(all);
    for (const RsVideoTrack& g : _prep.groups) {
        const bool on = !hidden.contains(g.track);
        const QColor c = RsPageHost::_trackColor(g.track);
        auto* chip = new QPushButton(g.track + QStringLiteral("  ") + QString::number(g.videos.size()), chips);
        chip->setObjectName(QStringLiteral("rsVideoTrackChip"));
        chip->setProperty("track", g.track);
        chip->setCheckable(true);
        // The check is set before `toggled` is connected. Otherwise each chip that starts switched
        // on would queue a change while being built, and that rebuild would build chips that queue
        // the next one.
        chip->setChecked(on);
        chip->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;border-radius:12px;"
                                           "padding:3px 9px}")
                                .arg(on ? c.name() : hint.name(), on ? rsAlpha(c, 0.13) : QStringLiteral("transparent"),
                                     on ? c.name() : hint.name()));
        const QString track = g.track;
        // Checked means shown, so checking removes the track from the hidden set. With A shown and
        // B hidden, unchecking A puts both into the set, and the next rsPrepareVideos clears it:
        // both chips come back checked.
        connect(chip, &QPushButton::toggled, this, [this, track](bool checked) {
            _later([track, checked](TavirResearchPageState& s) {
                if (checked)
                    s._videoHidden.remove(track);
                else
                    s._videoHidden.insert(track);
            });
        });
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    auto* line = new QFrame(pane);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color:#D5DCE4"));
    column->addWidget(line);
    for (const RsVideoTrack& g : _prep.shownGroups) {
        const QColor c = RsPageHost::_trackColor(g.track);
        auto* head = new QWidget(pane);
        head->setObjectName(QStringLiteral("rsVideoGroup"));
        head->setProperty("track", g.track);
        auto* hr = new QHBoxLayout(head);
        hr->setContentsMargins(0, 6, 0, 2);
        auto* bar = new QFrame(head);
        bar->setFixedSize(4, 16);
        bar->setStyleSheet(QStringLiteral("background:%1;border-radius:2px").arg(c.name()));
        hr->addWidget(bar);
        hr->addWidget(rsVideoLabel(g.track, head, {}, c, true));
        hr->addWidget(rsVideoLabel(QString::number(g.videos.size()), head, {}, hint));
        hr->addStretch(1);
        column->addWidget(head);
        for (const auto& v : g.videos) {
            // Comparing the pointers is enough, since `selected` was taken from the same cards as
            // the groups.
            const bool sel = v == _prep.selected;
            const RsEventList& chapters = _prep.chaptersOf(*v);
            // Counts the video's own insight and one for each chapter that has one: a video with
            // an insight and two such chapters among five shows 3.
            int insights = v->insight().trimmed().isEmpty() ? 0 : 1;
            for (const auto& ch : chapters)
                if (!ch->insight().trimmed().isEmpty()) ++insights;
            const QString id = v->id;
            // The tap keeps a copy of the id, as the entry's lists are replaced at the next
            // refresh. It only records the wish in the page state; rsPrepareVideos finds the card
            // for it.
            auto* entry = new RsVideoTap([this, id] { _later([id](TavirResearchPageState& s) { s._videoSel = id; }); }, pane);
            entry->setObjectName(QStringLiteral("rsVideoEntry"));
            entry->setProperty("cardId", v->id);
            entry->setProperty("selected", sel);
            // A plain QWidget subclass doesn't paint a style sheet background without this
            // attribute. The #rsVideoEntry selector keeps the border off the labels inside.
            entry->setAttribute(Qt::WA_StyledBackground);
            entry->setStyleSheet(sel ? QStringLiteral("#rsVideoEntry{background:%1;border:1px solid %2;border-radius:8px}")
                                           .arg(rsAlpha(c, 0.12), rsAlpha(c, 0.6))
                                     : QStringLiteral("#rsVideoEntry{border-radius:8px}"));
            auto* er = new QHBoxLayout(entry);
            er->setContentsMargins(6, 6, 6, 6);
            auto* square = rsBadge(rsVideoIdText(*v), c, entry, QStringLiteral("rsVideoNumber"));
            square->setFixedSize(34, 34);
            er->addWidget(square, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            QFont tf = font();
            tf.setWeight(sel ? QFont::Bold : QFont::Medium);
            // The title is cut for 330 - 90 = 240 px, which leaves room for the 34 px number badge
            // and the margins. The label must then get the same font `tf`, bold for the selected
            // video, or the cut text wouldn't match the width it takes.
            auto* title = rsVideoLabel(RsImageViewer::elided(v->titleShown(), tf, kRsLeftPane - 90, 2), entry,
                                       QStringLiteral("rsVideoEntryTitle"));
            title->setFont(tf);
            texts->addWidget(title);
            auto* sub = new QHBoxLayout;
            const QColor brown = QColor::fromRgba(kRsInsightBrown);
            sub->addWidget(rsVideoLabel(rsVideoKorean() ? QStringLiteral("장 ") + QString::number(chapters.size())
                                                       : L10nService::instance().tF(QStringLiteral("{0} parts"), {chapters.size()}),
                                        entry, QStringLiteral("rsVideoEntryParts"), brown));
            if (insights > 0) {
                auto* bulb = new QLabel(entry);
                bulb->setPixmap(rsVideoGlyph(QStringLiteral("lightbulb"), brown, 14));
                sub->addWidget(bulb);
                sub->addWidget(rsVideoLabel(QString::number(insights), entry, QStringLiteral("rsVideoEntryInsights"), brown));
            }
            sub->addStretch(1);
            texts->addLayout(sub);
            er->addLayout(texts, 1);
            column->addWidget(entry);
        }
    }
    column->addStretch(1);
    return pane;
}

QWidget* RsVideoBoard::_right() {
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    // A reference into _prep, good only while this method runs. The handlers below capture `v` by
    // value, which copies the shared pointer, so they keep this card even after _prep has been
    // replaced.
    const std::shared_ptr<ResearchEvent>& v = _prep.selected;
    const QColor c = RsPageHost::_trackColor(v->track);
    const QColor hint = rsHintTone(this);
    auto* top = new QHBoxLayout;
    top->addWidget(rsBadge(v->track + u' ' + rsVideoIdText(*v), c, pane, QStringLiteral("rsVideoBadge")), 0);
    auto* title = rsVideoLabel(v->titleShown(), pane, QStringLiteral("rsVideoTitle"), {}, true, 20);
    title->setWordWrap(true);
    top->addWidget(title, 1);
    QPointer<TavirResearchPageState> guard(_state);
    if (_prep.summary) {
        auto* read = new QToolButton(pane);
        read->setObjectName(QStringLiteral("rsVideoSummary"));
        read->setAutoRaise(true);
        read->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        read->setIcon(QIcon(rsVideoGlyph(QStringLiteral("auto_stories"), QColor(0x1565C0), 18)));
        read->setText(rsKE(QStringLiteral("전체 요약 읽기"), QStringLiteral("Read full summary")));
        const std::shared_ptr<ResearchStory> story = _prep.summary;
        RsPageRef page(_page);
        // The delayed step gives up if the state is gone or its page is no longer mounted. The
        // view is switched in a rebuild first and the story opened after it. `page` is tested only
        // after that rebuild, because the page object could have gone away during it.
        connect(read, &QToolButton::clicked, this, [guard, page, story] {
            QTimer::singleShot(0, [guard, page, story] {
                if (!guard || !guard->mounted()) return;
                guard->rebuild([] { rsPage().view = 1; });
                if (page) page->_openDetail(story);
            });
        });
        top->addWidget(read);
    }
    auto* edit = new QToolButton(pane);
    edit->setObjectName(QStringLiteral("rsVideoEdit"));
    edit->setAutoRaise(true);
    edit->setIcon(QIcon(rsVideoGlyph(QStringLiteral("edit_outlined"), hint, 18)));
    edit->setToolTip(rsKE(QStringLiteral("영상 카드 고치기"), QStringLiteral("Edit video card")));
    connect(edit, &QToolButton::clicked, this, [guard, v] {
        QTimer::singleShot(0, [guard, v] { rsBoardOpenEditor(guard, v); });
    });
    top->addWidget(edit);
    column->addLayout(top);

    L10nService& l10n = L10nService::instance();
    const bool ko = rsVideoKorean();
    QStringList info;
    // A length of 0 comes from chapters without a readable end, so it is left out rather than
    // shown as "00:00".
    if (_prep.length && *_prep.length > 0) {
        // Wraps the number in JSON to use the same formatting as the chapter times: 900 becomes
        // "15:00".
        const QString len = _mmss(Json(*_prep.length));
        info << (ko ? QStringLiteral("길이 ") + len : l10n.tF(QStringLiteral("Length {0}"), {len}));
    }
    const qsizetype n = _prep.selectedChapters.size();
    info << (ko ? QStringLiteral("장 %1개").arg(n) : l10n.tF(QStringLiteral("{0} parts"), {n}));
    // Only the first source goes into the line, so it may read "Length 15:00 · 3 parts · "
    // followed by that source.
    if (!v->sources.isEmpty()) info << v->sources.first();
    auto* infoLine = rsVideoLabel(info.join(QStringLiteral(" · ")), pane, QStringLiteral("rsVideoInfo"), hint);
    infoLine->setWordWrap(true);
    column->addWidget(infoLine);
    if (!v->noteShown().trimmed().isEmpty()) {
        auto* note = rsVideoLabel(v->noteShown(), pane, QStringLiteral("rsVideoNote"));
        note->setWordWrap(true);
        // A selectable label keeps mouse presses for itself. That is fine here, where nothing
        // underneath waits for a tap; the chapter notes are left unselectable so that a tap on
        // them reaches the chapter's body.
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(note);
    }
    column->addWidget(_insEdit(_state, v, pane));
    // Tiles are numbered from 1 in the order of the chapters' starts, whatever numbers the cards
    // themselves carry.
    for (qsizetype i = 0; i < n; ++i) column->addWidget(_chapterTile(int(i + 1), _prep.selectedChapters.at(i), c, pane));
    column->addStretch(1);
    return pane;
}

// The tile's frame, strip and number take `vc`, the colour of the video's track, while the
// background is worked out from the chapter's own track.
QWidget* RsVideoBoard::_chapterTile(int i, const std::shared_ptr<ResearchEvent>& ch, const QColor& vc, QWidget* parent) {
    const QColor hint = rsHintTone(this);
    const QPalette& pal = palette();
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as a dark theme.
    const bool dark = pal.color(QPalette::Window).lightness() < 128;
    const QColor bg = QColor::fromRgba(rsCardBg(dark, pal.color(QPalette::Base).rgba(), ch->track));
    auto* tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("rsChapterTile"));
    tile->setProperty("index", i);
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("#rsChapterTile{background:%1;border:1px solid %2;border-radius:10px}")
                            .arg(bg.name(), rsAlpha(vc, 0.35)));
    auto* row = new QHBoxLayout(tile);
    // The 1 px margin keeps the strip off the tile's border. The strip's corner radius of 9
    // follows from it: the tile's 10 less that 1 px.
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);

    auto* strip = new QWidget(tile);
    strip->setObjectName(QStringLiteral("rsChapterStrip"));
    strip->setFixedWidth(86);
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral("#rsChapterStrip{background:%1;border-top-left-radius:9px;"
                                        "border-bottom-left-radius:9px}")
                             .arg(rsAlpha(vc, 0.1)));
    auto* sc = new QVBoxLayout(strip);
    sc->setContentsMargins(6, 8, 6, 8);
    sc->setSpacing(4);
    auto* circle = new QLabel(QString::number(i), strip);
    circle->setObjectName(QStringLiteral("rsChapterNumber"));
    circle->setFixedSize(26, 26);
    circle->setAlignment(Qt::AlignCenter);
    circle->setStyleSheet(QStringLiteral("QLabel{color:white;background:%1;border-radius:13px;font-weight:bold}").arg(vc.name()));
    sc->addWidget(circle, 0, Qt::AlignHCenter);
    sc->addWidget(rsVideoLabel(_mmss(JsonText::member(ch->extra, "timeStart")), strip, QStringLiteral("rsChapterStart"), vc, true),
                  0, Qt::AlignHCenter);
    // Tested before the label is made, or a chapter without an end would show a lone dash. A start
    // of 75 and an end of 200 read "01:15" and "– 03:20".
    const QString end = _mmss(JsonText::member(ch->extra, "timeEnd"));
    if (!end.isEmpty())
        sc->addWidget(rsVideoLabel(QStringLiteral("– ") + end, strip, QStringLiteral("rsChapterEnd"), hint), 0, Qt::AlignHCenter);
    if (!ch->year.trimmed().isEmpty()) {
        auto* date = rsBadge(rsLabel(ch->year, ch->mon, ch->day), vc, strip, QStringLiteral("rsChapterDate"));
        sc->addWidget(date, 0, Qt::AlignHCenter);
    }
    sc->addStretch(1);
    row->addWidget(strip);

    QPointer<TavirResearchPageState> guard(_state);
    // The body opens the editor for a tap on its free space and on its plain labels; the strip to
    // its left doesn't react.
    auto* body = new RsVideoTap([guard, ch] { QTimer::singleShot(0, [guard, ch] { rsBoardOpenEditor(guard, ch); }); }, tile);
    body->setObjectName(QStringLiteral("rsChapterBody"));
    auto* bc = new QVBoxLayout(body);
    bc->setContentsMargins(12, 10, 12, 10);
    bc->setSpacing(6);
    auto* head = new QHBoxLayout;
    auto* title = rsVideoLabel(ch->titleShown(), body, QStringLiteral("rsChapterTitle"), {}, true);
    title->setWordWrap(true);
    head->addWidget(title, 1);
    if (!ch->insight().trimmed().isEmpty()) head->addWidget(rsInsightMark(body));
    // The mark appears only from one entry on and carries the count in its tooltip.
    if (const int asr = rsAsrUncertain(*ch); asr > 0) {
        auto* ear = new QLabel(body);
        ear->setObjectName(QStringLiteral("rsChapterAsr"));
        ear->setPixmap(rsVideoGlyph(QStringLiteral("hearing"), hint, 16));
        ear->setToolTip(rsVideoKorean() ? QStringLiteral("자동 받아쓰기 의심어 %1개 (카드를 열면 보임)").arg(asr)
                                       : L10nService::instance().tF(QStringLiteral("{0} uncertain transcription items"), {asr}));
        head->addWidget(ear);
    }
    bc->addLayout(head);
    if (!ch->noteShown().trimmed().isEmpty()) {
        auto* note = rsVideoLabel(ch->noteShown(), body, QStringLiteral("rsChapterNote"));
        note->setWordWrap(true);
        bc->addWidget(note);
    }
    // The insight text and its button take their own clicks, so the body around them doesn't open
    // the editor a second time.
    bc->addWidget(_insEdit(_state, ch, body));
    if (!ch->images.isEmpty()) {
        auto* pics = new QWidget;
        auto* pr = new QHBoxLayout(pics);
        pr->setContentsMargins(0, 0, 0, 0);
        pr->setSpacing(8);
        for (const QString& ref : ch->images) {
            // A tap on a picture shows it, not the chapter's editor.
            QPointer<QWidget> at(pics);
            // Unlike the editor taps, this one runs at once, inside the mouse release. The picture
            // row is watched through `at`, and nothing is shown if it is gone.
            auto* tap = new RsVideoTap([at, ref] {
                if (at) (void)rsShowFullImage(at, ref);
            }, pics);
            tap->setObjectName(QStringLiteral("rsChapterImage"));
            tap->setProperty("reference", ref);
            // The box is 16:9, as 120 * 16 / 9 is about 213. The same two numbers are passed to
            // rsFitImage and setGeometry below, and the strip's height builds on the 120, so they
            // must change together.
            tap->setFixedSize(213, 120);
            rsRoundCorners(tap, 8);
            auto* fit = rsFitImage(rsResolveImagePath(ref), 120, 213, {}, tap);
            // The picture covers the whole tap widget and would otherwise be the one under the
            // mouse.
            fit->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The tap has no layout, so the picture must be placed by hand.
            fit->setGeometry(0, 0, 213, 120);
            pr->addWidget(tap);
        }
        pr->addStretch(1);
        auto* strip2 = new QScrollArea(body);
        strip2->setObjectName(QStringLiteral("rsChapterImages"));
        strip2->setFrameShape(QFrame::NoFrame);
        // The 14 px beyond the picture height leave room for the horizontal scroll bar; with the
        // vertical bar off, a lower strip would cut the pictures.
        strip2->setFixedHeight(120 + 14);
        strip2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip2->setWidget(pics);
        // The row is stretched to the viewport but not squeezed below its fixed-size pictures, so
        // four of them need 4 * 213 + 3 * 8 = 876 px and scroll in a narrower tile. With fewer,
        // the stretch at the row's end keeps them at the left.
        strip2->setWidgetResizable(true);
        bc->addWidget(strip2);
    }
    if (!ch->people.isEmpty() || !ch->places.isEmpty()) {
        auto* wrap = new QWidget(body);
        auto* flow = new FlowLayout(wrap, 6, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        // Captures by reference, which holds because the lambda is called only within this block.
        const auto chip = [&](const QString& icon, const QString& text, const QString& name) {
            auto* b = new QToolButton(wrap);
            b->setObjectName(name);
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            b->setIcon(QIcon(rsVideoGlyph(icon, hint, 14)));
            b->setText(text);
            // The button is used only for its look, an icon beside text. Letting the mouse through
            // makes a tap on a person or place open the chapter's editor like the rest of the
            // body.
            b->setAttribute(Qt::WA_TransparentForMouseEvents);
            b->setStyleSheet(QStringLiteral("QToolButton{border:1px solid #D5DCE4;border-radius:10px;padding:1px 6px}"));
            flow->addWidget(b);
        };
        for (const QString& p : ch->people) chip(QStringLiteral("person_outline"), p, QStringLiteral("rsChapterPerson"));
        for (const QString& p : ch->places) chip(QStringLiteral("place_outlined"), p, QStringLiteral("rsChapterPlace"));
        bc->addWidget(wrap);
    }
    row->addWidget(body, 1);
    return tile;
}

// The board belongs to `parent`. It fills itself in its constructor and then follows the state's
// rebuilds and the language, so the caller need not refresh it.
QWidget* _videoBoard(RsPageHost* page, TavirResearchPageState* state, QWidget* parent) {
    return new RsVideoBoard(page, state, parent);
}

} // namespace zelvora
