/*
 * Shows a journey as a map with a card above a list of stops, or as a large map with detail boxes.
 * The state is a handful of fields such as _sel, _openBoxes, _sat, _full and _hdrUsed; handlers
 * change them and _rebuild brings the widgets into line. Camera moves go through _withMap, which
 * holds one action back until the map can take it. Coroutines keep a QPointer to the screen and
 * test it with _alive before they touch it again after a wait. At the end, an opener is registered
 * that pushes a journey page for other screens.
 */
#include "ui/records/journeys/journey_screen.h"

#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "services/journeys/journeys.h"
#include "services/records/pilgrimage_store.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/common/still_shown_guard.h"
#include "ui/desk/desk_navigator.h"
#include "ui/browser/inapp_browser_open.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/home/edge_swipe_back.h"
#include "ui/icons/icon_painter.h"
#include "ui/pilgrimage/holy_place_screen.h"
#include "ui/records/journeys/journey_photo.h"
#include "ui/records/journeys/journey_row_delegate.h"
#include "ui/records/journeys/journey_stop_editor.h"
#include "ui/records/journeys/journey_stop_model.h"
#include "ui/records/journeys/life_map_mobile_screen.h"
#include "ui/records/journeys/journey_stop_refs.h"
#include "util/json_text.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

constexpr const char* kJsSatKey = "map_sat";

// Gives no point for a stop without coordinates; callers then skip the stop or leave out the
// animated leg.
std::optional<GeoPoint> jsPlaceOf(const JourneyStop& s) {
    if (!s.mappable()) return std::nullopt;
    return GeoPoint{*s.lat(), *s.lng()};
}

} // namespace

// Half of the width less 60, held between 170 and 450: a width of 700 gives 320, 400 gives 170,
// and 1200 would give 570 and is held at 450.
double _photoH(double screenWidth) { return std::clamp((screenWidth - 60) * 0.5, 170.0, 450.0); }

