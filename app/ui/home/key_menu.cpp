/*
 * Builds the desk's menu of entries and turns a tap on one into a desk tab and an opened page.
 * _build() makes the whole content from entry lists, with texts, colours and group frames fixed as
 * of that moment, and runs again when the language or the design changes. Rows and cards hand
 * their entry to _tap(), which opens the tab, closes the pages above the first one and runs the
 * entry's action; the settings row takes a path of its own without a tab. An entry's text is a
 * function, so a tab can ask for it again later.
 */
#include "ui/common/text/literal_button_text.h"
#include "ui/home/key_menu.h"
#include "ui/prayer/prayer_meditation_screen.h"
#include "ui/records/reflection/spiritual_reflection_screen.h"

#include "services/library/bilingual_text.h"
#include "services/shell/desk_tabs.h"
#include "services/settings/l10n_service.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/lib_design.h"
#include "ui/home/key_menu_icons.h"
#include "ui/shell/navigator.h"

#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <optional>

namespace zelvora {

namespace {

const QColor kSettingsColour(0x1D, 0x60, 0x73);



QString key(const char* k) {
    return L10nService::instance().tr(QString::fromLatin1(k));
}

// An entry's text, read anew in the UI language each time, so that its desk tab can follow a change.
std::function<QString()> keyText(const char* k) {
    // The pointer is captured, not the characters, so `k` must live as long as the function; the
    // callers here pass string literals. pairText() keeps its two pointers in the same way.
    return [k] { return key(k); };
}

std::function<QString()> pairText(const char* korean, const char* english) {
    return [korean, english] { return koOrE(korean, english); };
}

// Each channel moves `share` of the way to full: red 227 with share 0.55 becomes 227 + 28 × 0.55,
// about 242. Share 0 keeps the colour and share 1 gives white.
QColor mixTowardsWhite(const QColor& c, double share) {
    return QColor::fromRgbF(c.redF() + (1 - c.redF()) * share, c.greenF() + (1 - c.greenF()) * share,
                            c.blueF() + (1 - c.blueF()) * share);
}

QFrame* thinLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(128, 128, 128, 80); border: none;"));
    return line;
}

void popDeskToFirst() {
    if (DeskNavigator* nav = vqDeskNavKey().currentNavigator()) nav->popToFirst();
}

// `ink` is the text colour on a group's light fill; none keeps the theme's text colour.
QPushButton* menuRow(const QString& id, const QString& icon, const QColor& color, const QString& text,
                     QWidget* parent, const QString& ink = QString()) {
    auto* b = new QPushButton(literalButtonText(text), parent);
    // KeyMenu::row() finds a row by this prefix and id, so the two places must agree.
    b->setObjectName(QStringLiteral("key-menu-") + id);
    b->setProperty("keyMenuIcon", icon);
    b->setIcon(keyMenuIcon(icon, color, 20));
    b->setIconSize(QSize(20, 20));
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFlat(true);
    b->setMinimumHeight(36);
    // Only the first literal holds the %1 mark: it becomes a colour rule, or nothing when `ink` is
    // empty, and the button then keeps its inherited colour.
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 10px; border: none;"
                                    " border-radius: 8px; background: transparent; %1 }")
                         .arg(ink.isEmpty() ? QString() : QStringLiteral("color: %1;").arg(ink)) +
                     QStringLiteral(
                                    "QPushButton:hover { background: rgba(0, 0, 0, 14); }"
                                    "QPushButton:pressed { background: rgba(0, 0, 0, 26); }"));
    return b;
}

} // namespace

// ---- card --------------------------------------------------------------------------------

