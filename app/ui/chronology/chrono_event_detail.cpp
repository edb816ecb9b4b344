/*
 * Shows one chronology event in a scrolling column whose parts are made once and then refilled.
 * _build lays out the column and calls _fill; setEvent swaps the event and calls _fill again,
 * which sets texts, hides what the event lacks and remakes photos, map and source lines where
 * needed. Chips outlive the event they were made for, so their handlers read the chip's properties
 * when clicked instead of capturing a name or link. The host supplies colours, track names, the
 * map block and the moves to other views. _keptOffset carries a wanted scroll position across
 * layout passes, with -1 for none.
 */
#include "ui/chronology/chrono_event_detail.h"

#include "services/journeys/journey_source.h"
#include "services/journeys/journeys.h"
#include "services/library/bilingual_text.h"
#include "services/reading/src_link_snap.h"
#include "services/records/chrono_era.h"
#include "services/research/tavir_i18n.h"
#include "services/shell/shell_opener.h"
#include "ui/browser/inapp_browser_open.h"
#include "ui/chronology/chrono_label.h"
#include "ui/chronology/chrono_map_points.h"
#include "ui/chronology/chrono_panel_host.h"
#include "ui/chronology/chrono_photos.h"
#include "ui/chronology/chrono_scroll.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/flow_layout.h"
#include "ui/records/research_chip.h"
#include "util/json_text.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// Teal marks the sources heading and source lines that open something; grey marks plain lines and
// references that do not resolve to a library paragraph.
const QColor kTeal(0x1E6E78);
const QColor kGreyText(0x6B7780);

// A plain-text label that acts on a click, for source lines that wrap.
class DetailTapLabel : public QLabel {
  public:
    // An empty `tap` is allowed: the label then keeps the normal cursor and a click does nothing
    // beyond text selection.
    DetailTapLabel(const QString& text, std::function<void()> tap, QWidget* parent)
        : QLabel(parent), _tap(std::move(tap)) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (_tap) setCursor(Qt::PointingHandCursor);
    }
    void tap() {
        if (_tap) _tap();
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The base class goes first so that the selection is settled before it is tested. A drag
        // that selected text ends in a release too, and must not open the source.
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && !hasSelectedText()) tap();
    }

  private:
    std::function<void()> _tap;
};

QLabel* detailLabel(const QString& text, const QString& name, int px, const QColor& colour, int weight, QWidget* parent) {
    QLabel* l = chronoLabel(text, name, px, colour, weight, parent);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// Sets size, underline and colour through font and palette, so it can be called again on the same
// label whenever the event's colours change. The default of 12 pixels is the size of a plain
// source line.
void tintLabel(QLabel* l, const QColor& colour, bool underline, int px = 12) {
    QFont f = l->font();
    f.setPixelSize(px);
    f.setUnderline(underline);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
}

// A label filled again shows `text` as a label made with it would: an empty one is cleared, as one
// made empty never had text, and so measures the same.
void refill(QLabel* l, const QString& text) {
    if (text.isEmpty()) l->clear();
    else l->setText(text);
}

QPushButton* detailChip(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #D7CCB8; border-radius: 12px; padding: 3px 10px;"
                                    " background: #FFFFFF; color: #3E3A33; font-size: 12px; }"));
    return b;
}

} // namespace

// `ev` must not be null, because _build fills the parts from it at once. The host is kept as a
// bare pointer that the click handlers also hold, so it has to outlive this widget.
ChronoEventDetail::ChronoEventDetail(ChronoPanelHost* host, EvPtr ev, QWidget* parent)
    : QScrollArea(parent), _host(host), _ev(std::move(ev)) {
    setObjectName(QStringLiteral("chronoDetail"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    _build();
    // The content gets its height in steps, so the kept offset is tried at each range change and
    // dropped once the range reaches it. With 500 kept, a maximum of 200 puts the bar at 200 and
    // keeps waiting; a later maximum of 800 puts it at 500 and clears the offset.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (_keptOffset < 0) return;
        verticalScrollBar()->setValue(std::min(_keptOffset, max));
        if (max >= _keptOffset) _keptOffset = -1;
    });
}

