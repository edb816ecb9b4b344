/*
 * Shows the journeys of the journal as a header and, while unfolded, one card each. The
 * constructor starts a load that hands its list to setJourneys(), which picks the covers to keep
 * and calls _build(). _build() throws the section's content away and makes it again; it also runs
 * after a change in the visit store and after a journey page closes, so the counts are read
 * afresh. Drawn covers live in a process-wide holder tied to one list, so a new widget given the
 * same list decodes nothing twice. The work that waits is done in coroutines, which check that the
 * widget still exists before touching it.
 */
#include "ui/pilgrimage/journey_cards.h"

#include "services/records/pilgrimage_store.h"
#include "services/settings/l10n_service.h"
#include "services/shell/desk_tab_opener.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/records/journeys/journey_screen.h"
#include "ui/theme/palette.h"
#include "util/json_text.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTransform>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace zelvora {

namespace {

constexpr QRgb kJcTeal = 0xFF2F6F7E;
constexpr QRgb kJcGold = 0xFFB99A5B;

// A key that is missing or holds something other than a string gives an empty text, so a journey
// without one of its titles can still be opened.
QString jcText(const nlohmann::ordered_json& map, const char* key) {
    const nlohmann::ordered_json* v = JsonText::member(map, key);
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
}

// Reads both coordinates without a check, so both stops must be mappable(). The axes are compared
// apart, which makes the zone a square: 0.2 off in both is near, 0.2 and 0.35 is not, and exactly
// kNearDegrees is already too far.
bool jcNear(const JourneyStop& a, const JourneyStop& b) {
    return std::abs(*a.lat() - *b.lat()) < JourneyCards::kNearDegrees && std::abs(*a.lng() - *b.lng()) < JourneyCards::kNearDegrees;
}

// A label inside a card: the card takes its clicks.
QLabel* jcLabel(const QString& text, QWidget* parent, const QString& style) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(style);
    return label;
}

// The covers drawn for one list of journeys, kept while that list is the one held: the journal
// makes its journey cards again at every rebuild (a visit marked, a fold), and decoding each cover
// photo again there changed nothing shown. Another list (an edit, another asset root) draws anew.
struct HeldCovers {
    // Weak, so the holder does not keep an old list alive. Once the last owner is gone lock()
    // gives null, and a new list that happens to get the same address is not taken for the old
    // one.
    std::weak_ptr<const QList<JourneyData>> list;
    QHash<QString, QPixmap> covers;
};

// GUI thread only, as there is no lock. The inner static registers the clean-up once, at the first
// call; the comma expression only gives it a value to hold.
HeldCovers& heldCovers() {
    static HeldCovers held;
    // Pixmaps go with the application, not after it.
    static const bool dropped = (qAddPostRoutine([] { heldCovers() = HeldCovers{}; }), true);
    Q_UNUSED(dropped);
    return held;
}

} // namespace

JourneyCards::JourneyCards(bool folded, std::function<void()> onHeader, QWidget* parent)
    : QWidget(parent), _folded(folded), _onHeader(std::move(onHeader)) {
    setObjectName(QStringLiteral("pilJourneys"));
    _col = new QVBoxLayout(this);
    _col->setContentsMargins(12, 8, 12, 0);
    // Hidden until _build() has a journey to show; an empty list leaves it so.
    hide();
    // Marks made elsewhere (a journey tab, the life map) show in the counts.
    connect(&PilgrimageStore::instance(), &PilgrimageStore::changed, this, [this] {
        // Before the load has ended there is nothing to count, and setJourneys() will build then.
        if (_journeys && !_journeys->isEmpty()) _build();
    });
    (void)_load();
}

// Runs from the constructor up to the first real wait; when the list is there at once it runs to
// its end inside the constructor.
QCoro::Task<> JourneyCards::_load() {
    QPointer<JourneyCards> self(this);
    // The held list while no edit or arrival changed it: a journal rebuilt reads no asset again.
    JourneyDataList journeys = co_await JourneyData::cached();
    // The journal may have deleted this widget during the wait.
    if (!self) co_return;
    setJourneys(std::move(journeys));
    _hasLoaded = true;
    Q_EMIT loaded();
}

// Marks are kept under "j:<journey>:<stop>", so stop "b" of journey "a" is looked up as "j:a:b".
// It walks the journey's stops and not the marks, so a mark for a stop the journey no longer has
// is not counted and the result cannot pass the number of stops.
int JourneyCards::visitedStops(const JourneyData& journey) {
    const PilgrimageStore& store = PilgrimageStore::instance();
    int n = 0;
    for (const JourneyStop& s : journey.stops())
        if (store.visited.contains(QStringLiteral("j:") + journey.id() + QLatin1Char(':') + s.id())) ++n;
    return n;
}

