/*
 * Builds a page of source credits, licence notes and a privacy statement, with all of its text
 * fixed while the constructor runs. The helpers at the top produce the icon pixmap and the longer
 * paragraphs, each choosing between Korean literals and English text passed through the
 * localisation service. The constructor stores headings and paragraphs in two parallel lists and
 * turns each pair into labels inside a scroll area. The icon depends on an asset and on an engine
 * loaded at run time, and the page is still built when either is missing. Afterwards the only
 * actions left are going back and opening the licences page through a navigator.
 */
#include "ui/settings/about_license_screen.h"

#include "platform/asset_bundle.h"
#include "platform/engine_library.h"
#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/settings/open_source_licences_page.h"
#include "ui/settings/settings_net_mode.h"
#include "ui/settings/svg_picture_engine.h"
#include "ui/theme/palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

const QString kTeal = palette::hex(palette::kBrand);
const QString kLibraryAddress = QStringLiteral("https://www.tavir.org/library");
const QString kMediaBankAddress = QStringLiteral("https://media.tavir.org");
const QString kOsmRightsAddress = QStringLiteral("https://www.openstreetmap.org/copyright");
const QString kRights = QStringLiteral("© Tavir International Community");

// The SVG engine, loaded when the icon is first drawn; null when it cannot be (logged by the load).
ZelvoraSvgPictureRenderFn svgRenderer() {
    // The static local is constructed on the first call only, so each later call reuses the same
    // library object instead of creating another.
    static EngineLibrary library(QStringLiteral("SVG engine"), QStringLiteral("libapp_svg_picture"),
                                 "zelvora_svg_picture_abi", kSvgPictureEngineAbi, "zelvora_svg_picture_engine");
    // The library hands out an untyped entry, so the cast must match the function type the engine
    // really exports. A null entry is tested before it is called, because calling it would crash.
    const auto entry = reinterpret_cast<ZelvoraSvgPictureEngineFn>(library.entry());
    return entry ? entry() : nullptr;
}

// Draws the SVG asset into a pixmap with rounded corners. The flag is cleared first and set only
// at the very end, so a missing asset, a missing engine and a failed render all return a null
// pixmap with the flag false.
QPixmap iconPixmap(bool& loaded) {
    loaded = false;
    const auto bytes = AssetBundle::tryLoadBytes(QString::fromLatin1(AboutLicenseScreen::kIconAsset));
    if (!bytes) return {};
    const ZelvoraSvgPictureRenderFn render = svgRenderer();
    if (!render) return {};
    // Twice the logical size gives a sharp picture on dense displays: 56 * 2 = 112 pixels, which
    // the ratio of 2.0 set below turns back into 56 logical units.
    const int px = AboutLicenseScreen::kIconSize * 2;
    QPixmap image(px, px);
    // A new pixmap has undefined contents. Clearing it keeps the corners outside the clip
    // transparent.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is changed further or returned. On a
        // failed render the painter is likewise destroyed before the image it paints on.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // The radius is in image pixels, so 24 here appears as 12 logical units on screen.
        clip.addRoundedRect(QRectF(0, 0, px, px), 24, 24);
        p.setClipPath(clip);
        if (!render(*bytes, &p, QRectF(0, 0, px, px))) return {};
    }
    // Set after painting on purpose: with the ratio already in place the painter would work in
    // logical units, and a 112-unit drawing would overflow the 56-unit area.
    image.setDevicePixelRatio(2.0);
    loaded = true;
    return image;
}

// The Korean sentence is a single literal, while the English one is joined from two translated
// fragments around a fixed name and address. The spaces at the joins belong to the fragments, so
// trimming one would run words together.
QString scriptureParagraph() {
    if (koreanUi())
        return QStringLiteral("영문 경전과 문헌은 타비르 참고 문헌 도서관(Tavir Reference Library, %1)에서 공개된 본문을 "
                              "바탕으로 합니다. %2. 비상업적 개인 학습용으로 제공됩니다.")
            .arg(kLibraryAddress, kRights);
    const L10nService& l = L10nService::instance();
    return l.tE(QStringLiteral("The English Writings and texts are based on the texts published in the ")) +
           QStringLiteral("Tavir Reference Library (%1). %2. ").arg(kLibraryAddress, kRights) +
           l.tE(QStringLiteral("Provided for non-commercial personal study."));
}