void ChronoEventDetail::keepOffset(int offset) {
    _keptOffset = offset;
    // Goes as far as the present range allows. If that is short of the offset, the rangeChanged
    // handler finishes the move; if not, nothing is left pending and later growth does not move
    // the view.
    verticalScrollBar()->setValue(std::min(offset, verticalScrollBar()->maximum()));
    if (verticalScrollBar()->maximum() >= offset) _keptOffset = -1;
}

void ChronoEventDetail::reveal(QWidget* item, double alignment, int ms) {
    // The scroll runs on a later turn of the event loop, and a refill may delete the item before
    // then, so it is held weakly and tested again.
    QPointer<QWidget> target(item);
    // A detail just made has no height yet: its layout is settled first.
    QTimer::singleShot(0, this, [this, target, alignment, ms] {
        // Delivers the waiting layout requests now, for all widgets, so that the position and
        // height read below are final.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!target || !widget() || !widget()->isAncestorOf(target)) return;
        const int top = target->mapTo(widget(), QPoint()).y();
        QScrollBar* bar = verticalScrollBar();
        // A pending kept offset would pull the bar back at the next range change and fight the
        // animation.
        _keptOffset = -1;
        chronoAnimateScroll(bar, chronoAlignedOffset(top, target->height(), viewport()->height(), alignment, bar->maximum()), ms);
    });
}

std::optional<Json> ChronoEventDetail::_srcRefOf(const Ev& ev, const QString& source) {
    const Json* refs = JsonText::member(ev.map(), "srcRefs");
    // An event without the member, or with something other than an array there, has no structured
    // references; its sources then become plain source lines.
    if (!refs || !refs->is_array()) return std::nullopt;
    for (const Json& r : *refs)
        if (r.is_object() && JsonText::field(r, "label") == source) return r;
    return std::nullopt;
}

QString ChronoEventDetail::webAddressIn(const QString& source) {
    // The match ends at white space, U+FEFF or one of the closing brackets ) ] 」 』, so an address
    // written inside brackets comes out without them. With no match the result is empty, which
    // _sourceLine takes as having no address.
    static const QRegularExpression re(QStringLiteral("https?://[^\\s\\x{FEFF})\\]」』]+"));
    return re.match(source).captured(0);
}

QString ChronoEventDetail::linkLabel(const QString& link) {
    const QUrl url(link);
    // Text without a scheme parses as a path and has an empty host, so it ends up as its own
    // label.
    QString host = url.isValid() ? url.host() : QString();
    // A chip without a label would show nothing to tap.
    if (host.isEmpty()) return link;
    if (const qsizetype at = host.indexOf(QLatin1String("www.")); at >= 0) host.remove(at, 4);
    return host;
}

void ChronoEventDetail::setEvent(EvPtr ev) {
    // A null event is ignored and the current one stays, since _fill reads _ev without a test.
    if (!ev) return;
    _ev = std::move(ev);
    _fill();
    // An offset still waiting for the previous event would otherwise be applied to this one when
    // its layout changes the range.
    _keptOffset = -1;
    verticalScrollBar()->setValue(0);
}

// Adds the spacer at the column's present end, so it must be called just before the part it
// precedes. The layout owns the item; the Gap points to it so its height can be changed later.
ChronoEventDetail::Gap ChronoEventDetail::_gap(int px) {
    Gap gap{new QSpacerItem(0, px, QSizePolicy::Minimum, QSizePolicy::Fixed), px};
    _col->addItem(gap.item);
    return gap;
}