// Own photos come first, in stop order, wherever the stop lies. Only when there is none does the
// second pass compare places, taking the first near stop that has a photo; a near stop without one
// does not end the search. The mappable() tests must stay ahead of jcNear(), which reads the
// coordinates unchecked.
std::optional<QString> JourneyCards::_cover(const JourneyData& journey, const QList<JourneyData>& all) {
    for (const JourneyStop& s : journey.stops())
        if (std::optional<QString> photo = journey.photoOf(s.id())) return photo;
    for (const JourneyStop& s : journey.stops()) {
        if (!s.mappable()) continue;
        for (const JourneyData& other : all) {
            // The first pass has already tried every stop of this journey.
            if (other.id() == journey.id()) continue;
            for (const JourneyStop& o : other.stops())
                if (o.mappable() && jcNear(s, o))
                    if (std::optional<QString> photo = other.photoOf(o.id())) return photo;
        }
    }
    return std::nullopt;
}

QString JourneyCards::coverIconName(const JourneyData& journey) {
    return journey.id().startsWith(QLatin1String("solvard")) ? QStringLiteral("route") : QStringLiteral("public");
}

QPixmap JourneyCards::_coverIcon(const JourneyData& journey) {
    QPixmap tile(kCover, kCover);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(0xE3EDEF));
    p.drawRoundedRect(QRectF(0, 0, kCover, kCover), 10, 10);
    const QPixmap icon = IconPainter::pixmap(IconFamily::line, coverIconName(journey), QColor::fromRgb(kJcTeal), 24, 1.0);
    // Centres the icon by its real size: 24 pixels in a tile of 56 start at 16.
    p.drawPixmap((kCover - icon.width()) / 2, (kCover - icon.height()) / 2, icon);
    return tile;
}

// Needs a list in _journeys, which _build() has checked before it makes a card. The icon drawn in
// place of a failed photo is stored like a photo, so that photo is not tried again while the list
// stays the same.
QPixmap JourneyCards::_coverOf(const JourneyData& journey) {
    if (const auto it = _covers.constFind(journey.id()); it != _covers.constEnd()) return *it;
    QPixmap out;
    if (const std::optional<QString> photo = _cover(journey, *_journeys)) {
        const QPixmap image = jrnSafeImage(*photo, kCover, kCover, kCoverDecode);
        if (!image.isNull()) {
            out = QPixmap(kCover, kCover);
            out.fill(Qt::transparent);
            QPainter p(&out);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(0, 0, kCover, kCover), 10, 10);
            p.setClipPath(clip);
            p.drawPixmap(0, 0, image);
        }
    }
    // A photo that does not load shows the icon.
    if (out.isNull()) out = _coverIcon(journey);
    _covers.insert(journey.id(), out);
    HeldCovers& held = heldCovers();
    // Another JourneyCards may have put its own list in the holder since; covers of this list must
    // not be filed under that one.
    if (held.list.lock() == _journeys) held.covers.insert(journey.id(), out);
    return out;
}

void JourneyCards::setJourneys(JourneyDataList journeys) {
    _journeys = std::move(journeys);
    HeldCovers& held = heldCovers();
    // The null test is needed on its own: with no list here and the held one expired, both sides
    // of the comparison are null and the old covers would stay. The reset has to come before
    // _covers is copied, and the copy before _build() asks for covers.
    if (!_journeys || held.list.lock() != _journeys) held = HeldCovers{_journeys, {}};
    _covers = held.covers;
    _build();
}

// Takes the journey by value, because the card that was clicked and the list it came from may be
// gone before the page closes.
QCoro::Task<> JourneyCards::_open(JourneyData journey) {
    QPointer<JourneyCards> self(this);
    const DeskJourney desk{journey.id(), jcText(journey.map(), "title_ko"), jcText(journey.map(), "title_en")};
    // With a desk tab there is no closing to wait for; marks made there come back through the
    // store's changed signal.
    if (DeskTabOpener::offers(DeskReach::journeyTab)) {
        DeskTabOpener::openJourneyTab(desk, 0);
        co_return;
    }
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) co_return;
    QCoro::Task<QVariant> closing = nav->push(JourneyScreen::page(journey));
    co_await std::move(closing);
    // The marks made there show in the counts.
    if (self) self->_build();
}

