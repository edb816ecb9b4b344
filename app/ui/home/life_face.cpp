/*
 * Draws the life side of the home page: a face with header, date card and bottom bar, and a
 * wrapper that puts a strip above and the same kind of bar below another page. The navigation
 * buttons decide nothing themselves; they call functions from the LifeNavActions given at
 * construction, and an unset one does nothing. The date card reads the replaceable lifeClock() and
 * writes the day in two calendars. Bar and strip listen for language changes on their own, while
 * LifeFace::retranslate() renews the header and the card.
 */
#include "ui/home/life_face.h"

#include "platform/asset_bundle.h"
#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "ui/common/text/measured_label.h"
#include "ui/desk/desk_navigator.h"
#include "ui/home/card_shadow.h"
#include "ui/home/edge_swipe_back.h"
#include "ui/home/key_menu_icons.h"
#include "ui/home/life_face_fonts.h"
#include "ui/shell/product_title.h"
#include "ui/settings/sync_now_button.h"
#include "util/debug_log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace zelvora {

namespace {

// The style sheets below repeat several of these as text: #1D6073 is kBrand, #12333E is kDateInk,
// #5C7A85 is kGregorianInk and #C5D8DD is kBorder. A change of colour has to be made in both
// places.
const QColor kBackground(0xDC, 0xE9, 0xEC);
const QColor kHeader(0xE8, 0xF1, 0xF3);
const QColor kBrand(0x1D, 0x60, 0x73);
const QColor kDateInk(0x12, 0x33, 0x3E);
const QColor kGregorianInk(0x5C, 0x7A, 0x85);
const QColor kBorder(0xC5, 0xD8, 0xDD);
// Used by the card's style sheet and by its shadow, so that both are rounded alike.
constexpr int kCardCorner = 26;

using life_face_fonts::kCalendarLinkType;
using life_face_fonts::kFaithDateType;
using life_face_fonts::kGregorianType;
using life_face_fonts::kNavItemType;
using life_face_fonts::kScriptureType;
using life_face_fonts::kTitleType;
using life_face_fonts::pixelFont;

// The window colour is painted only with the automatic fill on. Children inherit the palette but
// stay clear unless they fill themselves, so the colour shows behind them.
void fill(QWidget* w, const QColor& colour) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

// One line in a large type, made smaller until it fits the width it is given.
class FitTitle : public QWidget {
  public:
    FitTitle(const QString& text, double px, QWidget* parent) : QWidget(parent), _text(text), _px(px) {
        setObjectName(QStringLiteral("lifeTitle"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Lets a layout squeeze the title below its size hint; paintEvent() then shrinks the type.
        setMinimumWidth(24);
    }
    QString text() const { return _text; }
    QSize sizeHint() const override {
        const QFontMetrics fm(pixelFont(font(), _px, kTitleType.weight));
        return {fm.horizontalAdvance(_text) + 2, fm.height()};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Starts from the full size at each paint, so the title grows again when the widget
        // widens.
        QFont f = pixelFont(font(), _px, kTitleType.weight);
        const int full = QFontMetrics(f).horizontalAdvance(_text);
        // Width goes roughly with type size: at 20 px, a text 300 wide in a widget of 150 is drawn
        // at int(20 × 150 / 300) = 10 px. Below 6 px it is no longer shrunk and may be cut off.
        if (full > width() && full > 0) f.setPixelSize(std::max(6, int(_px * width() / full)));
        p.setFont(f);
        p.setPen(kDateInk);
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, _text);
    }

  private:
    QString _text;
    double _px;
};

QPushButton* outlinedButton(const QString& key, double px, bool compact, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(key);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFont(pixelFont(b->font(), px, QFont::DemiBold));
    b->setStyleSheet(QStringLiteral("QPushButton { color: #1D6073; background: white; border: 1px solid #1D6073;"
                                    " border-radius: %1px; padding: %2; }"
                                    "QPushButton:hover { background: #EEF5F7; }")
                         .arg(compact ? 12 : 15)
                         .arg(compact ? QStringLiteral("2px 10px") : QStringLiteral("5px 14px")));
    return b;
}

// An id without a branch falls through to the agenda text, so a new entry in LifeNavBar::itemIds()
// needs a branch here and in navIcon().
QString navText(const QString& id) {
    auto& l10n = L10nService::instance();
    if (id == QLatin1String("calendar")) return l10n.tr(QStringLiteral("wqmCalendar"));
    if (id == QLatin1String("mail")) return l10n.tr(QStringLiteral("wqmMail"));
    if (id == QLatin1String("friends")) return l10n.tr(QStringLiteral("wqmFriends"));
    return l10n.tr(QStringLiteral("wqmAgenda"));
}

QString navIcon(const QString& id) {
    if (id == QLatin1String("calendar")) return QStringLiteral("calendar_month");
    if (id == QLatin1String("mail")) return QStringLiteral("mail");
    if (id == QLatin1String("friends")) return QStringLiteral("people");
    return QStringLiteral("inbox");
}

} // namespace

LifeClock& lifeClock() {
    // One shared function, handed out by reference: assigning to it changes the time for each
    // later refresh of the landing, which is how a fixed time can be set.
    static LifeClock clock = [] { return QDateTime::currentDateTime(); };
    return clock;
}

// ---- logo --------------------------------------------------------------------------------

NinePetalLogo::NinePetalLogo(int size, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ninePetalLogo"));
    setFixedSize(size, size);
    // A missing or unreadable image leaves _image null, and paintEvent() then draws the petals
    // itself.
    if (const auto bytes = AssetBundle::tryLoadBytes(QString::fromLatin1(kAsset))) _image.loadFromData(*bytes);
}

void NinePetalLogo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!_image.isNull()) {
        p.drawPixmap(rect(), _image);
        return;
    }
    const QPointF c = QRectF(rect()).center();
    const double r = width() / 2.0;
    QColor petal = kBrand;
    petal.setAlphaF(0.78);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 9; ++i) {
        // Each petal starts from the plain coordinates again; without save and restore the shifts
        // and turns would add up, and the centre dot below would land elsewhere.
        p.save();
        p.translate(c);
        // Nine steps of 40 degrees make the full 360; the last petal stands at 320.
        p.rotate(i * 40.0);
        QPainterPath leaf(QPointF(0, 0));
        // Up the right side to the tip and back down the left in mirror image. Points are shares
        // of the radius: in a logo of 104, r is 52 and the tip lies 0.97 × 52, about 50, above the
        // centre.
        leaf.cubicTo(QPointF(r * 0.34, -r * 0.3), QPointF(r * 0.22, -r * 0.86), QPointF(0, -r * 0.97));
        leaf.cubicTo(QPointF(-r * 0.22, -r * 0.86), QPointF(-r * 0.34, -r * 0.3), QPointF(0, 0));
        p.setBrush(petal);
        p.drawPath(leaf);
        p.restore();
    }
    p.setBrush(QColor(0xF2, 0xC9, 0x4C));
    p.drawEllipse(c, r * 0.17, r * 0.17);
}