// Returns three bullet lines joined by newlines, so that one label can show them. The media bank
// credit is composed once and inserted in both languages.
QString photoParagraph() {
    const QString mediaBank = QStringLiteral("%1 / Tavir Media Bank (%2)").arg(kRights, kMediaBankAddress);
    QStringList lines;
    if (koreanUi()) {
        lines << QStringLiteral("• 타비르 미디어 뱅크 사진: %1 — 비상업적 사용, 출처 표시.").arg(mediaBank);
        lines << QStringLiteral("• 위키미디어 공용(Wikimedia Commons) 사진: 사진마다 작가와 라이선스(퍼블릭 도메인, CC BY, "
                                "CC BY-SA 등)를 근거 자료에 적어 두었습니다.");
        lines << QStringLiteral("• 한국 공공누리(KOGL) 사진: 제1유형, 출처 표시.");
    } else {
        const L10nService& l = L10nService::instance();
        lines << QStringLiteral("• ") + l.tE(QStringLiteral("Photographs of the Tavir Media Bank: ")) + mediaBank +
                     QStringLiteral(" ") + l.tE(QStringLiteral("— non-commercial use with credit."));
        lines << l.tE(QStringLiteral("• Wikimedia Commons photos: the author and licence (public domain, CC BY, CC BY-SA, "
                                     "etc.) are given in each item’s sources."));
        lines << l.tE(QStringLiteral("• Korea Open Government License (KOGL) Type 1 photos, with attribution."));
    }
    return lines.join(QLatin1Char('\n'));
}

// Any mode other than the two tested here gets the last text, including an unknown or empty one.
// The caller therefore asks SettingsNetMode::relays() first and comes here only for relaying
// modes.
QString relayDetail(const QString& mode) {
    const L10nService& l = L10nService::instance();
    if (mode == QLatin1String("wifi")) return l.tr(QStringLiteral("aboutPrivacyRelayWifi"));
    if (mode == QLatin1String("cell_text")) return l.tr(QStringLiteral("aboutPrivacyRelayCellText"));
    return l.tr(QStringLiteral("aboutPrivacyRelayCellAll"));
}

// The text can be selected with the mouse, so the web addresses in the paragraphs can be copied
// even though they are not links.
QLabel* paragraphLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(palette::hex(palette::kSheetInk)));
    return label;
}

} // namespace

// Relaying modes get a text whose "detail" placeholder is filled by relayDetail(); for example
// "cell_text", if relays() accepts it, brings in the aboutPrivacyRelayCellText wording. The
// statement below speaks of sync over Wi-Fi or Bluetooth only, so a new mode that uses the relay
// must be recognised by relays() or it would get that statement.
QString AboutLicenseScreen::privacyText(const QString& netMode) {
    if (SettingsNetMode::relays(netMode))
        return L10nService::instance().t(QStringLiteral("aboutPrivacyRelay"),
                                         {{QStringLiteral("detail"), relayDetail(netMode)}});
    return koOrE("앱의 자료(일지·메모·사진·연락처·메일)는 이 기기 안에만 저장됩니다. 개발자는 아무 정보도 모으지 않습니다. "
                 "EI 기능은 사용자가 직접 넣은 EI 서비스 키로, 사용자가 보낸 글만 그 서비스로 보냅니다. 기기 동기화는 "
                 "같은 Wi-Fi나 블루투스로 내 기기끼리만 주고받습니다.",
                 "Your data (journal, notes, photos, contacts, mail) stays on this device. The developer collects "
                 "nothing. EI features send only the text you submit, to the EI service whose key you entered "
                 "yourself. Device sync exchanges data only between your own devices over the same Wi-Fi or "
                 "Bluetooth.");
}