// The widgets are made before the first _rebuild, which fills them. The task of _start is let go
// on purpose: the coroutine runs on by itself and checks after its waits whether the screen is
// still there.
JourneyScreen::JourneyScreen(JourneyData journey, std::optional<int> initialStop, QWidget* parent)
    : QWidget(parent), _journey(std::move(journey)), _initialStop(initialStop) {
    setObjectName(QStringLiteral("journeyScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#journeyScreen{background:#FAF8F4;}"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(_topBar());
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("journeyBody"));
    col->addWidget(_body, 1);
    _model = new JourneyStopModel(this, this);
    _buildBody();
    _yearDrawer();
    _rebuild();
    // Read on the next turn of the event loop, when the constructor has returned, because _readSat
    // may change the tiles and rebuild.
    QTimer::singleShot(0, this, [this] { _readSat(); });
    (void)_start();
}

// Set before the members and child widgets go, so _alive already answers no to anything that asks
// during the teardown.
JourneyScreen::~JourneyScreen() { _closed = true; }

// Returns the wrapper and not the screen, so this is what a navigator must be given. The swipe
// callback is held by the wrapper and therefore reaches the screen through a guarded pointer.
QWidget* JourneyScreen::page(JourneyData journey, std::optional<int> initialStop) {
    auto* screen = new JourneyScreen(std::move(journey), initialStop);
    QPointer<JourneyScreen> s(screen);
    EdgeSwipeBackOptions options;
    options.minStartX = 0;
    options.edgeWidth = kEdge;
    options.rightEdgeWidth = kEdge;
    options.minDistance = 80;
    options.onRightEdgeSwipe = [s] {
        if (s) s->_openDrawer();
    };
    auto* wrap = new EdgeSwipeBack(screen, options);
    wrap->setObjectName(QStringLiteral("journeySwipe"));
    return wrap;
}

// Both must hold: the destructor has not begun, and the guard still finds the widget alive. The
// guard takes a non-const widget, hence the cast.
bool JourneyScreen::_alive() const { return !_closed && StillShownGuard(const_cast<JourneyScreen*>(this)).alive(); }

QString JourneyScreen::pairText(const char* korean, const char* english) const {
    if (l10n().uiLanguage() == QStringLiteral("ko")) return QString::fromUtf8(korean);
    return l10n().tE(QString::fromUtf8(english));
}

// A stop s3 of journey abc gives "j:abc:s3". The same text keys the visited marks and serves as
// the id of the place made by _stopPlace, so another form would no longer find the marks already
// saved.
QString JourneyScreen::_key(const JourneyStop& stop) const {
    return QStringLiteral("j:") + _journey.id() + u':' + stop.id();
}

bool JourneyScreen::isVisitedStop(int index) const {
    if (index < 0 || index >= _shown().size()) return false;
    return PilgrimageStore::instance().visited.contains(_key(_shown()[index]));
}

// A heading appears only where the period differs from that of the stop before; a stop that
// continues a period gets an empty text. Where the period itself turns empty, the drawer gets a
// single space, which is not empty and so makes a blank bar, while the list gets nothing. A title
// equal to the period's own key counts as no title, and the stop's label is used instead.
QString JourneyScreen::periodHeading(int i, bool drawer) const {
    const QList<JourneyStop>& stops = _shown();
    if (i < 0 || i >= stops.size()) return {};
    const QString period = stops[i].period();
    if (i > 0 && stops[i - 1].period() == period) return {};
    if (period.isEmpty()) return drawer ? QStringLiteral(" ") : QString();
    const QString title = _journey.periodTitle(period);
    return title == period ? stops[i].periodLabel() : title;
}

// Starts from where the bar stands now, so a call during a running scroll turns it without a jump.
// The goal is clamped to the present range: content that has not yet taken its new height must be
// resized first, as _tapMarker does.
void JourneyScreen::_scrollBoxesTo(int value, int ms) {
    if (!_boxCtl || !_boxAnim) return;
    QScrollBar* bar = _boxCtl->verticalScrollBar();
    _boxAnim->stop();
    _boxAnim->setDuration(ms);
    _boxAnim->setStartValue(bar->value());
    _boxAnim->setEndValue(std::clamp(value, bar->minimum(), bar->maximum()));
    _boxAnim->start();
}

// Throws the old boxes away and makes new ones in the order of _openBoxes, so the boxes hold no
// state that has to survive a rebuild.
void JourneyScreen::_fillBoxes() {
    if (!_boxCol) return;
    for (const QPointer<QWidget>& box : std::as_const(_boxKeys))
        if (box) {
            // Hidden at once so that old and new boxes do not show together, but deleted later,
            // since the call may come from a button inside the box.
            _boxCol->removeWidget(box);
            box->hide();
            box->deleteLater();
        }
    _boxKeys.clear();
    const int n = int(_shown().size());
    for (int index : std::as_const(_openBoxes)) {
        // An index beyond the stops is passed over and stays in the list.
        if (index < 0 || index >= n) continue;
        QWidget* box = _detailBox(index);
        _boxKeys.insert(index, box);
        _boxCol->addWidget(box);
    }
    // The card and the boxes take turns: the card returns when the last box is closed.
    if (_card) _card->setVisible(_openBoxes.isEmpty());
    if (_closeDetails) _closeDetails->setVisible(!_openBoxes.isEmpty());
}

// Makes one box for a stop, with the photo, the event, the references and the actions. The buttons
// remember the index and not the stop, so the index must be in range here, and the methods they
// call test or clamp it again at the click.
QWidget* JourneyScreen::_detailBox(int index) {
    const JourneyStop& s = _shown()[index];
    const bool visited = isVisitedStop(index);
    auto* box = new QFrame(_boxCtl ? _boxCtl->widget() : this);
    box->setObjectName(QStringLiteral("journeyDetailBox"));
    box->setProperty("stop", index);
    box->setStyleSheet(QStringLiteral("#journeyDetailBox{background:white;border:1px solid %1;border-radius:14px;}")
                           .arg(index == _sel ? QStringLiteral("#B99A5B") : QStringLiteral("#E4E0D6")));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(12, 10, 12, 10);
    auto* head = new QHBoxLayout;
    auto* badge = new QLabel(QString::number(index + 1), box);
    badge->setObjectName(QStringLiteral("journeyBoxBadge"));
    badge->setFixedSize(28, 28);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:14px;font-weight:700;")
                             .arg(QColor::fromRgb(visited ? kGreen : kTeal).name()));
    head->addWidget(badge);
    auto* names = new QVBoxLayout;
    auto* name = new QLabel(s.name(), box);
    name->setObjectName(QStringLiteral("journeyBoxName"));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setStyleSheet(QStringLiteral("font-weight:700;font-size:15px;color:#1F3A44;"));
    names->addWidget(name);
    if (const QString line = jsJoined({s.dates(), s.place()}, QStringLiteral("  ·  ")); !line.isEmpty()) {
        auto* sub = new QLabel(line, box);
        sub->setTextFormat(Qt::PlainText);
        sub->setStyleSheet(QStringLiteral("color:#6B8590;font-size:12px;"));
        names->addWidget(sub);
    }
    head->addLayout(names, 1);
    auto* show = new QToolButton(box);
    show->setObjectName(QStringLiteral("journeyBoxShow"));
    show->setText(QStringLiteral("📍"));
    show->setToolTip(pairText("지도에서 보기", "Show on map"));
    connect(show, &QToolButton::clicked, this, [this, index] {
        _go(index);
        _scrollBoxesTo(0, 300);
    });
    head->addWidget(show);
    auto* close = new QToolButton(box);
    close->setObjectName(QStringLiteral("journeyBoxClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(pairText("닫기", "Close"));
    connect(close, &QToolButton::clicked, this, [this, index] {
        _openBoxes.removeAll(index);
        // The box's own button goes with it: rebuild once this click is over.
        QTimer::singleShot(0, this, [this] {
            if (_alive()) _rebuild();
        });
    });
    head->addWidget(close);
    col->addLayout(head);
    const std::optional<nlohmann::ordered_json> credit = _journey.creditOf(s.id());
    if (const std::optional<QString> photo = _journey.photoOf(s.id())) {
        // The first 24 px come off the body's width here, and the same again below for the box's
        // own margins of 12 on each side.
        const int w = std::max(40, (_body ? _body->width() : width()) - 24);
        const int h = int(_photoH(width()));
        // Boxes are made again at every rebuild; their photos are decoded once per size.
        const QString cacheKey = *photo + u'@' + QString::number(w) + u'x' + QString::number(h);
        // The size is part of the key, so another window width decodes the photo anew. A null
        // result is kept as well, which spares trying a photo that does not load at each rebuild.
        if (!_boxPhotos.contains(cacheKey)) _boxPhotos.insert(cacheKey, jrnSafeImage(*photo, h, w - 24, w - 24));
        const QPixmap image = _boxPhotos.value(cacheKey);
        auto* frame = new QLabel(box);
        frame->setObjectName(QStringLiteral("journeyBoxPhoto"));
        frame->setFixedHeight(h);
        frame->setAlignment(Qt::AlignCenter);
        // A photo that does not load leaves an empty area of its size.
        if (!image.isNull()) frame->setPixmap(image);
        col->addWidget(frame);
        if (!image.isNull() && credit && credit->is_object()) {
            // Taken from the model's role, so the box shows the same credit text as the list row.
            const QString caption = _model ? _model->data(_model->index(index), JourneyStopModel::CreditRole).toString() : QString();
            auto* chip = new QLabel(caption, frame);
            chip->setObjectName(QStringLiteral("journeyBoxCredit"));
            chip->setTextFormat(Qt::PlainText);
            chip->setStyleSheet(QStringLiteral("background:rgba(0,0,0,97);color:white;font-size:9px;padding:2px 6px;border-radius:6px;"));
            chip->adjustSize();
            // Placed from the computed sizes because the frame is not laid out yet: 6 px in from
            // the photo's right and lower edges, and at 0 when the text is wider than the photo.
            chip->move(std::max(0, w - 24 - chip->width() - 6), h - chip->height() - 6);
        }
    }
    if (!s.event().isEmpty()) {
        auto* event = new QLabel(s.event(), box);
        event->setObjectName(QStringLiteral("journeyBoxEvent"));
        event->setTextFormat(Qt::PlainText);
        event->setWordWrap(true);
        col->addWidget(event);
    }
    if (!s.refs().isEmpty()) col->addWidget(jrnRefsBox(this, s, box));
    // Two lines of actions, so a narrow window keeps them all in view.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(4);
    auto* more = new QHBoxLayout;
    more->setSpacing(4);
    int made = 0;
    // The first three buttons made go to the upper line and the others to the lower, so the order
    // of the calls below decides where a button stands. The optional ones for the source and the
    // photo source come after the third and cannot shift the first line.
    auto action = [box, actions, more, &made](const char* objectName, const QString& text, const QString& colour) {
        auto* b = new QToolButton(box);
        b->setObjectName(QString::fromLatin1(objectName));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setStyleSheet(QStringLiteral("QToolButton{border:none;color:%1;padding:4px;}").arg(colour));
        (made++ < 3 ? actions : more)->addWidget(b);
        return b;
    };
    connect(action("journeyBoxJournal", QStringLiteral("📝 ") + pairText("기록", "Journal"), QStringLiteral("#2F6F7E")), &QToolButton::clicked, this,
            [this, index] { (void)_openBox(index); });
    connect(action("journeyBoxVisit",
                   visited ? QStringLiteral("✔ ") + pairText("다녀옴", "Visited") : QStringLiteral("○ ") + pairText("방문 기록", "Mark visited"),
                   visited ? QStringLiteral("#3E8E5E") : QStringLiteral("#6B8590")),
            &QToolButton::clicked, this, [this, index] { (void)_toggleVisited(index); });
    connect(action("journeyBoxGoogle", QStringLiteral("🗺 ") + pairText("구글 지도", "Google Maps"), QStringLiteral("#2F6F7E")), &QToolButton::clicked,
            this, [this, index] { _google(index); });
    if (!s.sources().isEmpty()) {
        const QString url = s.sources().first();
        connect(action("journeyBoxSource", QStringLiteral("📖 ") + pairText("출처", "Source"), QStringLiteral("#2F6F7E")), &QToolButton::clicked,
                this, [this, url] { openInAppBrowser(this, url); });
    }
    if (credit && credit->is_object()) {
        const QString url = JsonText::field(*credit, "source_url");
        if (!url.isEmpty())
            connect(action("journeyBoxPhotoSource", QStringLiteral("📷 ") + pairText("사진 출처", "Photo source"), QStringLiteral("#2F6F7E")),
                    &QToolButton::clicked, this, [this, url] { openInAppBrowser(this, url); });
    }
    connect(action("journeyBoxEdit", (s.edited() ? QStringLiteral("✎ ") : QStringLiteral("✐ ")) + pairText("수정", "Edit"),
                   s.edited() ? QStringLiteral("#B07A2A") : QStringLiteral("#2F6F7E")),
            &QToolButton::clicked, this, [this, index] { (void)_editStop(index); });
    actions->addStretch(1);
    more->addStretch(1);
    col->addLayout(actions);
    col->addLayout(more);
    return box;
}

void JourneyScreen::_google(int index) {
    if (index < 0 || index >= _shown().size()) return;
    const JourneyStop& s = _shown()[index];
    openWebTab(this, jrnGoogleUrl(s), jrnGoogleTitle(s));
}

// Opens the editor without blocking and goes on when it is finished. The stop is saved or reset
// only after that, and a refusal or a failed save is shown as a message.
QCoro::Task<> JourneyScreen::_editStop(int index) {
    if (index < 0 || index >= _shown().size()) co_return;
    QPointer<JourneyScreen> self(this);
    // A copy, because the wait can be long and a reference into the list might not last; save and
    // reset also get the stop as it was when the editor opened.
    const JourneyStop stop = _shown()[index];
    const QString journeyId = _journey.id();
    QPointer<JourneyStopEditor> dialog(new JourneyStopEditor(stop, this));
    SignalWait closed;
    // Both endings are set up before the dialog opens, so that no early finish is missed: the
    // dialog's own signal, or the screen going away.
    closed.endOn(dialog.data(), &QDialog::finished);
    closed.endWhenGone(this);
    dialog->open();
    // Gone: the screen and its dialog are being deleted, and nothing of them is touched.
    if (co_await closed != SignalWait::End::signal || !dialog || !self) co_return;
    // The result is read out before the dialog is given up for deletion.
    const JourneyStopEditor::Outcome outcome = dialog->outcome();
    const JrnEditorCopy copy = dialog->copy();
    dialog->deleteLater();
    if (outcome == JourneyStopEditor::Outcome::none || !self || !self->_alive()) co_return;
    try {
        if (outcome == JourneyStopEditor::Outcome::reset) {
            JourneyEdits::instance().reset(journeyId, stop);
        } else if (const std::optional<QString> refusal = jrnEditorRefusal(copy)) {
            // Nothing is stored after a refusal, and the editor is already closed by now.
            TimedSnackBar::showIn(self->window(), *refusal);
            co_return;
        } else {
            JourneyEdits::instance().save(journeyId, stop, jrnEditorValues(copy, l10n().uiLanguage() == QStringLiteral("ko")));
        }
    } catch (const std::exception& e) {
        TimedSnackBar::showIn(self->window(), QString::fromUtf8(e.what()));
    }
    if (self && self->_alive()) {
        // The stop's rows change their height with their references.
        Q_EMIT self->_model->layoutChanged();
        self->_rebuild();
    }
}

// Tests the click areas in turn, and the first that contains the point wins. What no area claims
// counts as a click on the card, so a new action needs its test before the last two calls.
void JourneyScreen::_rowClicked(const QModelIndex& index, const QPoint& at) {
    if (!index.isValid() || !_list) return;
    const int row = index.row();
    // visualRect answers in the viewport's coordinates, so the point must be given in them too.
    const QRect rect = _list->visualRect(index);
    const bool heading = !index.data(JourneyStopModel::HeadingRole).toString().isEmpty();
    // The circle on the timeline selects with the header unfolded; the actions act; a reference
    // line opens its address or paragraph; the rest of the card selects and opens the journal.
    if (at.x() < rect.left() + 50 && at.y() >= rect.top() + (heading ? kJsHeadingH : 0)) {
        _go(row, true);
        return;
    }
    if (JourneyRowDelegate::visitRect(rect, index).contains(at)) {
        (void)_toggleVisited(row);
        return;
    }
    if (const QString url = index.data(JourneyStopModel::SourceRole).toString();
        !url.isEmpty() && JourneyRowDelegate::sourceRect(rect, index).contains(at)) {
        openInAppBrowser(this, url);
        return;
    }
    if (JourneyRowDelegate::googleRect(rect, index).contains(at)) {
        _google(row);
        return;
    }
    if (JourneyRowDelegate::editRect(rect, index).contains(at)) {
        (void)_editStop(row);
        return;
    }
    const QVariantList refs = index.data(JourneyStopModel::RefLinesRole).toList();
    for (int k = 0; k < refs.size(); ++k) {
        if (!JourneyRowDelegate::refLineRect(rect, index, k).contains(at)) continue;
        const QVariantMap line = refs[k].toMap();
        const QString kind = line.value(QStringLiteral("kind")).toString();
        if (kind == QLatin1String("link")) {
            openInAppBrowser(this, line.value(QStringLiteral("url")).toString());
        } else if (kind == QLatin1String("lib")) {
            // The line carries only a position among the stop's library references. That list is
            // built again here, and the position is tested before use.
            const QList<JrnLibLine> libs = jrnLibLines(_shown()[row]);
            const int which = line.value(QStringLiteral("lib")).toInt();
            if (which >= 0 && which < libs.size()) {
                // Copied out first: the list is const, so moving straight from it would not move
                // anything.
                nlohmann::ordered_json lib = libs[which].lib;
                QString url = libs[which].url;
                (void)jrnOpenLibrary(this, std::move(lib), std::move(url));
            }
        }
        // A line without an address does nothing.
        return;
    }
    _go(row);
    (void)_openBox(row);
}

void JourneyScreen::_applyTiles() {
    if (!_map) return;
    // The life map's tile settings: every map of the journeys draws the same sources.
    const LifeMapTileSettings& tiles = lifeMapTileSettings();
    _map->setTileTemplate(_sat ? tiles.satellite.tileTemplate : tiles.street.tileTemplate);
    _map->setPackageId(tiles.packageId);
    _map->update();
}

QString JourneyScreen::attributionText() const {
    const LifeMapTileSettings& tiles = lifeMapTileSettings();
    return _sat ? tiles.satellite.attribution : tiles.street.attribution;
}

// Prepares the text, fonts and size for the markers layer, which only draws them. An index out of
// range gives an empty card.
JourneyScreen::HoverCard JourneyScreen::_hoverCard(int index) const {
    HoverCard card;
    if (index < 0 || index >= _shown().size()) return card;
    const JourneyStop& s = _shown()[index];
    constexpr int kWidth = 170;
    if (const std::optional<QString> photo = _journey.photoOf(s.id())) {
        // Decoded at the first hover over a stop and kept by its index, so later paints reuse it,
        // a null result included.
        if (!_hoverPhotos.contains(index)) _hoverPhotos.insert(index, jrnSafeImage(*photo, 58, kWidth, 340));
        card.photo = _hoverPhotos.value(index);
    }
    QFont bold = font();
    bold.setPixelSize(12);
    bold.setBold(true);
    QFont small = font();
    small.setPixelSize(11);
    // Measures the text wrapped at the width the layer draws it in, the card's width less 16, and
    // keeps at most maxLines of it.
    auto add = [&card](const QString& text, const QFont& f, int maxLines) {
        const QFontMetrics fm(f);
        QString shown = text;
        const QRect wrapped = fm.boundingRect(QRect(0, 0, kWidth - 16, 100000), Qt::TextWordWrap, text);
        int lines = std::max(1, int(std::ceil(double(wrapped.height()) / fm.lineSpacing())));
        if (lines > maxLines) {
            // Cut to the lines that fit, with an ellipsis.
            lines = maxLines;
            while (shown.size() > 1 &&
                   fm.boundingRect(QRect(0, 0, kWidth - 16, 100000), Qt::TextWordWrap, shown + QChar(0x2026)).height() > lines * fm.lineSpacing())
                shown.chop(std::max<qsizetype>(1, shown.size() / 16));
            shown += QChar(0x2026);
        }
        card.lines << HoverCard::Line{shown, f, lines * fm.lineSpacing()};
    };
    add(QString::number(index + 1) + QStringLiteral(". ") + s.name(), bold, 3);
    if (const QString line = jsJoined({s.dates(), s.place()}, QStringLiteral(" · ")); !line.isEmpty()) add(line, small, 2);
    // Without a photo the event may use the room for twice as many lines.
    if (!s.event().isEmpty()) add(s.event(), small, card.photo.isNull() ? 8 : 4);
    int h = card.photo.isNull() ? 0 : card.photo.height();
    // The 4 px after each line match the layer's drawing. A photo of 58 px with lines of 15 and 14
    // px gives 58 + 19 + 18 + 6 = 101.
    for (const HoverCard::Line& line : card.lines) h += line.height + 4;
    card.size = QSize(kWidth, h + 6);
    return card;
}

void JourneyScreen::_fillCard() {
    if (!_card || _shown().isEmpty()) return;
    const int n = int(_shown().size());
    const JourneyStop& s = _shown()[std::clamp(_sel, 0, n - 1)];
    // _sel counts from 0 and the chip from 1, so the third of nine stops reads "3 / 9".
    _chip->setText(QString::number(_sel + 1) + QStringLiteral(" / ") + QString::number(n));
    _cardDates->setText(s.dates());
    // The buttons go by the place in the list, so stops without coordinates count here, unlike in
    // _focusPrev and _focusNext.
    _prevBtn->setEnabled(_sel >= 1);
    _nextBtn->setEnabled(_sel < n - 1);
    _cardName->setText(s.name());
    QString place = s.place();
    if (!place.isEmpty() && s.approx()) place += pairText("  · 위치는 대략", "  · approx. location");
    _cardPlace->setText(place);
}

// Folds the header by sliding it up behind a clip, not by shrinking it. With a height of 800 the
// map takes 272; with a card of 100 the header is 372 high, and when 150 of it are used up it sits
// at -150 and the clip shows 222.
void JourneyScreen::_layoutHeader() {
    // The 62 is what the row delegate takes off a row's width for its card, so photos are made as
    // wide as they are drawn. This stands before the early return because the list needs it
    // without a header too.
    if (_list && _model) _model->setPhotoSize(std::max(0, _list->viewport()->width() - 62), int(_photoH(width())));
    if (!_hdrClip || !_header) return;
    const int mapH = int(std::round(height() * 0.34));
    _map->setFixedHeight(std::max(1, mapH));
    const int full = mapH + (_card ? _card->sizeHint().height() : 0);
    _header->setGeometry(0, -int(std::round(_hdrUsed)), _body->width(), full);
    const int shown = (_hdrUsed > 0 && _hdrH > 0) ? int(std::round(std::max(0.0, _hdrH - _hdrUsed))) : full;
    _hdrClip->setFixedHeight(shown);
}

void JourneyScreen::_placeOverlays() {
    if (_full && _boxCtl && _mapBox) {
        // The body keeps its size across the modes; the new scroll view may not be laid out yet.
        _mapBox->setFixedHeight(std::max(1, _body->height()));
        if (_card) {
            const QSize hint(_mapBox->width() - 20, _card->sizeHint().height());
            _card->setGeometry(10, _mapBox->height() - 10 - hint.height(), hint.width(), hint.height());
        }
        // Works from the right edge inwards: the first button ends 10 px before it, the next 8 px
        // further left. A hidden button takes no room, so the other moves up into its place.
        int right = _body->width() - 10;
        for (QPushButton* b : {_backToList, _closeDetails}) {
            if (!b) continue;
            b->adjustSize();
            b->move(right - b->width(), 10);
            b->raise();
            if (!b->isHidden()) right -= b->width() + 8;
        }
    }
    if (_drawer) {
        // 84 percent of the width and at most 400 px: a window of 360 gives 302, one of 600 gives
        // 400.
        const int w = std::min(400, int(width() * 0.84));
        _drawer->setGeometry(width() - w, 0, w, height());
        _drawer->raise();
    }
}

// Brings the whole screen into line with its fields and may be called after any change to them.
// The card is filled before the header is laid out, since the card's height is part of the
// header's, and the photo size is set there before the model refreshes its rows. rebuilt goes out
// last, when all of this is done.
void JourneyScreen::_rebuild() {
    _satBtn->setText(_sat ? QStringLiteral("🗺") : QStringLiteral("🛰"));
    _satBtn->setToolTip(_sat ? pairText("지도로 보기", "Map view") : pairText("위성으로 보기", "Satellite view"));
    _fullBtn->setText(_full ? QStringLiteral("⤡") : QStringLiteral("⤢"));
    _fullBtn->setToolTip(_full ? pairText("원래대로", "Back to list") : pairText("지도 크게", "Full-screen map"));
    _fillCard();
    _fillBoxes();
    _layoutHeader();
    _placeOverlays();
    if (_model) _model->refresh();
    if (_map) _map->update();
    if (_drawerList) {
        for (int r = 0; r < _drawerList->count(); ++r) {
            QListWidgetItem* item = _drawerList->item(r);
            const int stop = item->data(Qt::UserRole).toInt();
            // Heading rows carry -1 and have no badge.
            if (stop < 0) continue;
            item->setBackground(stop == _sel ? QColor::fromRgb(0xFFF6E3) : QColor(Qt::transparent));
            // A visit outranks the selection: a selected stop that was visited keeps its green
            // badge, and only the row's background tells that it is selected.
            const QRgb badge = isVisitedStop(stop) ? kGreen : stop == _sel ? kGold : kTeal;
            // Only a row whose badge changes is drawn again.
            if (item->data(Qt::UserRole + 2).toUInt() == badge && !item->icon().isNull()) continue;
            item->setData(Qt::UserRole + 2, badge);
            QPixmap icon(59, 59);
            icon.fill(Qt::transparent);
            QPainter p(&icon);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(5, 5, 54, 54), 10, 10);
            p.setClipPath(clip);
            p.drawPixmap(5, 5, item->data(Qt::UserRole + 1).value<QPixmap>());
            // The clip holds for the thumbnail alone; the badge reaches beyond its corner and
            // would be cut.
            p.setClipping(false);
            p.setPen(QPen(Qt::white, 1.5));
            p.setBrush(QColor::fromRgb(badge));
            p.drawEllipse(QRectF(0.75, 0.75, 18.5, 18.5));
            QFont f = p.font();
            f.setPixelSize(10);
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QString::number(stop + 1));
            p.end();
            item->setIcon(QIcon(icon));
        }
    }
    Q_EMIT rebuilt();
}

void JourneyScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layoutHeader();
    _placeOverlays();
}

// Does nothing when the stored choice is the one already showing, which spares a change of tiles
// and a rebuild.
void JourneyScreen::_readSat() {
    if (!_alive()) return;
    try {
        const bool stored = Preferences::instance().getBool(QString::fromLatin1(kJsSatKey)).value_or(false);
        if (stored != _sat) {
            _sat = stored;
            _applyTiles();
            _rebuild();
        }
    } catch (const std::exception&) {
        // A wrongly typed value reads as the default.
    }
}

// Runs the opening in order: load the visits, rebuild, show the whole route, and then, when a
// first stop was asked for, wait a moment and move to it. fitted and started mark the two points
// at which others can rely on the camera having been given its move.
QCoro::Task<> JourneyScreen::_start() {
    QPointer<JourneyScreen> self(this);
    try {
        co_await PilgrimageStore::instance().load();
    } catch (const std::exception&) {
        // Without the journal no stop reads as visited; the screen works on.
    }
    if (!self || !self->_alive()) co_return;
    self->_rebuild();
    // A wait of no length still gives the event loop a turn, so queued layout work can run before
    // the route is fitted to the map.
    auto frame = sleepFor(std::chrono::milliseconds(0), self.data());
    if (!co_await frame || !self || !self->_alive()) co_return;
    self->_fitAll();
    Q_EMIT self->fitted();
    // A slot connected to fitted may have closed the screen, so it is tested again although
    // nothing was awaited.
    if (!self || !self->_alive()) co_return;
    if (self->_initialStop) {
        auto wait = sleepFor(std::chrono::milliseconds(kInitialWaitMs), self.data());
        if (!co_await wait || !self || !self->_alive()) co_return;
        self->_go(*self->_initialStop, true);
    }
    Q_EMIT self->started();
}