// ---- landing -----------------------------------------------------------------------------

QString TavirLanding::monthText(const TavirDate& d) {
    auto& l10n = L10nService::instance();
    const bool ko = koreanUi();
    // These days belong to no month, so they are handled before a month name is looked up.
    if (d.isAyyamIHa) {
        if (ko) return QStringLiteral("아이야미하 (Ayyám-i-Há) %1일").arg(d.day);
        return l10n.tF(QStringLiteral("Ayyám-i-Há · day {0}"), {d.day});
    }
    const auto& months = tavirMonthNames();
    // `month` counts from 0 here, as an index into the names. One outside the list gives the bare
    // day number instead of failing.
    if (d.month < 0 || d.month >= months.size()) return QString::number(d.day);
    const TavirMonthName& m = months.at(d.month);
    if (ko) return QStringLiteral("%1 (%2) %3일").arg(m.nameKo, m.transliteration).arg(d.day);
    return l10n.tF(QStringLiteral("{0} {1}"), {m.transliteration, d.day});
}

QString TavirLanding::faithDateLine(const TavirDate& d) {
    return L10nService::instance().tE(QStringLiteral("T.E.")) + QLatin1Char(' ') + QString::number(d.year) +
           QStringLiteral(" · ") + monthText(d);
}

QString TavirLanding::gregorianLine(const QDate& date) {
    if (koreanUi()) {
        // dayOfWeek() counts Monday as 1, so Thursday, 4, takes index 3. An invalid date has day
        // 0, and value(-1) gives an empty string rather than going out of bounds.
        static const QStringList weekdays = {QStringLiteral("월"), QStringLiteral("화"), QStringLiteral("수"),
                                             QStringLiteral("목"), QStringLiteral("금"), QStringLiteral("토"),
                                             QStringLiteral("일")};
        return QStringLiteral("%1년 %2월 %3일 (%4)")
            .arg(date.year())
            .arg(date.month())
            .arg(date.day())
            .arg(weekdays.value(date.dayOfWeek() - 1));
    }
    return L10nService::instance().fullDate(date, true);
}

