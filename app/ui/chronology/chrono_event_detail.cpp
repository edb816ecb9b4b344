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
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

const QColor kTeal(0x1E6E78);
const QColor kGreyText(0x6B7780);

// A plain-text label that acts on a click, for source lines that wrap.
class DetailTapLabel : public QLabel {
  public:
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

void tintLabel(QLabel* l, const QColor& colour, bool underline, int px = 12) {
    QFont f = l->font();
    f.setPixelSize(px);
    f.setUnderline(underline);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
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

ChronoEventDetail::ChronoEventDetail(ChronoPanelHost* host, EvPtr ev, QWidget* parent)
    : QScrollArea(parent), _host(host), _ev(std::move(ev)) {
    setObjectName(QStringLiteral("chronoDetail"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    _build();
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (_keptOffset < 0) return;
        verticalScrollBar()->setValue(std::min(_keptOffset, max));
        if (max >= _keptOffset) _keptOffset = -1;
    });
}

void ChronoEventDetail::keepOffset(int offset) {
    _keptOffset = offset;
    verticalScrollBar()->setValue(std::min(offset, verticalScrollBar()->maximum()));
    if (verticalScrollBar()->maximum() >= offset) _keptOffset = -1;
}

void ChronoEventDetail::reveal(QWidget* item, double alignment, int ms) {
    QPointer<QWidget> target(item);
    // A detail just made has no height yet: its layout is settled first.
    QTimer::singleShot(0, this, [this, target, alignment, ms] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!target || !widget() || !widget()->isAncestorOf(target)) return;
        const int top = target->mapTo(widget(), QPoint()).y();
        QScrollBar* bar = verticalScrollBar();
        _keptOffset = -1;
        chronoAnimateScroll(bar, chronoAlignedOffset(top, target->height(), viewport()->height(), alignment, bar->maximum()), ms);
    });
}

std::optional<Json> ChronoEventDetail::_srcRefOf(const Ev& ev, const QString& source) {
    const Json* refs = JsonText::member(ev.map(), "srcRefs");
    if (!refs || !refs->is_array()) return std::nullopt;
    for (const Json& r : *refs)
        if (r.is_object() && JsonText::field(r, "label") == source) return r;
    return std::nullopt;
}

QString ChronoEventDetail::webAddressIn(const QString& source) {
    static const QRegularExpression re(QStringLiteral("https?://[^\\s\\x{FEFF})\\]」』]+"));
    return re.match(source).captured(0);
}

QString ChronoEventDetail::linkLabel(const QString& link) {
    const QUrl url(link);
    QString host = url.isValid() ? url.host() : QString();
    // A chip without a label would show nothing to tap.
    if (host.isEmpty()) return link;
    if (const qsizetype at = host.indexOf(QLatin1String("www.")); at >= 0) host.remove(at, 4);
    return host;
}