// Language and network mode are read here once. Nothing in this class rebuilds the labels later,
// so a change of either shows only in a newly created screen.
AboutLicenseScreen::AboutLicenseScreen(const QString& netMode, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aboutLicenseScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 4, 12, 4);
    _back = new QToolButton(bar);
    _back->setObjectName(QStringLiteral("aboutBack"));
    _back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    _back->setAutoRaise(true);
    connect(_back, &QToolButton::clicked, this, [this] {
        // The page may sit in an overlay or on a navigator stack. Returning when the overlay
        // reports success keeps one click from also popping a page, and without a navigator the
        // click does nothing.
        if (ModalOverlay::finishFrom(this, {})) return;
        if (DeskNavigator* nav = DeskNavigator::of(this)) nav->pop();
    });
    barRow->addWidget(_back);
    _title = new QLabel(koOrE("정보 · 라이선스", "About · Licenses"), bar);
    QFont tf = _title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    _title->setFont(tf);
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(palette::hex(palette::kSheetInk)));
    barRow->addWidget(_title, 1);
    root->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: white; }"));
    // Created without a parent because setWidget() at the end of the constructor passes ownership
    // to the scroll area.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("aboutBody"));
    // The selector names this one widget, so the white background is not inherited as a rule by
    // the labels and buttons inside it.
    body->setStyleSheet(QStringLiteral("QWidget#aboutBody { background: white; }"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 12, 20, 24);
    column->setSpacing(6);

    auto* product = new QHBoxLayout;
    product->setSpacing(14);
    _icon = new QLabel(body);
    _icon->setObjectName(QStringLiteral("aboutIcon"));
    // The fixed size keeps the product name in the same place when no icon could be loaded.
    _icon->setFixedSize(kIconSize, kIconSize);
    // The call writes _iconLoaded through its reference parameter, so the flag is valid only after
    // this line. iconLoaded() later reports the same value.
    const QPixmap icon = iconPixmap(_iconLoaded);
    if (_iconLoaded) _icon->setPixmap(icon);
    product->addWidget(_icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new QLabel(QStringLiteral("Zelvora"), body);
    name->setObjectName(QStringLiteral("aboutProduct"));
    QFont nf = name->font();
    nf.setPixelSize(24);
    nf.setWeight(QFont::Black);
    name->setFont(nf);
    name->setStyleSheet(QStringLiteral("color: %1;").arg(palette::hex(palette::kSheetInk)));
    names->addWidget(name);
    auto* free = new QLabel(koOrE("무료 · 개인 개발 앱", "Free · independently developed"), body);
    free->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(palette::hex(palette::kGrey600)));
    names->addWidget(free);
    product->addLayout(names, 1);
    column->addLayout(product);
    column->addSpacing(14);

    auto* dedication = new QLabel(QStringLiteral("With heartfelt gratitude to the Tavirs of the world for their devoted "
                                                 "service to the Cause.\n— Vesk"),
                                  body);
    dedication->setObjectName(QStringLiteral("aboutDedication"));
    dedication->setWordWrap(true);
    dedication->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-style: italic; font-size: 13px; background: %2;"
                       " border: 1px solid #D5E3E7; border-radius: 10px; padding: 12px; }")
            .arg(kTeal, palette::hex(palette::kBrandWash)));
    column->addWidget(dedication);
    column->addSpacing(10);

    // Headings and paragraphs are matched by position. Adding, removing or moving a section means
    // making the same change in both lists, since the loop below takes its count from the headings
    // and would index past the end of a shorter paragraph list.
    _headings = {koOrE("비공식 앱 안내", "Unofficial app"),
                 koreanUi() ? QStringLiteral("경전 본문") : L10nService::instance().tE(QStringLiteral("Scripture texts")),
                 koOrE("사진", "Photographs"),
                 koOrE("지도", "Maps"),
                 koOrE("글꼴", "Fonts"),
                 koOrE("개인정보", "Privacy")};
    _paragraphs = {
        koOrE("이 앱은 개인이 만든 비공식 앱이며, 타비르 국제 공동체(Tavir International Community)나 어느 타비르 행정 "
              "기관의 공식 앱이 아닙니다. 앱의 내용은 타비르 신앙의 공식 입장을 대표하지 않습니다.",
              "This is an unofficial app made by an individual. It is not an official app of the Tavir International "
              "Community or of any Tavir institution, and its contents do not represent official Tavir positions."),
        scriptureParagraph(),
        photoParagraph(),
        QStringLiteral("© OpenStreetMap contributors (%1) · ODbL").arg(kOsmRightsAddress),
        QStringLiteral("• Noto Sans / Noto Serif (Google) — SIL Open Font License 1.1\n• EB Garamond, Carlito — SIL Open "
                       "Font License 1.1"),
        privacyText(netMode),
    };
    for (int i = 0; i < _headings.size(); ++i) {
        column->addSpacing(8);
        auto* heading = new QLabel(_headings[i], body);
        heading->setObjectName(QStringLiteral("aboutHeading"));
        heading->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 14px;").arg(kTeal));
        column->addWidget(heading);
        QLabel* paragraph = paragraphLabel(_paragraphs[i], body);
        // The last section gets its own object name: with six headings, index 5 becomes
        // "aboutPrivacy" and 0 to 4 become "aboutText". Privacy therefore has to stay last in both
        // lists.
        paragraph->setObjectName(i == _headings.size() - 1 ? QStringLiteral("aboutPrivacy") : QStringLiteral("aboutText"));
        column->addWidget(paragraph);
    }

    column->addSpacing(22);
    _licences = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("description"),
                                                  palette::kBrand, 18, IconPainter::kSettingsStroke),
                                koOrE("오픈소스 라이선스 보기", "Open-source licences"), body);
    _licences->setObjectName(QStringLiteral("aboutLicences"));
    _licences->setCursor(Qt::PointingHandCursor);
    _licences->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: white; border: 1px solid #9DB8C0;"
                       " border-radius: 18px; padding: 8px 18px; font-weight: 600; }"
                       "QPushButton:hover { background: %2; }")
            .arg(kTeal, palette::hex(palette::kBrandHover)));
    column->addWidget(_licences, 0, Qt::AlignLeft);
    // Takes up spare height so that the sections stay at the top when the viewport is taller than
    // the text.
    column->addStretch(1);
    connect(_licences, &QPushButton::clicked, this, &AboutLicenseScreen::_openLicences);

    // Done once the body has its layout and contents, as QScrollArea expects the layout to exist
    // before the widget is set. The scroll area owns the body from here on.
    scroll->setWidget(body);
    root->addWidget(scroll, 1);
}

QString AboutLicenseScreen::titleText() const {
    return _title->text();
}

// Prefers the navigator that encloses this page and falls back to the current one of the shared
// desk key, which covers a page shown outside any navigator. If both are null the click has no
// effect and no page is allocated.
void AboutLicenseScreen::_openLicences() {
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (nav) (void)nav->push(new OpenSourceLicencesPage(QStringLiteral("Zelvora")));
}

// Paints the whole page white, because the title bar is a plain widget with no background of its
// own.
void AboutLicenseScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

} // namespace zelvora