KeyMenuCard::KeyMenuCard(const QString& icon, const QColor& from, const QColor& to, const QString& title,
                         const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _from(from), _to(to), _subtitle(subtitle) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize KeyMenuCard::sizeHint() const {
    // With the fixed vertical policy the height stays 58 in a layout, while the width only starts
    // from 200 and can grow.
    return {200, 58};
}

void KeyMenuCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, _from);
    g.setColorAt(1, _to);
    QPainterPath shape;
    shape.addRoundedRect(r, 12, 12);
    p.fillPath(shape, g);
    if (isDown() || underMouse()) p.fillPath(shape, QColor(255, 255, 255, isDown() ? 40 : 22));

    const int iconBox = 34;
    // At height 58 the box starts at y = (58 - 34) / 2 = 12; the inset of 7 below leaves 20 by 20
    // for the icon.
    const QRectF iconRect(10, (height() - iconBox) / 2.0, iconBox, iconBox);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 46));
    p.drawRoundedRect(iconRect, 9, 9);
    keyMenuIcon(_icon, Qt::white, 20).paint(&p, iconRect.adjusted(7, 7, -7, -7).toRect());

    const int chevron = 18;
    keyMenuIcon(QStringLiteral("chevron_right"), QColor(255, 255, 255, 220), chevron)
        .paint(&p, QRect(width() - chevron - 8, (height() - chevron) / 2, chevron, chevron));

    const int left = int(iconRect.right()) + 10;
    // On a card 200 wide the text starts at 44 + 10 = 54 and gets 200 - 54 - 18 - 14 = 114. The
    // floor of 10 keeps the width positive on a very narrow card.
    const int textWidth = std::max(10, width() - left - chevron - 14);
    QFont tf = font();
    tf.setPixelSize(14);
    tf.setWeight(QFont::Bold);
    QFont sf = font();
    sf.setPixelSize(11);
    const QFontMetrics tm(tf);
    const QFontMetrics sm(sf);
    const int block = tm.height() + 2 + sm.height();
    const int top = (height() - block) / 2;
    p.setPen(Qt::white);
    p.setFont(tf);
    p.drawText(QRect(left, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(text(), Qt::ElideRight, textWidth));
    p.setPen(QColor(255, 255, 255, 210));
    p.setFont(sf);
    p.drawText(QRect(left, top + tm.height() + 2, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(_subtitle, Qt::ElideRight, textWidth));
}

// ---- menu --------------------------------------------------------------------------------

KeyMenu::KeyMenu(Navigator* home, QWidget* parent) : QWidget(parent), _home(home) {
    setObjectName(QStringLiteral("keyMenu"));
    // A subclass of QWidget paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Needs the layout made above, since each build adds its content to it.
    _build();
    connect(&libDesign(), &LibDesignNotifier::changed, this, &KeyMenu::_build);
    // Every row names itself in the UI language: a change of language rebuilds them at once.
    connect(&L10nService::instance(), &L10nService::changed, this, &KeyMenu::_build);
    libMono(this);
}

QList<KeyMenuEntry> KeyMenu::_groupOne() const {
    // Each action holds its own copy of this reference, not the menu: a desk tab keeps the action
    // and may run it after the row it came from has been rebuilt. The action tests the copy before
    // use.
    NavigatorRef h = _home;
    return {
        {QStringLiteral("calendar"), QStringLiteral("calendar_month"), QColor(0x34, 0x67, 0x86),
         keyText("wqmTavirCalendar"), [h] { if (h) (void)h->openCalendar(); }},
        {QStringLiteral("dailyReading"), QStringLiteral("wb_sunny"), QColor(0xB0, 0x89, 0x3A),
         pairText("오늘의 말씀", "Daily Reading"), [h] { if (h) (void)h->openDailyReading(); }},
        {QStringLiteral("prayer"), QStringLiteral("spa"), QColor(0x6A, 0x5A, 0x8E), [] { return PrayerMeditationScreen::title(); },
         [h] { if (h) (void)h->openPrayerMeditation(0); }},
        {QStringLiteral("news"), QStringLiteral("newspaper"), QColor(0x1A, 0x52, 0x76),
         pairText("타비르 소식·자료", "Tavir news"), [h] { if (h) (void)h->openTavirLinks(); }},
        {QStringLiteral("chronology"), QStringLiteral("history_edu"), QColor(0x8D, 0x4F, 0x2B),
         pairText("타비르 연대기", "Tavir chronology"), [h] { if (h) (void)h->openChronology(); }},
        {QStringLiteral("pilgrimage"), QStringLiteral("menu_book"), QColor(0x7B, 0x5E, 0x2A),
         pairText("순례 및 방문", "Pilgrimage / Travel"), [h] { if (h) (void)h->openPilgrimage(std::nullopt); }},
        {QStringLiteral("qiblih"), QStringLiteral("explore"), QColor(0xB8, 0x86, 0x0B), pairText("께블레 방향", "Qiblih"),
         [h] { if (h) (void)h->openQiblih(); }},
        {QStringLiteral("map"), QStringLiteral("map"), QColor(0x00, 0x83, 0x8F), pairText("지도", "Map"),
         [h] { if (h) (void)h->openMap(); }},
    };
}

QList<KeyMenuEntry> KeyMenu::_groupTwo() const {
    NavigatorRef h = _home;
    // Agenda and memo, and the minutes below, go through the same opener and differ only in the
    // name they pass.
    QList<KeyMenuEntry> rows = {
        {QStringLiteral("mail"), QStringLiteral("mail"), QColor(0x15, 0x65, 0xC0), keyText("wqmMail"),
         [h] { if (h) (void)h->openMail(); }},
        {QStringLiteral("contacts"), QStringLiteral("people"), QColor(0x00, 0x69, 0x5C), keyText("wqmTavirContacts"),
         [h] { if (h) (void)h->openContacts(); }},
        {QStringLiteral("photoAlbum"), QStringLiteral("photo_library"), QColor(0x8E, 0x5B, 0x2E),
         keyText("wqmPhotoAlbum"), [h] { if (h) (void)h->openPhotoAlbum(); }},
        {QStringLiteral("docsFolder"), QStringLiteral("folder_open"), QColor(0x2E, 0x7D, 0x32), keyText("wqmDocsFolder"),
         [h] { if (h) (void)h->openDocsFolder(); }},
        {QStringLiteral("agenda"), QStringLiteral("inbox"), QColor(0x5D, 0x40, 0x37), keyText("wqmAgenda"),
         [h] { if (h) (void)h->openAgenda(QStringLiteral("agenda")); }},
        {QStringLiteral("memo"), QStringLiteral("sticky_note_2"), QColor(0x45, 0x27, 0xA0), keyText("wqmMyMemo"),
         [h] { if (h) (void)h->openAgenda(QStringLiteral("memo")); }},
    };
    // Present only if the home state has minutes when the menu is built; a later change shows at
    // the next build. It is appended here so that it stands between memo and finance.
    if (_home && _home->state().minutes)
        rows.append({QStringLiteral("minutes"), QStringLiteral("checklist"), QColor(0x2E, 0x6B, 0x57),
                     pairText("나의 봉사 회의록", "My Service Minutes"),
                     [h] { if (h) (void)h->openAgenda(QStringLiteral("minutes")); }});
    rows.append({QStringLiteral("finance"), QStringLiteral("account_balance_wallet"), QColor(0x0F, 0x76, 0x6E),
                 keyText("bizFinance"), [h] { if (h) (void)h->openFinance(); }});
    rows.append({QStringLiteral("aiChat"), QStringLiteral("auto_awesome"), QColor(0x6A, 0x1B, 0x9A),
                 pairText("EI 채팅", "EI Chat"), [h] { if (h) (void)h->openAiChat(); }});
    return rows;
}

QString KeyMenu::groupStyle(int design, const QColor& tint, const QColor& accent) {
    // Design 0 fills with the tint lightened by 0.55, design 1 with one fixed grey for both
    // groups, and other values have no fill. The left border is dropped for design 2 alone, so a
    // value outside 0 to 2 has a border on a clear ground.
    QString fill = QStringLiteral("transparent");
    if (design == 0) fill = mixTowardsWhite(tint, 0.55).name();
    else if (design == 1) fill = QStringLiteral("#F6F7F7");
    QString border = QStringLiteral("border: none;");
    if (design != 2)
        border = QStringLiteral("border: none; border-left: 2px solid rgba(%1, %2, %3, 178);")
                     .arg(accent.red())
                     .arg(accent.green())
                     .arg(accent.blue());
    return QStringLiteral("background: %1; %2 border-radius: 12px;").arg(fill, border);
}

QFrame* KeyMenu::_group(const QColor& tint, const QColor& accent, const QList<KeyMenuEntry>& rows, int index) {
    // `index` has to be 0 or 1, the range of _ids and _groups. The frame has no parent yet; the
    // list's layout takes it in.
    auto* frame = new QFrame;
    const QString name = QStringLiteral("keyMenuGroup%1").arg(index);
    frame->setObjectName(name);
    // The selector names this frame, so its fill and border do not spread to the rows inside.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { %2 }").arg(name, groupStyle(libDesign().value(), tint, accent)));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(0);
    // The list outlives a rebuild; without clearing it, the ids of the earlier build would stay in
    // front of the new ones.
    _ids[index].clear();
    // The filled looks are light in every theme, so their rows keep a dark text.
    const QString ink = libDesign().value() == 2 ? QString() : QStringLiteral("#1F2A2E");
    for (const KeyMenuEntry& e : rows) {
        QPushButton* b = menuRow(e.id, e.icon, e.color, e.text(), frame, ink);
        // The entry is copied into the handler, because `rows` is gone by the time of a click.
        connect(b, &QPushButton::clicked, this, [this, e] { _tap(e); });
        column->addWidget(b);
        _ids[index] << e.id;
    }
    _groups[index] = frame;
    return frame;
}

void KeyMenu::_tap(const KeyMenuEntry& entry) {
    // Copied out so that the tab's opener holds the action itself: `entry` is a reference that
    // need not live as long as the tab.
    const std::function<void()> action = entry.action;
    VqTab tab;
    tab.id = entry.id;
    // The function is passed on, not its result, so the tab can ask for the name in a new
    // language.
    tab.retitle = entry.text;
    tab.icon = entry.icon;
    tab.color = entry.color;
    // The tab's opener takes the same two steps as the tap below, first page and then action, so
    // both lead to the same page.
    tab.open = [action] {
        popDeskToFirst();
        if (action) action();
    };
    vqTabOpen(tab);
    popDeskToFirst();
    if (action) action();
}

void KeyMenu::_build() {
    // Built anew: the rows read the UI language, the minutes flag and the design option now.
    if (_content) {
        // deleteLater() waits for the event loop, so the old content is hidden now; it would
        // otherwise share the layout with the new one until then.
        _content->hide();
        _content->deleteLater();
    }
    _content = new QWidget(this);
    layout()->addWidget(_content);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);

    _header = new QLabel(key("wqmKeyMenu"), _content);
    _header->setObjectName(QStringLiteral("keyMenuHeader"));
    QFont hf = _header->font();
    hf.setPixelSize(12);
    hf.setWeight(QFont::Bold);
    _header->setFont(hf);
    _header->setContentsMargins(6, 2, 28, 0); // clear of the frame's hide button
    _header->setStyleSheet(QStringLiteral("color: palette(mid);"));
    column->addWidget(_header);

    auto* scroll = new QScrollArea(_content);
    scroll->setObjectName(QStringLiteral("keyMenuList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("keyMenuListBody"));
    auto* ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(8);
    ll->addWidget(_group(QColor(0xE3, 0xEF, 0xF2), QColor(0x7F, 0xB3, 0xC0), _groupOne(), 0));
    auto* divider = thinLine(list);
    divider->setObjectName(QStringLiteral("keyMenuDivider"));
    ll->addWidget(divider);
    ll->addWidget(_group(QColor(0xF4, 0xEE, 0xE4), QColor(0xC9, 0xB4, 0x8E), _groupTwo(), 1));
    ll->addStretch(1);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the automatic fill of its widget on.
    list->setAutoFillBackground(false);
    // The list alone stretches; the cards and the settings row below it keep their height and stay
    // outside the scrolling.
    column->addWidget(scroll, 1);

    NavigatorRef h = _home;
    // Reflection and scripture belong to no group, so groupIds() does not list them, yet a tap
    // goes through _tap() as for the rows and gives them a tab as well.
    const KeyMenuEntry reflection{QStringLiteral("reflection"), QStringLiteral("lightbulb"), QColor(0x55, 0x70, 0x5F),
                                  [] { return SpiritualReflectionScreen::title(); }, [h] {
                                      if (h) (void)h->openSpiritualReflection();
                                  }};
    _reflection = new KeyMenuCard(QStringLiteral("lightbulb"), QColor(0x55, 0x70, 0x5F), QColor(0x8A, 0xA5, 0x95),
                                  reflection.text(), koOrE("나는 무엇을 했나 · 무엇을 얻었나", "What I did · What I gained"),
                                  _content);
    _reflection->setObjectName(QStringLiteral("key-menu-reflection"));
    connect(_reflection, &QAbstractButton::clicked, this, [this, reflection] { _tap(reflection); });
    column->addWidget(_reflection);

    const KeyMenuEntry scripture{QStringLiteral("scripture"), QStringLiteral("menu_book"), QColor(0x14, 0x49, 0x5A),
                                 pairText("타비르 경전", "Tavir Scriptures"), [h] {
                                     if (h) h->goScripture();
                                 }};
    _scripture = new KeyMenuCard(QStringLiteral("menu_book"), QColor(0x14, 0x49, 0x5A), QColor(0x2B, 0x81, 0x97),
                                 scripture.text(), koOrE("서재 · 읽기 · 찾기", "Library · Read · Search"), _content);
    _scripture->setObjectName(QStringLiteral("key-menu-scripture"));
    connect(_scripture, &QAbstractButton::clicked, this, [this, scripture] { _tap(scripture); });
    column->addWidget(_scripture);

    column->addWidget(thinLine(_content));

    // Shares the look and the name pattern of the rows, so row("settings") finds it too, but its
    // click goes past _tap().
    QPushButton* settings = menuRow(QStringLiteral("settings"), QStringLiteral("settings"), kSettingsColour,
                                    key("wqmSettings"), _content);
    // Settings is no tab: back to the home page, then the settings.
    connect(settings, &QPushButton::clicked, this, [h] {
        popDeskToFirst();
        // The chosen tab's pages are closed now, so its chip no longer names what is shown; only
        // the scripture tab's page is the home page itself.
        const std::optional<QString> chosen = vqTabSel().value();
        if (chosen && *chosen != QLatin1String("scripture")) vqTabSel().setValue(std::nullopt);
        if (h) h->openUnifiedSettings();
    });
    _settings = settings;
    column->addWidget(settings);
}

// The ids as of the latest build, so the minutes are listed only if their row exists; a group
// other than 0 or 1 gives an empty list.
QStringList KeyMenu::groupIds(int group) const {
    return (group == 0 || group == 1) ? _ids[group] : QStringList();
}

QAbstractButton* KeyMenu::row(const QString& id) const {
    if (!_content) return nullptr;
    // Searches the current content only: rows of an old one, hidden and waiting for deletion,
    // carry the same names.
    return _content->findChild<QAbstractButton*>(QStringLiteral("key-menu-") + id);
}

QFrame* KeyMenu::groupFrame(int group) const {
    // The frame belongs to the latest build and is deleted after the next one, so it must not be
    // kept across a change of language or design.
    return (group == 0 || group == 1) ? _groups[group] : nullptr;
}

} // namespace zelvora