// Selects a stop, clamped to the list, and moves the map to it. With reveal the folded header
// opens fully; otherwise it stays as it is.
void JourneyScreen::_go(int index, bool reveal) {
    const QList<JourneyStop>& stops = _shown();
    if (stops.isEmpty()) return;
    const int n = int(stops.size());
    const int target = std::clamp(index, 0, n - 1);
    // Taken before _sel changes below, because the animated leg starts at the old stop.
    const std::optional<GeoPoint> oldPlace = (_sel >= 0 && _sel < n) ? jsPlaceOf(stops[_sel]) : std::nullopt;
    const std::optional<GeoPoint> newPlace = jsPlaceOf(stops[target]);
    // A leg runs only between two different stops that both have coordinates. Selecting the same
    // stop again, or one without a place, clears the old leg.
    const bool animated = oldPlace && newPlace && target != _sel;
    if (animated) {
        _segFromLabel = (_sel >= 0 && _sel < n) ? stops[_sel].place() : QString();
        _segToLabel = stops[target].place();
        _segFrom = oldPlace;
        _segTo = newPlace;
        // Goes up with each animated leg, so the same leg shown twice carries two different keys.
        ++_segKey;
        if (_seg) _seg->show(_segKey, {*oldPlace, *newPlace, QColor::fromRgb(kPathViolet), 900, _segFromLabel, _segToLabel});
    } else {
        _segFrom.reset();
        _segTo.reset();
        if (_seg) _seg->clear();
    }
    _sel = target;
    if (reveal) _hdrUsed = 0;
    _rebuild();
    if (newPlace) {
        // A place known only roughly is shown from further out.
        const double zoom = stops[target].approx() ? 10 : 15;
        const std::optional<GeoPoint> from = animated ? oldPlace : std::nullopt;
        const GeoPoint to = *newPlace;
        // The points are captured by value, since the action may have to wait for the map and run
        // long after this call.
        _withMap([this, from, to, zoom] {
            if (!_map) return false;
            mapMoveShowBoth(*_map, from, to, zoom, {}, zoom);
            return true;
        });
    }
}