void ChronoEventDetail::_setGap(Gap& gap, bool on) {
    const int h = on ? gap.px : 0;
    // Nothing to do when the height is already right, which spares a new layout pass.
    if (gap.item->sizeHint().height() == h) return;
    gap.item->changeSize(0, h, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Changing a spacer's size does not by itself make the layout measure again.
    _col->invalidate();
}

void ChronoEventDetail::_build() {
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("chronoDetailBody"));
    // Without this a plain child widget does not paint the white set in its palette.
    body->setAutoFillBackground(true);
    QPalette pal = body->palette();
    pal.setColor(QPalette::Window, Qt::white);
    body->setPalette(pal);
    _col = new QVBoxLayout(body);
    _col->setContentsMargins(18, 0, 18, 30);
    _col->setSpacing(0);

    // Every part an event may have is made here once; _fill shows the ones this event has.
    _back = new QToolButton(body);
    _back->setObjectName(QStringLiteral("chronoBackToTag"));
    _back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _back->setArrowType(Qt::LeftArrow);
    _back->setAutoRaise(true);
    connect(_back, &QToolButton::clicked, this, [h = _host] { h->backToTagList(); });
    _col->addWidget(_back, 0, Qt::AlignLeft);
    _restoreButton = new QToolButton(body);
    _restoreButton->setObjectName(QStringLiteral("chronoRestore"));
    _restoreButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    _restoreButton->setAutoRaise(true);
    connect(_restoreButton, &QToolButton::clicked, this, [this] {
        // A local copy stays the same event even if restoring leads to setEvent and _ev is
        // replaced during the call.
        const EvPtr ev = _ev;
        _host->_restore(ev);
    });
    _col->addWidget(_restoreButton, 0, Qt::AlignLeft);
    _col->addSpacing(10);

    auto* header = new QHBoxLayout;
    // Kept because _fill inserts the research chip into this row.
    _header = header;
    header->setSpacing(8);
    _badge = detailLabel(QString(), QStringLiteral("chronoEraBadge"), 11, Qt::white, 800, body);
    _badge->setWordWrap(false);
    header->addWidget(_badge);
    _date = detailLabel(QString(), QStringLiteral("chronoDate"), 17, Qt::black, 900, body);
    _date->setWordWrap(false);
    header->addWidget(_date);
    header->addStretch(1);
    _track = detailLabel(QString(), QStringLiteral("chronoTrack"), 11, Qt::black, 700, body);
    _track->setWordWrap(false);
    header->addWidget(_track);
    _col->addLayout(header);

    _col->addSpacing(8);
    _title = detailLabel(QString(), QStringLiteral("chronoTitle"), 18, QColor(0x1F2A30), 800, body);
    _col->addWidget(_title);
    _titleEn = detailLabel(QString(), QStringLiteral("chronoTitleEn"), 13, QColor(0x78838C), 600, body);
    _col->addWidget(_titleEn);
    _noteGap = _gap(8);
    _note = detailLabel(QString(), QStringLiteral("chronoNote"), 15, QColor(0x2E3A40), 400, body);
    _col->addWidget(_note);
    _noteEnGap = _gap(6);
    _noteEn = detailLabel(QString(), QStringLiteral("chronoNoteEn"), 13, QColor(0x78838C), 400, body);
    _col->addWidget(_noteEn);

    // The parts refilled at each event: a column of lines, or chips that flow.
    const auto stackedPart = [&] {
        // The part joins the column at the moment of the call, so the order of these calls is the
        // order on screen. The layout is a QVBoxLayout, which the casts in _fill rely on.
        auto* part = new QWidget(body);
        auto* lines = new QVBoxLayout(part);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        _col->addWidget(part);
        return part;
    };
    const auto flowingPart = [&] {
        auto* part = new QWidget(body);
        auto* flow = new FlowLayout(part, 6, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        _col->addWidget(part);
        return part;
    };

    _photos = stackedPart();
    _photos->setObjectName(QStringLiteral("chronoDetailPhotos"));

    _tagsGap = _gap(10);
    _tags = flowingPart();
    // The map block comes here; _fill puts the event's own in place of the last one.

    _sourcesGap = _gap(12);
    _sourcesHeading = detailLabel(QString(), QStringLiteral("chronoSourcesHeading"), 13, kTeal, 800, body);
    _col->addWidget(_sourcesHeading);
    _sources = stackedPart();

    _linksGap = _gap(10);
    _links = flowingPart();
    // Takes up spare height, so a short event stays at the top instead of being spread over the
    // view.
    _col->addStretch(1);
    // Comes after all parts exist, because _fill touches each of them, and before the body is
    // handed to the scroll area.
    _fill();
    setWidget(body);
}

// The pool grows but does not shrink: going from 5 chips to 3 hides the last two, which wait for a
// later event. New chips have neither text nor name; the caller sets both.
void ChronoEventDetail::_fillChips(QWidget* row, QList<QPushButton*>& pool, int count) {
    while (pool.size() < count) {
        QPushButton* chip = detailChip(QString(), QString(), row);
        row->layout()->addWidget(chip);
        pool << chip;
    }
    for (int i = 0; i < pool.size(); ++i)
        pool[i]->setVisible(i < count);
}

void ChronoEventDetail::_fill() {
    const Ev& e = *_ev;
    const bool ko = koreanUi();
    QWidget* body = _col->parentWidget();

    // The way back is offered only in a wide host that has a tag list to return to.
    const bool back = _host->hostWide() && _host->hostTag();
    if (back) {
        const QString tag = *_host->hostTag();
        _back->setText(ko ? QStringLiteral("「") + tag + QStringLiteral("」 목록")
                          : L10nService::instance().tF(QStringLiteral("\"{0}\" list"), {tavirName(tag)}));
    }
    _back->setVisible(back);
    if (e.userEdited()) _restoreButton->setText(QStringLiteral("↶ ") + koOrE("원래대로", "Restore original"));
    _restoreButton->setVisible(e.userEdited());

    const int era = _eraKey(e.year());
    const QColor eraColour = _eraColor(era);
    refill(_badge, era == kUndatedEraKey ? eraUndatedLabel() : _eraShort(era));
    // Setting a style sheet makes Qt restyle the label, so it is done only when the era colour
    // differs from the last one.
    if (_badgeColour != eraColour.name()) {
        _badgeColour = eraColour.name();
        _badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 2px 8px; }").arg(_badgeColour));
    }
    refill(_date, e.date());
    tintLabel(_date, eraColour, false, 17);
    const bool plus = e.rs() == QLatin1String("plus");
    // The chip's kind is fixed when it is made. It is reused while the kind stays the same and
    // removed when the event has none or the other kind.
    if (_rsChip && (e.rs().isEmpty() || plus != _rsPlus)) {
        delete _rsChip;
        _rsChip = nullptr;
    }
    if (!e.rs().isEmpty() && !_rsChip) {
        _rsChip = researchChip(body, plus);
        _rsPlus = plus;
        // Index 2 is just after the badge (0) and the date (1), before the stretch that pushes the
        // track to the right.
        _header->insertWidget(2, _rsChip);
    }
    refill(_track, _host->_tLabel(e.track()));
    tintLabel(_track, _host->_tColor(e.track()), false, 11);

    refill(_title, e.title());
    refill(_titleEn, e.titleEn());
    // The English title and note are second lines for the Korean interface; in other languages
    // they stay hidden.
    _titleEn->setVisible(ko && !e.titleEn().isEmpty());
    refill(_note, e.note());
    _note->setVisible(!e.note().isEmpty());
    _setGap(_noteGap, !e.note().isEmpty());
    const bool noteEn = ko && !e.noteEn().isEmpty();
    refill(_noteEn, noteEn ? e.noteEn() : QString());
    _noteEn->setVisible(noteEn);
    _setGap(_noteEnGap, noteEn);

    // Photo tiles are light; they are made again when the pictures or their height change.
    const QStringList photos = e.images().mid(0, ChronoPhotos::kStripMax);
    const int photoHeight = _host->hostWide() ? 360 : 280;
    if (photos != _shownPhotos || photoHeight != _photoHeight) {
        _shownPhotos = photos;
        _photoHeight = photoHeight;
        auto* strip = static_cast<QVBoxLayout*>(_photos->layout());
        // takeAt hands over the item, so both it and its tile are deleted here. For the spacing
        // between tiles widget() is null and that delete does nothing.
        while (QLayoutItem* item = strip->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (int i = 0; i < photos.size(); ++i) {
            strip->addSpacing(10);
            strip->addWidget(ChronoPhotos::_photo(photos, i, photoHeight, _photos));
        }
    }
    _photos->setVisible(!photos.isEmpty());

    const QStringList people = e.people();
    const QStringList places = e.places();
    _fillChips(_tags, _tagChips, int(people.size() + places.size()));
    for (qsizetype i = 0; i < people.size() + places.size(); ++i) {
        // People and places share one run of chips, people first. With 3 people and 2 places, chip
        // 3 shows places[0].
        const bool place = i >= people.size();
        const QString& name = place ? places[i - people.size()] : people[i];
        QPushButton* chip = _tagChips[i];
        chip->setObjectName(place ? QStringLiteral("chronoPlaceChip") : QStringLiteral("chronoPersonChip"));
        chip->setText((place ? QStringLiteral("📍 ") : QStringLiteral("👤 ")) + tavirName(name));
        // Connected once, on the chip's first use, which is known by the missing "tag" property;
        // the property must therefore be set after this test. Reading both properties at the click
        // lets one chip stand for a person now and a place later.
        if (chip->property("tag").isNull())
            connect(chip, &QPushButton::clicked, this, [h = _host, chip] {
                const QString tag = chip->property("tag").toString();
                if (chip->property("place").toBool()) h->_goPlaceMap(tag);
                else h->_openTag(tag, false);
            });
        // The untranslated name is stored, as the host is asked by that one and not by the text on
        // the chip.
        chip->setProperty("tag", name);
        chip->setProperty("place", place);
    }
    const bool tags = !people.isEmpty() || !places.isEmpty();
    _tags->setVisible(tags);
    _setGap(_tagsGap, tags);

    // The map block belongs to its event: the last one goes and the event's own takes its place.
    if (_map) {
        // Hidden at once but deleted later, so that a click handler still running inside the old
        // block can finish.
        _map->hide();
        _map->deleteLater();
        _map = nullptr;
    }
    // The host may return null for an event without a map. The index is looked up each time, which
    // keeps the block right below the tags.
    if ((_map = _host->_eventMap(_ev, body))) _col->insertWidget(_col->indexOf(_tags) + 1, _map);

    const QStringList sources = e.sources();
    auto* lines = static_cast<QVBoxLayout*>(_sources->layout());
    while (QLayoutItem* item = lines->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deleted later for the same reason as the map: the refill may have started from a
            // click on one of these lines.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const QString& src : sources) {
        lines->addSpacing(3);
        const std::optional<Json> ref = _srcRefOf(e, src);
        QWidget* line = ref ? _srcLinkLine(src, *ref) : _sourceLine(src);
        // Both makers return a widget without a parent; it gets its owner here.
        line->setParent(_sources);
        lines->addWidget(line);
    }
    refill(_sourcesHeading, koOrE("근거 자료", "Sources"));
    _sourcesHeading->setVisible(!sources.isEmpty());
    _sources->setVisible(!sources.isEmpty());
    _setGap(_sourcesGap, !sources.isEmpty());

    const QStringList links = e.links();
    _fillChips(_links, _linkChips, int(links.size()));
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QString& l = links[i];
        QPushButton* chip = _linkChips[i];
        chip->setObjectName(QStringLiteral("chronoLinkChip"));
        chip->setText((ChronoMapPoints::isWebMapLink(l) ? QStringLiteral("🗺 ") : QStringLiteral("🔗 ")) + linkLabel(l));
        // Connected once, like the tag chips. The places are read from _ev at the click, so a
        // reused chip names the map after the event now shown.
        if (chip->property("link").isNull())
            connect(chip, &QPushButton::clicked, this, [this, chip] {
                const QString link = chip->property("link").toString();
                openInAppBrowser(this, ChronoMapPoints::isWebMapLink(link) ? ChronoMapPoints::_namedMap(link, _ev->places()) : link);
            });
        chip->setProperty("link", l);
    }
    _links->setVisible(!links.isEmpty());
    _setGap(_linksGap, !links.isEmpty());
}