void JourneyCards::_build() {
    while (QLayoutItem* item = _col->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A rebuild can start from a click on one of these very buttons, so they are deleted
            // later, once their signal has returned. Hiding them now keeps the old cards from
            // showing beside the new ones until then.
            w->hide();
            w->deleteLater();
        }
        // takeAt() passes the item to the caller; deleting it does not delete the widget it stood
        // for.
        delete item;
    }
    if (!_journeys || _journeys->isEmpty()) {
        hide();
        // Emitted for an empty list too, so a listener hears of each build.
        Q_EMIT rebuilt();
        return;
    }
    auto* head = new QPushButton(this);
    head->setObjectName(QStringLiteral("pilJourneysHeader"));
    head->setFlat(true);
    head->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
    auto* hrow = new QHBoxLayout(head);
    hrow->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QWidget(head);
    bar->setFixedSize(4, 16);
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(QColor::fromRgb(kJcGold).name()));
    hrow->addWidget(bar);
    auto* title = jcLabel(_t("따라가기", "Follow the journey") + QStringLiteral("  ") + QString::number(_journeys->size()), head,
                          QStringLiteral("font-weight:bold;"));
    title->setObjectName(QStringLiteral("pilJourneysTitle"));
    hrow->addWidget(title, 1);
    // The arrow turns a quarter back while folded.
    QPixmap arrow = IconPainter::pixmap(IconFamily::compact, QStringLiteral("expand_more"), palette::kBrand, 18, 1.0);
    if (_folded) arrow = arrow.transformed(QTransform().rotate(-90));
    auto* arrowLabel = new QLabel(head);
    arrowLabel->setObjectName(QStringLiteral("pilJourneysArrow"));
    arrowLabel->setProperty("folded", _folded);
    arrowLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    arrowLabel->setPixmap(arrow);
    hrow->addWidget(arrowLabel);
    head->setMinimumHeight(30);
    // The click only tells the owner. _folded is set in the constructor alone, so the other state
    // takes a new widget.
    connect(head, &QPushButton::clicked, this, [this] {
        if (_onHeader) _onHeader();
    });
    _col->addWidget(head);
    // While folded no card is made, and so no cover is decoded.
    if (!_folded) {
        const bool ko = _journalKo();
        for (const JourneyData& j : *_journeys) {
            const int stops = int(j.stops().size());
            auto* card = new QPushButton(this);
            card->setObjectName(QStringLiteral("pilJourneyCard"));
            card->setProperty("journey", j.id());
            card->setStyleSheet(QStringLiteral("QPushButton#pilJourneyCard { text-align: left; border: 1px solid #E3E8EA; border-radius: 10px; background: white; }"));
            auto* row = new QHBoxLayout(card);
            row->setContentsMargins(8, 8, 8, 8);
            auto* cover = new QLabel(card);
            cover->setObjectName(QStringLiteral("pilJourneyCover"));
            cover->setFixedSize(kCover, kCover);
            cover->setAttribute(Qt::WA_TransparentForMouseEvents);
            cover->setPixmap(_coverOf(j));
            row->addWidget(cover);
            auto* texts = new QVBoxLayout;
            auto* name = jcLabel(j.title(), card, QStringLiteral("font-weight:700;color:#1F3A44;"));
            name->setObjectName(QStringLiteral("pilJourneyTitle"));
            name->setWordWrap(true);
            // Room for two lines of the title; with a line spacing of 18 the limit is 38 pixels,
            // and a longer title is cut.
            name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
            texts->addWidget(name);
            const QString sub = ko ? QString::number(stops) + QStringLiteral("곳 · 지도·연대표")
                                   : L10nService::instance().tF(QStringLiteral("{0} places · map & timeline"), {stops});
            auto* subLabel = jcLabel(sub, card, QStringLiteral("color:#6B8590;font-size:12px;"));
            subLabel->setObjectName(QStringLiteral("pilJourneySub"));
            texts->addWidget(subLabel);
            row->addLayout(texts, 1);
            auto* count = jcLabel(QStringLiteral("%1 / %2").arg(visitedStops(j)).arg(stops), card, QStringLiteral("color:#3E8E5E;font-weight:700;"));
            count->setObjectName(QStringLiteral("pilJourneyCount"));
            row->addWidget(count);
            auto* chevron = new QLabel(card);
            chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
            chevron->setPixmap(IconPainter::pixmap(IconFamily::compact, QStringLiteral("chevron_right"), QColor::fromRgb(0x9DB3BA), 18, 1.0));
            row->addWidget(chevron);
            // A QPushButton takes its size hint from its own text and icon, not from a layout
            // inside it, so the height is set by hand: 56 for the cover and 8 above and below make
            // 72.
            card->setMinimumHeight(kCover + 16);
            // The copy of the journey keeps the click valid whatever happens to the list. The task
            // is dropped on purpose, and the coroutine goes on without it.
            connect(card, &QPushButton::clicked, this, [this, j] { (void)_open(j); });
            _col->addWidget(card);
        }
    }
    show();
    Q_EMIT rebuilt();
}

} // namespace zelvora