namespace {

// A scroll area shows or hides its bars on a queued turn after its size changes: first sized on a
// shown window, at the first frame, it would paint with the bars its small default size needed.
class LandingScroll : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        QEvent relayout(QEvent::LayoutRequest);
        // Handled within this call rather than posted: a posted event would come on a later turn,
        // perhaps after the first paint, and could not live on the stack.
        QAbstractScrollArea::event(&relayout);
    }
};

} // namespace

TavirLanding::TavirLanding(std::function<void()> openCalendar, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tavirLanding"));
    // The scroll area's rule is set here, before the area exists: set on the area itself, it would
    // style again the scroll bars that its construction has already styled.
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new LandingScroll(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);

    // Made in the viewport the scroll area puts it in: moved there once built, all of the card's
    // styled widgets would work out their styles again.
    auto* column = new QWidget(scroll->viewport());
    auto* cl = new QVBoxLayout(column);
    cl->setContentsMargins(16, 28, 16, 28);
    // Spare height is shared 1 to 2 with the stretch below the card: 90 left over puts 30 above
    // and 60 below, so the card sits a little high.
    cl->addStretch(1);

    auto* card = new QWidget(column);
    card->setObjectName(QStringLiteral("landingCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("#landingCard { background: white; border-radius: %1px; }").arg(kCardCorner));
    card->setMaximumWidth(520);
    // Narrower than this the column scrolls sideways instead of squeezing the lines together.
    card->setMinimumWidth(240);
    // The card may not grow taller than its content needs, which leaves the spare height to the
    // two stretches.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Painted by the column under the card: a graphics effect would render the card off screen and
    // blur all of it at each paint, the first frame's among them.
    QColor glow = kBrand;
    glow.setAlpha(46);
    new CardShadow(card, {glow, 28, QPoint(0, 8), kCardCorner});
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(28, 30, 28, 26);
    inner->setSpacing(0);

    auto* circle = new QWidget(card);
    circle->setObjectName(QStringLiteral("logoCircle"));
    // Radius 64 on a square of 128 makes a circle, and margins of 12 on each side leave 104 for
    // the logo.
    circle->setFixedSize(128, 128);
    circle->setStyleSheet(QStringLiteral("#logoCircle { background: white; border: 1px solid #E1ECEF;"
                                         " border-radius: 64px; }"));
    auto* cLayout = new QVBoxLayout(circle);
    cLayout->setContentsMargins(12, 12, 12, 12);
    cLayout->addWidget(new NinePetalLogo(104, circle), 0, Qt::AlignCenter);
    inner->addWidget(circle, 0, Qt::AlignHCenter);
    inner->addSpacing(30);

    _faith = new MeasuredLabel(card);
    _faith->setObjectName(QStringLiteral("landingFaithDate"));
    _faith->setAlignment(Qt::AlignCenter);
    _faith->setWordWrap(true);
    _faith->setFont(pixelFont(_faith->font(), kFaithDateType.px, kFaithDateType.weight));
    _faith->setStyleSheet(QStringLiteral("color: #12333E;"));
    inner->addWidget(_faith);
    inner->addSpacing(10);

    _gregorian = new MeasuredLabel(card);
    _gregorian->setObjectName(QStringLiteral("landingGregorian"));
    _gregorian->setAlignment(Qt::AlignCenter);
    _gregorian->setWordWrap(true);
    _gregorian->setFont(pixelFont(_gregorian->font(), kGregorianType.px, kGregorianType.weight));
    _gregorian->setStyleSheet(QStringLiteral("color: #5C7A85;"));
    inner->addWidget(_gregorian);
    inner->addSpacing(20);

    _link = new QPushButton(card);
    _link->setObjectName(QStringLiteral("landingOpenCalendar"));
    _link->setCursor(Qt::PointingHandCursor);
    _link->setFocusPolicy(Qt::NoFocus);
    _link->setFlat(true);
    _link->setLayoutDirection(Qt::RightToLeft); // the chevron after the text
    _link->setIcon(keyMenuIcon(QStringLiteral("chevron_right"), kBrand, 18));
    _link->setFont(pixelFont(_link->font(), kCalendarLinkType.px, kCalendarLinkType.weight));
    _link->setStyleSheet(QStringLiteral("QPushButton { color: #1D6073; border: none; padding: 4px 8px; }"
                                        "QPushButton:hover { text-decoration: underline; }"));
    // The function is copied into the handler, since the parameter ends with the constructor.
    connect(_link, &QPushButton::clicked, this, [openCalendar] {
        if (openCalendar) openCalendar();
    });
    inner->addWidget(_link, 0, Qt::AlignHCenter);

    cl->addWidget(card, 0, Qt::AlignHCenter);
    cl->addStretch(2);
    // The lines' texts before the scroll area takes the column's measure: set after it, they would
    // change the card's size hint behind a layout request that comes after the first frame, which
    // would show the card at its narrowest first.
    refresh();
    scroll->setWidget(column);
}

void TavirLanding::refresh() {
    // Read once, so that both lines describe the same moment even around midnight.
    const QDateTime now = lifeClock()();
    try {
        // A std::exception here costs only this line: the Gregorian date and the link text are
        // still set below.
        _faith->setText(faithDateLine(TavirCalendar::fromGregorian(now)));
    } catch (const std::exception& e) {
        // A clock outside the calendar's years leaves the line empty rather than wrong.
        logStepFailure(QStringLiteral("faith date"), e);
        _faith->clear();
    }
    _gregorian->setText(gregorianLine(now.date()));
    _link->setText(L10nService::instance().tr(QStringLiteral("wqmOpenCalendar")));
}

// ---- navigation bar ----------------------------------------------------------------------

const QStringList& LifeNavBar::itemIds() {
    // The order is the order on the bar. The ids also name the buttons, choose text and icon, and
    // go to the `go` action as they are.
    static const QStringList ids = {QStringLiteral("calendar"), QStringLiteral("mail"), QStringLiteral("friends"),
                                    QStringLiteral("agenda")};
    return ids;
}

LifeNavBar::LifeNavBar(LifeNavActions actions, std::optional<QString> current, QWidget* parent)
    : QWidget(parent), _current(std::move(current)) {
    setObjectName(QStringLiteral("lifeNavBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 5, 6, 5);
    row->setSpacing(4);
    for (const QString& id : itemIds()) {
        // An empty _current equals no id, so on such a bar each item can be tapped.
        const bool selected = _current == id;
        auto* item = new QToolButton(this);
        item->setObjectName(QStringLiteral("life-nav-") + id);
        item->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        item->setIconSize(QSize(22, 22));
        item->setIcon(keyMenuIcon(navIcon(id), kBrand, 22));
        item->setFocusPolicy(Qt::NoFocus);
        item->setFont(pixelFont(item->font(), kNavItemType.px, selected ? QFont::Black : kNavItemType.weight));
        item->setStyleSheet(selected ? QStringLiteral("QToolButton { color: #1D6073; border: none; border-radius: 10px;"
                                                      " background: rgba(29, 96, 115, 31); padding: 3px; }")
                                     : QStringLiteral("QToolButton { color: #1D6073; border: none; border-radius: 10px;"
                                                      " background: transparent; padding: 3px; }"
                                                      "QToolButton:hover { background: rgba(29, 96, 115, 14); }"));
        item->setProperty("current", selected);
        // The current page's own item gets no handler, so tapping it does not open the page a
        // second time.
        if (!selected) {
            item->setCursor(Qt::PointingHandCursor);
            // Holds its own `go` and `id`; both `actions` and the loop variable are gone when the
            // click comes.
            connect(item, &QToolButton::clicked, this, [go = actions.go, id] {
                if (go) go(id);
            });
        }
        row->addWidget(item, 1);
    }
    // Texts are set here and not in the loop above, so the same code serves the first build and
    // each change of language.
    const auto apply = [this] {
        for (const QString& id : itemIds())
            if (QToolButton* b = item(id)) b->setText(navText(id));
    };
    apply();
    connect(&L10nService::instance(), &L10nService::changed, this, apply);
}

QToolButton* LifeNavBar::item(const QString& id) const {
    // Gives null for an id that is not on the bar, which the caller above checks for.
    return findChild<QToolButton*>(QStringLiteral("life-nav-") + id, Qt::FindDirectChildrenOnly);
}

void LifeNavBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kHeader);
    // The line is drawn over the fill, so it has to come second; it is the top edge here and the
    // bottom edge in LifeTopStrip.
    p.fillRect(QRect(0, 0, width(), 1), kBorder);
}

// ---- top strip ---------------------------------------------------------------------------

QString LifeTopStrip::languageBadge(const QString& uiLanguage) {
    QString base = uiLanguage;
    // Cuts at the first hyphen or underscore: "pt-BR" gives "PT" and "zh_Hant" gives "ZH". Without
    // either mark the whole code is kept, "ko" giving "KO".
    const int cut = base.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    if (cut >= 0) base.truncate(cut);
    return base.toUpper();
}

LifeTopStrip::LifeTopStrip(LifeNavActions actions, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("lifeTopStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 8, 5);
    row->setSpacing(6);
    auto* lotus = new QLabel(this);
    lotus->setPixmap(keyMenuIcon(QStringLiteral("spa"), kBrand, 18).pixmap(18, 18));
    row->addWidget(lotus);
    auto* title = new QLabel(QString::fromLatin1(kProductTitle), this);
    title->setObjectName(QStringLiteral("lifeStripTitle"));
    title->setFont(pixelFont(title->font(), 13.5, QFont::Black));
    title->setStyleSheet(QStringLiteral("color: #12333E;"));
    // The text's own width is ignored, so the title is the part that gives way when the strip is
    // narrow, down to 20; the scripture button keeps its size.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setMinimumWidth(20);
    row->addWidget(title, 1);

    _scripture = outlinedButton(QStringLiteral("life-go-scripture"), 12, true, this);
    _scripture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(_scripture, &QPushButton::clicked, this, [go = actions.goScripture] {
        if (go) go();
    });
    row->addWidget(_scripture);

    _lang = new QToolButton(this);
    _lang->setObjectName(QStringLiteral("life-lang"));
    _lang->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _lang->setIcon(keyMenuIcon(QStringLiteral("language"), kBrand, 16));
    _lang->setIconSize(QSize(16, 16));
    _lang->setCursor(Qt::PointingHandCursor);
    _lang->setFocusPolicy(Qt::NoFocus);
    _lang->setFont(pixelFont(_lang->font(), 11.5, QFont::Bold));
    _lang->setStyleSheet(QStringLiteral("QToolButton { color: #1D6073; background: white; border: 1px solid #C5D8DD;"
                                        " border-radius: 11px; padding: 2px 7px; }"));
    connect(_lang, &QToolButton::clicked, this, [pick = actions.pickLanguage] {
        if (pick) pick();
    });
    row->addWidget(_lang);

    const auto apply = [this, title] {
        auto& l10n = L10nService::instance();
        _scripture->setText(l10n.tr(QStringLiteral("wqmScripture")));
        _lang->setText(languageBadge(l10n.uiLanguage()));
        _lang->setToolTip(l10n.tE(QStringLiteral("Language")));
        title->setText(title->fontMetrics().elidedText(QString::fromLatin1(kProductTitle), Qt::ElideRight,
                                                       std::max(20, title->width())));
    };
    apply();
    connect(&L10nService::instance(), &L10nService::changed, this, apply);
}

void LifeTopStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kHeader);
    p.fillRect(QRect(0, height() - 1, width(), 1), kBorder);
}

// ---- wrapper -----------------------------------------------------------------------------

LifeNavWrapper::LifeNavWrapper(QWidget* page, std::optional<QString> current, LifeNavActions actions,
                               QWidget* parent)
    : QWidget(parent), _page(page) {
    setObjectName(QStringLiteral("lifeNavWrapper"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground, true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Strip and page share one column so that the swipe watcher covers both; the bar is added
    // outside it.
    auto* column = new QWidget;
    auto* cl = new QVBoxLayout(column);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    // Takes a copy of the actions, which are still needed whole by the bar at the end.
    _strip = new LifeTopStrip(actions, column);
    cl->addWidget(_strip);
    // Without a page the wrapper still stands, with strip and bar only.
    if (page) cl->addWidget(page, 1);

    EdgeSwipeBackOptions options;
    // The callback is stored in the swipe widget's options; the guarded pointer lets it do nothing
    // if the wrapper has gone.
    QPointer<LifeNavWrapper> self(this);
    options.onBack = [self] {
        if (!self) return;
        // The navigator is looked up at the time of the swipe, not now, because the wrapper may
        // not have been placed in one yet. With none found, nothing happens.
        if (DeskNavigator* nav = DeskNavigator::of(self)) (void)nav->maybePop();
    };
    // A set width rules out edgeFraction, which counts only without one: a swipe back has to start
    // within the leftmost 28 units. No handler for leftward swipes is given, so those do nothing.
    options.edgeWidth = 28;
    options.edgeFraction = 0.35;
    options.minStartX = 0;
    options.minDistance = 80;
    options.enabled = true;
    auto* swipe = new EdgeSwipeBack(column, options, this);
    swipe->setObjectName(QStringLiteral("lifeSwipe"));
    _swipe = swipe;
    outer->addWidget(swipe, 1);

    // The actions are moved from here, so this must stay their last use in the constructor.
    _bar = new LifeNavBar(std::move(actions), std::move(current), this);
    outer->addWidget(_bar);
}

// ---- the face ----------------------------------------------------------------------------

LifeFace::LifeFace(LifeNavActions actions, QWidget* parent) : QWidget(parent), _actions(actions) {
    setObjectName(QStringLiteral("lifeFace"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("lifeHeader"));
    fill(header, kHeader);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 9, 12, 9);
    row->setSpacing(10);
    row->addWidget(new NinePetalLogo(34, header));
    // The title alone stretches, and shrinks its type when short of room, so the buttons to its
    // right keep their size.
    row->addWidget(new FitTitle(QString::fromLatin1(kProductTitle), kTitleType.px, header), 1);

    _scripture = outlinedButton(QStringLiteral("life-scripture"), kScriptureType.px, false, header);
    _scripture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(_scripture, &QPushButton::clicked, this, [go = actions.goScripture] {
        if (go) go();
    });
    row->addWidget(_scripture);
    row->addWidget(new SyncNowButton(20, kBrand, header));

    _lang = new QToolButton(header);
    _lang->setObjectName(QStringLiteral("life-language"));
    _lang->setIcon(keyMenuIcon(QStringLiteral("language"), kBrand, 18));
    _lang->setIconSize(QSize(18, 18));
    // A square of 34 with radius 17 is a circle; the shadow takes the same 17 and has to be
    // changed with it.
    _lang->setFixedSize(34, 34);
    _lang->setCursor(Qt::PointingHandCursor);
    _lang->setFocusPolicy(Qt::NoFocus);
    _lang->setStyleSheet(QStringLiteral("QToolButton { background: white; border: none; border-radius: 17px; }"
                                        "QToolButton:hover { background: #F3F8F9; }"));
    new CardShadow(_lang, {QColor(0, 0, 0, 50), 4, QPoint(0, 1), 17});
    connect(_lang, &QToolButton::clicked, this, [pick = actions.pickLanguage] {
        if (pick) pick();
    });
    row->addWidget(_lang);
    layout->addWidget(header);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    fill(divider, kBorder);
    layout->addWidget(divider);

    _landing = new TavirLanding(actions.openCalendar, this);
    layout->addWidget(_landing, 1);
    // No item is current on the face itself, so each of them can be tapped.
    _bar = new LifeNavBar(actions, std::nullopt, this);
    layout->addWidget(_bar);
    // Comes last, as it writes to the buttons and the landing made above.
    retranslate();
}

QList<QFont> LifeFace::firstFrameFonts(const QFont& base) {
    return life_face_fonts::firstFrameFonts(base);
}

void LifeFace::setUpFirstFrameFont(const QFont& font) {
    life_face_fonts::setUpForFirstFrame(font);
}

void LifeFace::drawFirstFrameIconsAhead() {
    // As the landing's calendar link, the navigation bar and the header's language button ask.
    QList<IconPainter::LineIcon> icons{{QStringLiteral("chevron_right"), 18}, {QStringLiteral("language"), 18}};
    for (const QString& id : LifeNavBar::itemIds())
        icons.append({navIcon(id), 22});
    IconPainter::drawAhead(icons, kBrand, IconPainter::kStroke);
}

// The bar is not touched here, as it follows language changes itself; the header button's text and
// the tooltip change only when this is called. Through refresh() it also reads the clock again.
void LifeFace::retranslate() {
    _scripture->setText(L10nService::instance().tr(QStringLiteral("wqmScripture")));
    _lang->setToolTip(L10nService::instance().tE(QStringLiteral("Language")));
    _landing->refresh();
}

void LifeFace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Shows through the landing, whose scroll area and column are transparent, so this colour
    // surrounds the card.
    p.fillRect(rect(), kBackground);
}

} // namespace zelvora