void ChronoEventDetail::_build() {
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("chronoDetailBody"));
    body->setAutoFillBackground(true);
    QPalette pal = body->palette();
    pal.setColor(QPalette::Window, Qt::white);
    body->setPalette(pal);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(18, 0, 18, 30);
    col->setSpacing(0);
    const Ev& e = *_ev;
    const bool ko = koreanUi();

    if (_host->hostWide() && _host->hostTag()) {
        const QString tag = *_host->hostTag();
        auto* back = new QToolButton(body);
        back->setObjectName(QStringLiteral("chronoBackToTag"));
        back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        back->setArrowType(Qt::LeftArrow);
        back->setAutoRaise(true);
        back->setText(ko ? QStringLiteral("「") + tag + QStringLiteral("」 목록")
                         : L10nService::instance().tF(QStringLiteral("\"{0}\" list"), {tavirName(tag)}));
        connect(back, &QToolButton::clicked, this, [h = _host] { h->backToTagList(); });
        col->addWidget(back, 0, Qt::AlignLeft);
    }
    if (e.userEdited()) {
        auto* restore = new QToolButton(body);
        restore->setObjectName(QStringLiteral("chronoRestore"));
        restore->setToolButtonStyle(Qt::ToolButtonTextOnly);
        restore->setAutoRaise(true);
        restore->setText(QStringLiteral("↶ ") + koOrE("원래대로", "Restore original"));
        connect(restore, &QToolButton::clicked, this, [h = _host, ev = _ev] { h->_restore(ev); });
        col->addWidget(restore, 0, Qt::AlignLeft);
    }
    col->addSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    const int era = _eraKey(e.year());
    const QColor eraColour = _eraColor(era);
    auto* badge = detailLabel(era == kUndatedEraKey ? eraUndatedLabel() : _eraShort(era), QStringLiteral("chronoEraBadge"),
                              11, Qt::white, 800, body);
    badge->setWordWrap(false);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 2px 8px; }").arg(eraColour.name()));
    header->addWidget(badge);
    auto* date = detailLabel(e.date(), QStringLiteral("chronoDate"), 17, eraColour, 900, body);
    date->setWordWrap(false);
    header->addWidget(date);
    if (!e.rs().isEmpty()) header->addWidget(researchChip(body, e.rs() == QLatin1String("plus")));
    header->addStretch(1);
    auto* track = detailLabel(_host->_tLabel(e.track()), QStringLiteral("chronoTrack"), 11, _host->_tColor(e.track()), 700, body);
    track->setWordWrap(false);
    header->addWidget(track);
    col->addLayout(header);

    col->addSpacing(8);
    col->addWidget(detailLabel(e.title(), QStringLiteral("chronoTitle"), 18, QColor(0x1F2A30), 800, body));
    if (ko && !e.titleEn().isEmpty())
        col->addWidget(detailLabel(e.titleEn(), QStringLiteral("chronoTitleEn"), 13, QColor(0x78838C), 600, body));
    if (!e.note().isEmpty()) {
        col->addSpacing(8);
        auto* note = detailLabel(e.note(), QStringLiteral("chronoNote"), 15, QColor(0x2E3A40), 400, body);
        col->addWidget(note);
    }
    if (ko && !e.noteEn().isEmpty()) {
        col->addSpacing(6);
        col->addWidget(detailLabel(e.noteEn(), QStringLiteral("chronoNoteEn"), 13, QColor(0x78838C), 400, body));
    }

    const QStringList photos = e.images().mid(0, ChronoPhotos::kStripMax);
    for (int i = 0; i < photos.size(); ++i) {
        col->addSpacing(10);
        col->addWidget(ChronoPhotos::_photo(photos, i, _host->hostWide() ? 360 : 280, body));
    }

    const QStringList people = e.people();
    const QStringList places = e.places();
    if (!people.isEmpty() || !places.isEmpty()) {
        col->addSpacing(10);
        auto* tags = new QWidget(body);
        auto* flow = new FlowLayout(tags, 6, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QString& p : people) {
            auto* chip = detailChip(QStringLiteral("👤 ") + tavirName(p), QStringLiteral("chronoPersonChip"), tags);
            connect(chip, &QPushButton::clicked, this, [h = _host, p] { h->_openTag(p, false); });
            flow->addWidget(chip);
        }
        for (const QString& p : places) {
            auto* chip = detailChip(QStringLiteral("📍 ") + tavirName(p), QStringLiteral("chronoPlaceChip"), tags);
            connect(chip, &QPushButton::clicked, this, [h = _host, p] { h->_goPlaceMap(p); });
            flow->addWidget(chip);
        }
        col->addWidget(tags);
    }
    if (QWidget* map = _host->_eventMap(_ev, body)) col->addWidget(map);

    const QStringList sources = e.sources();
    if (!sources.isEmpty()) {
        col->addSpacing(12);
        col->addWidget(detailLabel(koOrE("근거 자료", "Sources"), QStringLiteral("chronoSourcesHeading"), 13, kTeal, 800, body));
        for (const QString& s : sources) {
            col->addSpacing(3);
            const std::optional<Json> ref = _srcRefOf(e, s);
            col->addWidget(ref ? _srcLinkLine(s, *ref) : _sourceLine(s));
        }
    }

    const QStringList links = e.links();
    if (!links.isEmpty()) {
        col->addSpacing(10);
        auto* row = new QWidget(body);
        auto* flow = new FlowLayout(row, 6, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QString& l : links) {
            auto* chip = detailChip((ChronoMapPoints::isWebMapLink(l) ? QStringLiteral("🗺 ") : QStringLiteral("🔗 ")) + linkLabel(l),
                                    QStringLiteral("chronoLinkChip"), row);
            chip->setProperty("link", l);
            connect(chip, &QPushButton::clicked, this, [this, l, places] {
                openInAppBrowser(this, ChronoMapPoints::isWebMapLink(l) ? ChronoMapPoints::_namedMap(l, places) : l);
            });
            flow->addWidget(chip);
        }
        col->addWidget(row);
    }
    col->addStretch(1);
    setWidget(body);
}

QWidget* ChronoEventDetail::_sourceLine(const QString& s) {
    const QString address = webAddressIn(s);
    const QString shown = QStringLiteral("· ") + tavirSource(s);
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
    const bool found = hit && hit->paraId > 0;
    auto* icon = new QLabel(found ? QStringLiteral("🔗") : QStringLiteral("⛓"), row);
    icon->setObjectName(found ? QStringLiteral("chronoSrcLinkIcon") : QStringLiteral("chronoSrcLinkOffIcon"));
    tintLabel(icon, found ? QColor(0x2E7D32) : QColor(0x9E9E9E), false, 14);
    h->addWidget(icon, 0, Qt::AlignTop);
    std::function<void()> tap;
    if (found) {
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
    const std::optional<SrcLinkHit> hit = resolveSrcRef(ref);
    if (!hit || hit->paraId <= 0) return;
    SrcFocus focus;
    focus.bookId = hit->bookId;
    focus.paraId = hit->paraId;
    focus.num = hit->num;
    focus.focusLabel = _ev->title();
    focus.anchorKey = _ev->id();
    const QString hl = JsonText::field(ref, "hl");
    if (!hl.trimmed().isEmpty()) focus.findText = hl;
    ShellOpener::pendingSrcFocus() = focus;
    if (ShellOpener::offers(ShellReach::para)) (void)ShellOpener::openPara(hit->code, hit->paraId, hit->num);
}

} // namespace zelvora