QWidget* ChronoEventDetail::_sourceLine(const QString& s) {
    const QString address = webAddressIn(s);
    const QString shown = QStringLiteral("· ") + tavirSource(s);
    // A web address comes first, a journey source second; a line that is neither stays plain,
    // without an action.
    std::function<void()> tap;
    if (address.isEmpty() && isJourneySource(s)) {
        tap = [self = QPointer<ChronoEventDetail>(this), s, id = _ev->id()] {
            if (self) (void)openJourneyRef(self, id, s);
        };
    } else if (!address.isEmpty()) {
        tap = [self = QPointer<ChronoEventDetail>(this), address] {
            if (self) openInAppBrowser(self, address);
        };
    }
    auto* line = new DetailTapLabel(shown, tap, nullptr);
    // The label received a copy of `tap`, so it can still be tested here for whether the line
    // opens anything.
    line->setObjectName(tap ? QStringLiteral("chronoSourceLink") : QStringLiteral("chronoSourcePlain"));
    line->setProperty("address", address);
    tintLabel(line, tap ? kTeal : kGreyText, bool(tap));
    return line;
}

QWidget* ChronoEventDetail::_srcLinkLine(const QString& s, const Json& ref) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    const std::optional<SrcLinkHit> hit = resolveSrcRef(ref);
    // A hit without a positive paragraph id counts as missing, as it gives nowhere to go.
    const bool found = hit && hit->paraId > 0;
    auto* icon = new QLabel(found ? QStringLiteral("🔗") : QStringLiteral("⛓"), row);
    icon->setObjectName(found ? QStringLiteral("chronoSrcLinkIcon") : QStringLiteral("chronoSrcLinkOffIcon"));
    tintLabel(icon, found ? QColor(0x2E7D32) : QColor(0x9E9E9E), false, 14);
    h->addWidget(icon, 0, Qt::AlignTop);
    std::function<void()> tap;
    if (found) {
        // Captures the reference and not the hit, so that _openHit looks it up afresh.
        tap = [self = QPointer<ChronoEventDetail>(this), ref] {
            if (self) self->_openHit(ref);
        };
    } else {
        tap = [self = QPointer<ChronoEventDetail>(this)] {
            if (self)
                SnackBarHost::showMessage(self, koOrE("서재에 이 책이 없습니다 — 같은 책이 들어오면 저절로 이어집니다",
                                                      "This book is not in your library — it links again when the same "
                                                      "book arrives"));
        };
    }
    auto* text = new DetailTapLabel(tavirSource(s), tap, row);
    text->setObjectName(found ? QStringLiteral("chronoSrcLinked") : QStringLiteral("chronoSrcMissing"));
    tintLabel(text, found ? QColor(0x2E7D32) : kGreyText, found);
    h->addWidget(text, 1);
    row->setObjectName(QStringLiteral("chronoSrcLinkLine"));
    return row;
}

void ChronoEventDetail::_openHit(const Json& ref) {
    // The library may have changed since the line was drawn. If the reference no longer resolves,
    // the click does nothing.
    const std::optional<SrcLinkHit> hit = resolveSrcRef(ref);
    if (!hit || hit->paraId <= 0) return;
    SrcFocus focus;
    focus.bookId = hit->bookId;
    focus.paraId = hit->paraId;
    focus.num = hit->num;
    focus.focusLabel = _ev->title();
    focus.anchorKey = _ev->id();
    const QString hl = JsonText::field(ref, "hl");
    // A highlight of only white space is left out; any other is passed on untrimmed.
    if (!hl.trimmed().isEmpty()) focus.findText = hl;
    // Stored before the open call, so the focus is in place by the time the paragraph opens.
    ShellOpener::pendingSrcFocus() = focus;
    if (ShellOpener::offers(ShellReach::para)) (void)ShellOpener::openPara(hit->code, hit->paraId, hit->num);
}

} // namespace zelvora
