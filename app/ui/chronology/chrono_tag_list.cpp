/*
 * Builds a scrolling page for one person or place in its constructor: a heading with the number of
 * events, a small map and a web map button when a place has a position, and then a card for each
 * event. The events are asked from the panel host once and kept, so the page does not follow later
 * changes of the host's list. Clicks on cards go back to the host through a raw pointer, so the
 * host must live as long as the cards can be clicked.
 */
#include "ui/chronology/chrono_tag_list.h"

#include "services/library/bilingual_text.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "ui/chronology/chrono_label.h"
#include "ui/browser/inapp_browser_open.h"
#include "ui/chronology/chrono_map_points.h"
#include "ui/chronology/chrono_panel_host.h"
#include "ui/common/map/tile_map_pins.h"
#include "ui/common/map/tile_map_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

namespace zelvora {

namespace {

QLabel* tagLabel(const QString& text, int px, const QColor& colour, int weight, QWidget* parent) {
    return chronoLabel(text, QString(), px, colour, weight, parent);
}

// One event of the list, opened by a click anywhere on it.
class TagEventCard : public QFrame {
  public:
    TagEventCard(std::function<void()> open, QWidget* parent) : QFrame(parent), _open(std::move(open)) {
        setObjectName(QStringLiteral("chronoTagEvent"));
        setCursor(Qt::PointingHandCursor);
        // The selector names this card's object name, so the ground and rounding do not spread to
        // the labels and stripe inside; renaming the object would drop the style.
        setStyleSheet(QStringLiteral("#chronoTagEvent { background: #F7F5F0; border-radius: 8px; }"));
    }
    // Does what a click does, without needing a mouse event.
    void open() { _open(); }

  protected:
    // The base handler is not called, since it would ignore the event and pass it on to the
    // widgets behind the card.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) _open();
    }

  private:
    std::function<void()> _open;
};

} // namespace

// The events are fetched in the initialiser list because the heading, the map and the cards below
// all read them. The host is dereferenced here and must not be null.
ChronoTagList::ChronoTagList(ChronoPanelHost* host, const QString& name, bool isPlace, QWidget* parent)
    : QScrollArea(parent), _events(host->_tagEvents(name, isPlace)) {
    setObjectName(QStringLiteral("chronoTagList"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(this);
    body->setAutoFillBackground(true);
    QPalette pal = body->palette();
    pal.setColor(QPalette::Window, Qt::white);
    body->setPalette(pal);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(18, 8, 18, 30);
    col->setSpacing(6);

    auto* head = new QHBoxLayout;
    head->addWidget(tagLabel(isPlace ? QStringLiteral("📍") : QStringLiteral("👤"), 19, QColor(0x7B5E2A), 400, body));
    auto* title = tagLabel(tavirName(name), 19, QColor(0x1F2A30), 900, body);
    title->setObjectName(QStringLiteral("chronoTagName"));
    head->addWidget(title, 1);
    const int n = int(_events.size());
    // Three events read "3건" in Korean; other languages get the number through the localised
    // template.
    auto* count = tagLabel(koreanUi() ? QString::number(n) + QStringLiteral("건")
                                      : L10nService::instance().tF(QStringLiteral("{0}"), {n}),
                           13, QColor(0x78838C), 700, body);
    count->setObjectName(QStringLiteral("chronoTagCount"));
    head->addWidget(count);
    col->addLayout(head);
    // The position is worked out from the events themselves. A person, or a place whose events
    // give no position, gets neither map nor button.
    if (const std::optional<QPointF> ll = isPlace ? ChronoMapPoints::_placeLatLng(_events) : std::nullopt) {
        col->addSpacing(8);
        auto* map = new TileMapView(body);
        map->setObjectName(QStringLiteral("chronoTagMap"));
        map->setFixedHeight(240);
        map->setGround(QColor(0xE0E0E0));
        map->setRotationEnabled(true);
        map->setZoom(9);
        map->setCenter(ll->x(), ll->y());
        auto pin = std::make_unique<TileMapPins>();
        pin->add({ll->x(), ll->y(), QString()});
        // The map takes over the layer here, so the pin has to be added to it before this call.
        map->addLayer(std::move(pin));
        col->addWidget(map);
        const QString shown = tavirName(name);
        auto* web = new QPushButton(QStringLiteral("🗺 ") + koOrE("구글 지도", "Google Maps"), body);
        web->setObjectName(QStringLiteral("chronoTagMapWeb"));
        web->setFlat(true);
        // The address is made now and copied into the click handler, which therefore does not
        // depend on the constructor's locals.
        const QString address = ChronoMapPoints::searchAddress(shown, *ll);
        connect(web, &QPushButton::clicked, this, [this, address, shown] { openWebTab(this, address, shown); });
        col->addWidget(web, 0, Qt::AlignRight);
    }
    col->addSpacing(4);
    col->addWidget(tagLabel(isPlace ? koOrE("이 장소가 나오는 사건", "Events at this place")
                                    : koOrE("이 인물이 나오는 사건", "Events with this person"),
                            12, QColor(0x78838C), 400, body));
    col->addSpacing(8);

    for (const EvPtr& e : std::as_const(_events)) {
        // The handler holds its own shared pointer to the event, so the event stays alive as long
        // as its card.
        auto* card = new TagEventCard([host, e] { host->openFromTagList(e); }, body);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(8, 6, 8, 6);
        auto* stripe = new QWidget(card);
        stripe->setFixedSize(6, 34);
        const QColor c = host->_tColor(e->track());
        // Tracks without a colour of their own get a lighter grey stripe than their label.
        stripe->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;")
                                  .arg(c == QColor(0x616161) ? QStringLiteral("#9E9E9E") : c.name()));
        stripe->setObjectName(QStringLiteral("chronoTagStripe"));
        row->addWidget(stripe, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* t = tagLabel(e->title(), 14, QColor(0x1F2A30), 700, card);
        t->setObjectName(QStringLiteral("chronoTagEventTitle"));
        // Room for two lines and 2 pixels to spare: with a line spacing of 18 the title gets at
        // most 38 pixels, and further lines are not seen.
        t->setMaximumHeight(t->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(t);
        texts->addWidget(tagLabel(e->date() + QStringLiteral(" · ") + host->_tLabel(e->track()), 12, QColor(0x78838C), 400, card));
        row->addLayout(texts, 1);
        col->addWidget(card);
    }
    // Keeps a few cards at the top instead of spreading them over the height of the view.
    col->addStretch(1);
    // The body is handed over once its layout is complete; from here on the scroll area owns it.
    setWidget(body);
}

} // namespace zelvora