// Selects a stop without unfolding the header and scrolls its row near the top of the list.
void JourneyScreen::_goReveal(int index) {
    _go(index, false);
    if (!_list || _shown().isEmpty()) return;
    // Read back from _sel, because _go may have clamped the index.
    const int target = _sel;
    // Rows have known positions, so the row is scrolled to straight away.
    const QRect rect = _list->visualRect(_model->index(target));
    QScrollBar* bar = _list->verticalScrollBar();
    // The row's top is relative to the viewport, so the bar's value is added. At 600, with the row
    // at 250 in a viewport 500 high, the goal is 600 + 250 - 20 = 830, which leaves 4 percent of
    // the view above the row.
    const int top = bar->value() + rect.top() - int(_list->viewport()->height() * 0.04);
    const int to = std::clamp(top, bar->minimum(), bar->maximum());
    _reveal->stop();
    _reveal->setStartValue(bar->value());
    _reveal->setEndValue(to);
    _reveal->start();
}

// An action returns true when it is done and false when the map cannot take it yet; then it is
// kept for _onMapReady. There is one slot, so a later waiting action replaces an earlier one and
// only the last wish is carried out.
void JourneyScreen::_withMap(std::function<bool()> action) {
    if (!action) return;
    if (!action()) _pendingMap = std::move(action);
}

void JourneyScreen::_onMapReady() {
    // The slot is emptied before the action runs, because _withMap may put the same action back
    // into it. A moved-from function has no defined content, hence the explicit reset.
    std::function<bool()> action = std::move(_pendingMap);
    _pendingMap = nullptr;
    if (!action) return;
    // Run on the next turn, when the map has finished the work that led to this call.
    QTimer::singleShot(0, this, [this, action] {
        if (_alive()) _withMap(action);
    });
}

void JourneyScreen::_fitAll() {
    _withMap([this] { return _fitAllNow(); });
}

// False keeps the action waiting, so a journey without any mapped stop must answer true, as there
// is nothing to wait for. A single point has no extent to fit and gets a fixed zoom of 12.
bool JourneyScreen::_fitAllNow() {
    if (!_map || !_map->ready()) return false;
    QList<GeoPoint> points;
    for (const JourneyStop& s : _shown())
        if (const auto p = jsPlaceOf(s)) points << *p;
    if (points.size() > 1) return _map->fitBounds(points, QMarginsF(36, 36, 36, 36), 0, TileMapView::kMaxZoom);
    if (points.size() == 1) _map->moveTo(points.first(), 12);
    return true;
}

// Changes the view first and stores the choice afterwards, so a failed write costs only the memory
// of it.
void JourneyScreen::_toggleSat() {
    _sat = !_sat;
    _applyTiles();
    _rebuild();
    try {
        Preferences::instance().setBool(QString::fromLatin1(kJsSatKey), _sat);
    } catch (const std::exception&) {
        // The switch holds for this screen even when the preference cannot be written.
    }
}

// The open boxes, the hover and the folded header belong to the layout being left, so they are
// cleared before the body is built anew and filled.
void JourneyScreen::_toggleFull() {
    _full = !_full;
    _openBoxes.clear();
    _hover.reset();
    _hdrUsed = 0;
    _buildBody();
    _rebuild();
}

// Splits a scroll between the header and the list and returns the part left for the list. Moving
// towards the end folds the header first: with a height of 300 and 280 used, -50 folds the last 20
// and leaves -30. Moving back unfolds it only when the list stands at its top, with half a pixel
// of tolerance: +50 with 20 used gives 20 to the header and 30 to the list.
double JourneyScreen::_consumeHdr(double listOffset, double listMinExtent, double delta) {
    if (_header && _header->height() > 0) {
        // The header's full height, folded or not, because _layoutHeader moves it and leaves its
        // size alone.
        const double measured = _header->height();
        if (measured > 0) _hdrH = measured;
    }
    if (delta < 0 && _hdrUsed < _hdrH) {
        const double take = std::min(-delta, _hdrH - _hdrUsed);
        _hdrUsed += take;
        _rebuild();
        return delta + take;
    }
    if (delta > 0 && _hdrUsed > 0 && listOffset <= listMinExtent + 0.5) {
        const double give = std::min(delta, _hdrUsed);
        _hdrUsed -= give;
        _rebuild();
        return delta - give;
    }
    return delta;
}

void JourneyScreen::_scrollListBy(double delta) {
    if (!_list) return;
    QScrollBar* bar = _list->verticalScrollBar();
    const double rest = _consumeHdr(bar->value(), bar->minimum(), delta);
    // A negative offset (finger moving up) scrolls towards the list's end.
    bar->setValue(bar->value() - int(std::round(rest)));
}

