#include "ui/pilgrimage/journey_cards.h"

#include "services/records/pilgrimage_store.h"
#include "services/shell/desk_tab_opener.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/records/journeys/journey_screen.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/theme/palette.h"
#include "util/json_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

QString journeyText(const nlohmann::ordered_json& map, const char* key) {
    const nlohmann::ordered_json* v = JsonText::member(map, key);
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
}

} // namespace

JourneyCards::JourneyCards(bool folded, std::function<void()> onHeader, QWidget* parent)
    : QWidget(parent), _folded(folded), _onHeader(std::move(onHeader)) {
    setObjectName(QStringLiteral("pilJourneys"));
    _col = new QVBoxLayout(this);
    _col->setContentsMargins(12, 8, 12, 0);
    hide();
    (void)_load();
}

QCoro::Task<> JourneyCards::_load() {
    QPointer<JourneyCards> self(this);
    JourneyDataList journeys = co_await JourneyData::loadAll();
    if (!self) co_return;
    setJourneys(std::move(journeys));
    Q_EMIT loaded();
}

int JourneyCards::visitedStops(const JourneyData& journey) {
    const PilgrimageStore& store = PilgrimageStore::instance();
    int n = 0;
    for (const JourneyStop& s : journey.stops())
        if (store.visited.contains(QStringLiteral("j:") + journey.id() + QLatin1Char(':') + s.id())) ++n;
    return n;
}

void JourneyCards::setJourneys(JourneyDataList journeys) {
    _journeys = std::move(journeys);
    _build();
}

void JourneyCards::_build() {
    while (QLayoutItem* item = _col->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!_journeys || _journeys->isEmpty()) {
        hide();
        return;
    }
    auto* head = new QPushButton(_t("따라가기", "Follow the journey") + QStringLiteral("  %1").arg(_journeys->size()), this);
    head->setObjectName(QStringLiteral("pilJourneysHeader"));
    head->setFlat(true);
    head->setIcon(IconPainter::icon(IconFamily::compact, _folded ? QStringLiteral("chevron_left") : QStringLiteral("expand_more"),
                                    palette::kBrand, 18));
    head->setLayoutDirection(Qt::RightToLeft);
    head->setStyleSheet(QStringLiteral("QPushButton { text-align: left; font-weight: bold; border: none; }"));
    connect(head, &QPushButton::clicked, this, [this] {
        if (_onHeader) _onHeader();
    });
    _col->addWidget(head);
    if (!_folded) {
        for (const JourneyData& j : *_journeys) {
            const DeskJourney desk{j.id(), journeyText(j.map(), "title_ko"), journeyText(j.map(), "title_en")};
            const int stops = int(j.stops().size());
            const QString line = deskJourneyTitle(desk) + QStringLiteral("\n") +
                                 _tf(QStringLiteral("%1곳 · 지도·연대표").arg(stops), "{0} places · map & timeline", {stops}) +
                                 QStringLiteral("   %1 / %2").arg(visitedStops(j)).arg(stops);
            auto* card = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("route"), palette::kBrand, 24), line, this);
            card->setObjectName(QStringLiteral("pilJourneyCard"));
            card->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px; border: 1px solid #E3E8EA; border-radius: 10px; }"));
            connect(card, &QPushButton::clicked, this, [this, desk, j] {
                if (DeskTabOpener::offers(DeskReach::journeyTab)) {
                    DeskTabOpener::openJourneyTab(desk, 0);
                } else if (DeskNavigator* nav = DeskNavigator::of(this)) {
                    (void)nav->push(JourneyScreen::page(j));
                }
            });
            _col->addWidget(card);
        }
    }
    show();
}

} // namespace zelvora