// Listens in on the map and on the list's viewport. Returning true keeps an event from the watched
// widget; map events return false unless a key or a tap on a marker was used up here, so the map's
// own dragging goes on working.
bool JourneyScreen::eventFilter(QObject* watched, QEvent* event) {
    if (_map && watched == _map) {
        if (event->type() == QEvent::KeyPress) {
            // Left and right step to the neighbour stops on the map.
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
                const std::optional<int> to = key->key() == Qt::Key_Left ? _focusPrev() : key->key() == Qt::Key_Right ? _focusNext() : std::nullopt;
                if (to) {
                    _go(*to);
                    return true;
                }
                // Without a neighbour that way, and up and down, the arrows pan a quarter of the view.
                const int k = key->key();
                if (k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down) {
                    // Degrees of longitude in one pixel: the world is one tile wide at zoom 0 and
                    // doubles with each level. With tiles of 256 px, zoom 2 makes it 1024 px and a
                    // pixel about 0.35 degrees.
                    const double perPixel = 360.0 / (TileMapView::kTileSize * std::pow(2.0, _map->zoom()));
                    const double dx = k == Qt::Key_Left ? -0.25 * _map->width() : k == Qt::Key_Right ? 0.25 * _map->width() : 0;
                    // Up adds latitude although screen heights grow downwards, so the signs are
                    // the reverse of those for a pixel offset.
                    const double dy = k == Qt::Key_Up ? 0.25 * _map->height() : k == Qt::Key_Down ? -0.25 * _map->height() : 0;
                    // On this projection a pixel covers fewer degrees of latitude away from the
                    // equator, by the cosine of the latitude; at 60 degrees it is half. The clamp
                    // keeps the centre off the poles, where the projection has no end.
                    const double lat = std::clamp(_map->centerLat() + dy * perPixel * std::cos(_map->centerLat() * M_PI / 180), -85.0, 85.0);
                    _map->setCenter(lat, _map->centerLng() + dx * perPixel);
                    return true;
                }
            }
        }
        if (event->type() == QEvent::MouseButtonPress) {
            _mapPressAt = static_cast<QMouseEvent*>(event)->position();
        } else if (event->type() == QEvent::MouseButtonRelease && _mapPressAt) {
            const QPointF at = static_cast<QMouseEvent*>(event)->position();
            // Less than 6 px between press and release is a tap; anything longer was a drag of the
            // map and selects nothing.
            const bool tap = QLineF(at, *_mapPressAt).length() < 6;
            _mapPressAt.reset();
            if (tap)
                if (const std::optional<int> hit = _markerAt(at)) {
                    _tapMarker(*hit);
                    return true;
                }
        } else if (event->type() == QEvent::MouseMove) {
            const std::optional<int> hit = _markerAt(static_cast<QMouseEvent*>(event)->position());
            // Repaints only when the pointer enters or leaves a marker, not at each move.
            if (hit != _hover) {
                _hover = hit;
                _map->setCursor(hit ? Qt::PointingHandCursor : Qt::ArrowCursor);
                _map->update();
            }
        } else if (event->type() == QEvent::Leave && _hover) {
            _hover.reset();
            _map->update();
        }
        return false;
    }
    if (_list && watched == _list->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            _dragAt = static_cast<QMouseEvent*>(event)->position();
            // Keeps the place of the press, while _dragAt follows the pointer from move to move.
            _listPressAt = *_dragAt;
            break;
        case QEvent::MouseMove:
            if (_dragAt) {
                const QPointF at = static_cast<QMouseEvent*>(event)->position();
                const double delta = at.y() - _dragAt->y();
                _dragAt = at;
                if (delta != 0) _scrollListBy(delta);
                // A move with the button down is used up here, so the list does not also act on
                // it. Press and release pass through, and the list still sees its clicks.
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            _dragAt.reset();
            break;
        case QEvent::Wheel: {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            // A device that reports pixels is followed exactly; otherwise a wheel notch of 120
            // units counts as 48 px.
            const double delta = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 120.0 * 48;
            if (delta != 0) _scrollListBy(delta);
            // Kept from the list even when nothing moved, since the list would otherwise scroll by
            // itself and pass by the folding of the header.
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Looks the lines up by journey, then stop, then language. A level that is missing or is not an
// object gives an empty list and no error. The Korean interface takes the Korean lines even when
// there are none; the others prefer the English ones.
QStringList JourneyScreen::_pathSources(const JourneyStop& stop) const {
    const nlohmann::ordered_json& all = JourneyData::pathSources();
    const std::string jid = _journey.id().toStdString();
    const std::string sid = stop.id().toStdString();
    if (!all.is_object() || !all.contains(jid) || !all[jid].is_object()) return {};
    const nlohmann::ordered_json& byStop = all[jid];
    if (!byStop.contains(sid) || !byStop[sid].is_object()) return {};
    const nlohmann::ordered_json& entry = byStop[sid];
    auto listOf = [&entry](const char* key) {
        // A missing key gives an empty list, and an entry that is not a text is shown as its JSON.
        QStringList out;
        if (entry.contains(key) && entry[key].is_array())
            for (const auto& item : entry[key])
                out << (item.is_string() ? QString::fromStdString(item.get<std::string>()) : QString::fromStdString(item.dump()));
        return out;
    };
    const QStringList ko = listOf("ko");
    if (l10n().uiLanguage() == QStringLiteral("ko")) return ko;
    QStringList en = listOf("en");
    if (!en.isEmpty()) return en;
    // The Korean lines in English: the source-name table, else the fixed rules.
    QStringList out;
    for (const QString& line : ko) out << tavirSource(line);
    return out;
}

// Gives the mapped stops for the path player and the position at which to start among them. That
// position counts only mapped stops: if the second of five has no place and the fourth is
// selected, the start is 2, while the stop keeps its number 4. A selected stop without a place
// leaves the start at 0.
std::pair<QList<PathStop>, int> JourneyScreen::_pathStops() const {
    QList<PathStop> out;
    int start = 0;
    const QList<JourneyStop>& stops = _shown();
    QPointer<JourneyScreen> self(const_cast<JourneyScreen*>(this));
    for (int i = 0; i < stops.size(); ++i) {
        const JourneyStop& s = stops[i];
        const std::optional<GeoPoint> pos = jsPlaceOf(s);
        if (!pos) continue;
        if (i == _sel) start = int(out.size());
        PathStop p;
        p.pos = *pos;
        p.num = i + 1;
        p.title = s.name();
        p.sub = jsJoined({s.dates(), s.place()}, QStringLiteral(" · "));
        p.event = s.event();
        p.place = s.place();
        p.photo = _journey.photoOf(s.id());
        // Looked up only when asked for. The stop is copied and the screen guarded, so the
        // function can be kept longer than the screen lives.
        p.sources = [self, s] { return self ? self->_pathSources(s) : QStringList(); };
        out << p;
    }
    return {out, start};
}

void JourneyScreen::_openPath() {
    auto [stops, start] = _pathStops();
    // A path needs at least two mapped stops; with fewer nothing opens.
    if (stops.size() <= 1) return;
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) return;
    PathPlayerScreen::Params params;
    params.title = _journey.title();
    params.stops = std::move(stops);
    params.startIndex = start;
    params.satellite = _sat;
    const LifeMapTileSettings& tiles = lifeMapTileSettings();
    params.streetTileUrl = tiles.street.tileTemplate;
    params.satelliteTileUrl = tiles.satellite.tileTemplate;
    params.tilePackageId = tiles.packageId;
    params.accent = QColor::fromRgb(kTeal);
    (void)nav->push(PathPlayerScreen::build(std::move(params)));
}

// The drawer's rows are made when it first opens: a long journey's thumbnails cost its first frame.
void JourneyScreen::_fillDrawer() {
    // Rows already there mean the drawer was filled before, so later openings cost nothing.
    if (!_drawerList || _drawerList->count() > 0) return;
    const int n = int(_shown().size());
    for (int i = 0; i < n; ++i) {
        const JourneyStop& s = _shown()[i];
        const QString bar = periodHeading(i, true);
        if (!bar.isEmpty()) {
            auto* item = new QListWidgetItem(bar.trimmed(), _drawerList);
            // The -1 tells _rebuild and the click handler that this row is a heading and not a
            // stop.
            item->setData(Qt::UserRole, -1);
            item->setFlags(Qt::NoItemFlags);
            item->setBackground(QColor::fromRgb(0xF1ECE0));
        }
        const QString year = s.from().size() >= 4 ? s.from().left(4) : QString();
        QPixmap thumb(54, 54);
        thumb.fill(QColor::fromRgb(0xE3EDEF));
        if (const std::optional<QString> photo = _journey.photoOf(s.id())) {
            QImageReader reader(AssetBundle::rootFolder() + u'/' + *photo);
            const QSize size = reader.size();
            // Read at 160 px wide and not at full size: a photo of 1600 x 1200 comes in as 160 x
            // 120, then becomes 72 x 54, and the clip in _rebuild cuts it to the square.
            if (size.isValid() && size.width() > 0) reader.setScaledSize(QSize(160, std::max(1, size.height() * 160 / size.width())));
            const QImage img = reader.read();
            if (!img.isNull()) thumb = QPixmap::fromImage(img.scaled(54, 54, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        } else {
            QPainter p(&thumb);
            p.drawPixmap(15, 15, IconPainter::pixmap(IconFamily::line, QStringLiteral("map"), QColor::fromRgb(0x9DB3BA), 24, 1.0));
        }
        auto* item = new QListWidgetItem(year + QStringLiteral("   ") + s.name() + u'\n' + jsJoined({s.dates(), s.place()}, QStringLiteral(" · ")),
                                         _drawerList);
        item->setData(Qt::UserRole, i);
        // Kept without a badge, because the badge changes with visits and selection; _rebuild
        // paints both into the row's icon.
        item->setData(Qt::UserRole + 1, thumb);
    }
    // Gives the new rows their icons, which are still null at this point.
    _rebuild();
}

// Builds the drawer hidden, as a child of the screen and outside its layout, so _placeOverlays has
// to give it its place. The list stays empty until _fillDrawer.
void JourneyScreen::_yearDrawer() {
    _drawer = new QWidget(this);
    _drawer->setObjectName(QStringLiteral("journeyDrawer"));
    _drawer->setAttribute(Qt::WA_StyledBackground, true);
    _drawer->setStyleSheet(QStringLiteral("#journeyDrawer{background:#FAF8F4;border-left:1px solid #E4E0D6;}"));
    auto* col = new QVBoxLayout(_drawer);
    col->setContentsMargins(0, 8, 0, 0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(12, 0, 6, 0);
    const int n = int(_shown().size());
    const QString count = l10n().uiLanguage() == QStringLiteral("ko")
                              ? QStringLiteral("연도별 ") + QString::number(n) + QStringLiteral("곳")
                              : l10n().tF(QStringLiteral("{0} places by year"), {n});
    auto* title = new QLabel(_journey.title() + u'\n' + count, _drawer);
    title->setObjectName(QStringLiteral("journeyDrawerTitle"));
    head->addWidget(title, 1);
    auto* close = new QToolButton(_drawer);
    close->setObjectName(QStringLiteral("journeyDrawerClose"));
    close->setText(QStringLiteral("✕"));
    connect(close, &QToolButton::clicked, this, [this] { _closeDrawer(); });
    head->addWidget(close);
    col->addLayout(head);
    _drawerList = new QListWidget(_drawer);
    _drawerList->setObjectName(QStringLiteral("journeyDrawerList"));
    // The thumbnail and, 5 px outside its top left corner, the stop's number badge.
    _drawerList->setIconSize(QSize(59, 59));
    _drawerList->setFrameShape(QFrame::NoFrame);
    connect(_drawerList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int stop = item->data(Qt::UserRole).toInt();
        if (stop < 0) return;
        _closeDrawer();
        // Moves on the next turn, when the list has finished with the click and the drawer is out
        // of the way.
        QTimer::singleShot(0, this, [this, stop] {
            if (_alive()) _go(stop, true);
        });
    });
    col->addWidget(_drawerList, 1);
    _drawer->hide();
}

// Shows the new mark at once and saves afterwards. If the save fails, the mark is put back as it
// was and the reason is shown.
QCoro::Task<> JourneyScreen::_toggleVisited(int index) {
    if (index < 0 || index >= _shown().size()) co_return;
    QPointer<JourneyScreen> self(this);
    const QString key = _key(_shown()[index]);
    QHash<QString, qint64>& visited = PilgrimageStore::instance().visited;
    // The old time is kept, not just the fact of a visit, so undoing a removal restores the same
    // moment.
    const std::optional<qint64> before = visited.contains(key) ? std::optional<qint64>(visited.value(key)) : std::nullopt;
    if (before) visited.remove(key);
    else visited.insert(key, QDateTime::currentMSecsSinceEpoch());
    _rebuild();
    QString failure;
    try {
        co_await PilgrimageStore::instance().save();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Comes before the test for the screen: the store is shared, and its marks must be put right
    // even when this screen has closed in the meantime.
    if (!failure.isEmpty()) {
        // What shows stays what the journal holds.
        QHash<QString, qint64>& again = PilgrimageStore::instance().visited;
        if (before) again.insert(key, *before);
        else again.remove(key);
    }
    if (!self || !self->_alive()) co_return;
    if (!failure.isEmpty()) TimedSnackBar::showIn(self->window(), failure);
    self->_rebuild();
}

// Turns a stop into the place object that the journal page takes. Names fall back to the stop's
// own name, and coordinates, photo and credit are set only when there are any. When the place
// cannot be built from this, the result is empty and callers leave the stop out.
std::optional<HolyPlace> JourneyScreen::_stopPlace(const JourneyStop& stop) const {
    const nlohmann::ordered_json& m = stop.map();
    auto text = [&m](const char* key) -> QString {
        const auto it = m.find(key);
        return it != m.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    // The first key wins unless its text is empty or missing.
    auto firstOf = [&text](const char* a, const char* b) { return !text(a).isEmpty() ? text(a) : text(b); };
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["id"] = _key(stop).toStdString();
    j["name_en"] = (!text("name_en").isEmpty() ? text("name_en") : stop.name()).toStdString();
    j["name_ko"] = (!text("name_ko").isEmpty() ? text("name_ko") : stop.name()).toStdString();
    j["category"] = "journey";
    j["city"] = firstOf("place", "city").toStdString();
    j["city_ko"] = firstOf("place_ko", "city_ko").toStdString();
    j["description_en"] = text("event_en").toStdString();
    j["description_ko"] = text("event_ko").toStdString();
    if (stop.lat()) j["lat"] = *stop.lat();
    if (stop.lng()) j["lng"] = *stop.lng();
    j["region"] = _journey.id().toStdString();
    if (const std::optional<QString> photo = _journey.photoOf(stop.id())) j["photo_asset"] = photo->toStdString();
    if (const std::optional<nlohmann::ordered_json> credit = _journey.creditOf(stop.id()); credit && credit->is_object()) j["credit"] = *credit;
    try {
        return HolyPlace(j);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Opens the journal page of a stop, handing over the other stops' places as well, and waits until
// the page is closed. The rebuild afterwards picks up a visit changed in the meantime.
QCoro::Task<> JourneyScreen::_openBox(int index) {
    if (index < 0 || index >= _shown().size()) co_return;
    QPointer<JourneyScreen> self(this);
    const std::optional<HolyPlace> place = _stopPlace(_shown()[index]);
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!place || !nav) co_return;
    QList<HolyPlace> all;
    for (const JourneyStop& s : _shown())
        if (std::optional<HolyPlace> p = _stopPlace(s)) all << *p;
    QWidget* page = HolyPlaceScreen::page(*place, all);
    QCoro::Task<QVariant> closing = nav->push(page);
    co_await std::move(closing);
    if (self && self->_alive()) self->_rebuild();
}

void JourneyScreen::_leave() {
    if (DeskNavigator* nav = DeskNavigator::of(this)) (void)nav->maybePop();
}

void JourneyScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // The drawer closes first; then the page.
        if (_drawer && _drawer->isVisible()) _closeDrawer();
        else _leave();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Asks the delegate's own function, so the answer is the area that is drawn and clicked, in the
// viewport's coordinates. Without a list it is an empty rectangle.
QRect JourneyScreen::visitRectOf(int index) const {
    if (!_list) return {};
    const QModelIndex i = _model->index(index);
    return JourneyRowDelegate::visitRect(_list->visualRect(i), i);
}

QRect JourneyScreen::googleRectOf(int index) const {
    if (!_list) return {};
    const QModelIndex i = _model->index(index);
    return JourneyRowDelegate::googleRect(_list->visualRect(i), i);
}

QRect JourneyScreen::editRectOf(int index) const {
    if (!_list) return {};
    const QModelIndex i = _model->index(index);
    return JourneyRowDelegate::editRect(_list->visualRect(i), i);
}

QRect JourneyScreen::refLineRectOf(int index, int line) const {
    if (!_list) return {};
    const QModelIndex i = _model->index(index);
    return JourneyRowDelegate::refLineRect(_list->visualRect(i), i, line);
}

QRect JourneyScreen::sourceRectOf(int index) const {
    if (!_list) return {};
    const QModelIndex i = _model->index(index);
    return JourneyRowDelegate::sourceRect(_list->visualRect(i), i);
}

// Skips stops without coordinates: with the first stop selected and the second unmapped, the
// answer is the third. A selected stop that is itself unmapped has no neighbours, so a result
// means that both ends can be drawn.
std::optional<int> JourneyScreen::_focusNext() const {
    const QList<JourneyStop>& stops = _shown();
    if (_sel < 0 || _sel >= stops.size() || !stops[_sel].mappable()) return std::nullopt;
    for (int i = _sel + 1; i < stops.size(); ++i)
        if (stops[i].mappable()) return i;
    return std::nullopt;
}

std::optional<int> JourneyScreen::_focusPrev() const {
    const QList<JourneyStop>& stops = _shown();
    if (_sel < 0 || _sel >= stops.size() || !stops[_sel].mappable()) return std::nullopt;
    for (int i = _sel - 1; i >= 0; --i)
        if (stops[i].mappable()) return i;
    return std::nullopt;
}

// The order is the drawing order: the other stops first, then the previous one, and the selected
// one last and on top. The loop leaves out the two that are added afterwards, so none appears
// twice.
QList<JourneyScreen::Marker> JourneyScreen::markers() const {
    const QList<JourneyStop>& stops = _shown();
    const std::optional<int> prev = _focusPrev();
    auto make = [&](int i) {
        const bool selected = i == _sel;
        QColor colour = selected ? QColor::fromRgb(kPathViolet) : QColor::fromRgb(isVisitedStop(i) ? kGreen : kTeal);
        const bool lit = selected || (prev && i == *prev);
        // lit is tested first and holds only when _sel is a valid index, which makes the access to
        // stops[_sel] sound. If the selected stop has no place, the markers all stay faint.
        return Marker{i, colour, lit && stops[_sel].mappable() ? 1.0 : 0.2, selected ? 36.0 : 26.0};
    };
    QList<Marker> out;
    if (stops.isEmpty()) return out;
    for (int i = 0; i < stops.size(); ++i)
        if (stops[i].mappable() && i != _sel && !(prev && i == *prev)) out << make(i);
    if (prev) out << make(*prev);
    if (_sel >= 0 && _sel < stops.size() && stops[_sel].mappable()) out << make(_sel);
    return out;
}

std::optional<int> JourneyScreen::_markerAt(const QPointF& at) const {
    if (!_map) return std::nullopt;
    const QList<Marker> all = markers();
    // Searched from the back, so where discs overlap the one drawn on top is hit. The reach is the
    // disc itself, 18 px for the selected stop and 13 for the others.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        const JourneyStop& s = _shown()[it->index];
        if (QLineF(at, _map->toScreen(*s.lat(), *s.lng())).length() <= it->side / 2) return it->index;
    }
    return std::nullopt;
}

// Selects the stop and, on the large map, opens its detail box and scrolls to it.
void JourneyScreen::_tapMarker(int index) {
    _go(index);
    if (!_full || index < 0 || index >= _shown().size()) return;
    // Taken out and put in front, so a box already open moves to the top and does not appear
    // twice: with 4 and 2 open, a tap on 2 gives 2 and 4.
    _openBoxes.removeAll(index);
    _openBoxes.prepend(index);
    _hover.reset();
    _rebuild();
    // After the frame that lays the box out, its bottom comes to the bottom of the view.
    QTimer::singleShot(0, this, [this, index] {
        if (!_alive() || !_boxCtl) return;
        // Looked up again by index, since another rebuild may have replaced or closed the box by
        // now.
        QWidget* box = _boxKeys.value(index);
        if (!box) return;
        if (QWidget* content = _boxCtl->widget()) {
            content->layout()->activate();
            // The view takes the content's new height now, so its scroll range holds the box.
            const int h = content->heightForWidth(content->width());
            content->resize(content->width(), std::max(h, content->sizeHint().height()));
        }
        // QRect::bottom is one less than top plus height, hence the 1. A box ending at 700 in a
        // view 500 high scrolls to 200; one that fits gives a negative number, and the max below
        // turns it into 0.
        const int bottom = box->geometry().bottom() + 1 - _boxCtl->viewport()->height();
        _scrollBoxesTo(std::max(0, bottom), kRevealMs);
    });
}

void JourneyScreen::_openDrawer() {
    if (!_drawer) return;
    // Filled before it is shown, so the rows and their icons are there at the first sight of it.
    _fillDrawer();
    _placeOverlays();
    _drawer->show();
    _drawer->raise();
}

void JourneyScreen::_closeDrawer() {
    if (_drawer) _drawer->hide();
}

} // namespace zelvora

namespace zelvora {
namespace {

// Waits for the journeys, then pushes the page of the one with the given id; an unknown id does
// nothing. The arguments are taken by value, because the coroutine goes on after its caller has
// returned, and the calling widget may be gone when the data arrive.
QCoro::Task<> jsPushJourneyPage(QPointer<QWidget> caller, QString journeyId, int stopIndex) {
    const JourneyDataList all = co_await JourneyData::cached();
    if (!caller || StillShownGuard::isClosed(caller)) co_return;
    DeskNavigator* nav = DeskNavigator::of(caller);
    if (!nav) co_return;
    for (const JourneyData& j : *all)
        if (j.id() == journeyId) {
            // A journey without stops gives a last index of -1. Clamping between 0 and -1 is not
            // defined, so 0 is passed in that case.
            const int last = int(j.stops().size()) - 1;
            (void)nav->push(JourneyScreen::page(j, last < 0 ? 0 : std::clamp(stopIndex, 0, last)));
            co_return;
        }
}

// Journey references that no desk tab takes open the screen as a page over their caller.
const bool kJsPageOpenerSet = [] {
    // Runs while the program's static objects are set up; the bool exists only to make that
    // happen.
    setJourneyPageOpener([](QWidget* context, const QString& journeyId, int stopIndex) {
        (void)jsPushJourneyPage(QPointer<QWidget>(context), journeyId, stopIndex);
    });
    return true;
}();

} // namespace
} // namespace zelvora
