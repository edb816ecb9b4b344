/*
 * Builds the buttons offered over a text selection and shows them in a popup toolbar. The options
 * become an ordered list of items whose actions hold their own copies of the text and web address,
 * so a click needs nothing from the options any more. The toolbar makes one button per item, hides
 * from the end those that do not fit, and serves these from a menu that reads the same list by
 * index. Custom items carry no icon of their own: it is found by comparing their label with the
 * current translations, which ties the label keys of the list to those of the icon table. Placing
 * has a fixed order: fit the width, resize, then compute the position from the new size.
 */
#include "ui/selection/wqm_selection_menu.h"

#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "services/shell/user_notices.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/shell/share_files.h"
#include "ui/shell/wqm_share.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>

namespace zelvora {

// ---------------------------------------------------------------- lookups

bool WqmLookupHosts::isPlainHost(const QString& host) {
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}["
                       "A-Za-z0-9])?)*$"));
    // 253 characters is the longest a DNS name can be in text form; the pattern limits only the
    // single labels. An empty host fails, as the first label needs at least one character.
    return host.size() <= 253 && plain.match(host).hasMatch();
}

// Starts from the defaults of the struct and overwrites host by host, so one missing or rejected
// preference leaves its own default in place and does not affect the others.
WqmLookupHosts WqmLookupHosts::fromPreferences() {
    WqmLookupHosts hosts;
    const Preferences& prefs = Preferences::instance();
    const auto take = [&prefs](const QString& key, QString& host) {
        const std::optional<QString> stored = prefs.getString(key);
        // The same trimmed form is tested and stored, so spaces around a preference neither reject
        // it nor end up in the address.
        if (stored && isPlainHost(stored->trimmed())) host = stored->trimmed();
    };
    take(QStringLiteral("wqm_lookup_host_google"), hosts.google);
    take(QStringLiteral("wqm_lookup_host_naver"), hosts.naver);
    take(QStringLiteral("wqm_lookup_host_tavir_lib"), hosts.tavirLib);
    take(QStringLiteral("wqm_lookup_host_tavir_org"), hosts.tavirOrg);
    take(QStringLiteral("wqm_lookup_host_ocean"), hosts.ocean);
    take(QStringLiteral("wqm_lookup_host_translate"), hosts.translate);
    return hosts;
}

// Works in two steps whose order matters: a "+" in the text has already become "%2B" when spaces
// turn into "+", so the two stay distinct. "a b+c" gives "a+b%2Bc". A "%20" typed in the text is
// "%2520" by then and is not touched by the replacement.
QString wqmFormEncode(const QString& text) {
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(text));
    encoded.replace(QLatin1String("%20"), QLatin1String("+"));
    return encoded;
}

// These are the lookups whose case in wqmLookupAddress leaves the query out. Keep the two in step:
// a lookup with neither a query nor a copy would lose the selected text.
bool wqmLookupCopiesFirst(WqmLookup lookup) {
    return lookup == WqmLookup::tavirLib || lookup == WqmLookup::tavirOrg || lookup == WqmLookup::ocean;
}

// Joins host, path and query as plain text and encodes nothing, so both encoded arguments must be
// encoded by the caller: a raw "&" in the query would start a new parameter. The target language
// is used by the translation alone.
QUrl wqmLookupAddress(WqmLookup lookup, const QString& encodedQuery, const QString& encodedTarget,
                      const WqmLookupHosts& hosts) {
    QString address;
    switch (lookup) {
    case WqmLookup::google:
        address = hosts.google + QStringLiteral("/search?q=") + encodedQuery;
        break;
    case WqmLookup::naver:
        address = hosts.naver + QStringLiteral("/search.naver?query=") + encodedQuery;
        break;
    case WqmLookup::tavirLib:
        address = hosts.tavirLib + QStringLiteral("/search");
        break;
    case WqmLookup::tavirOrg:
        address = hosts.tavirOrg + QStringLiteral("/library/");
        break;
    case WqmLookup::ocean:
        address = hosts.ocean + QStringLiteral("/catalog/");
        break;
    case WqmLookup::translate:
        address = hosts.translate + QStringLiteral("/?sl=auto&tl=") + encodedTarget +
                  QStringLiteral("&op=translate&text=") + encodedQuery;
        break;
    }
    // fromEncoded takes the escapes as they are, so "%2B" is not escaped a second time. In strict
    // mode a malformed address gives an invalid URL instead of a repaired one.
    return QUrl::fromEncoded((QStringLiteral("https://") + address).toLatin1(), QUrl::StrictMode);
}

QUrl wqmLookupUrl(WqmLookup lookup, const QString& text, const WqmLookupHosts& hosts,
                  const QString& uiLanguage) {
    // Keeps the part of the language code before the first underscore: "pt_BR" becomes "pt", while
    // "ko" stays whole.
    return wqmLookupAddress(lookup, wqmFormEncode(text),
                            wqmFormEncode(uiLanguage.section(QLatin1Char('_'), 0, 0)), hosts);
}

// Every outcome except failed ends here without a message, so any other result of the opener
// counts as dealt with.
void wqmOpenLookup(QWidget* context, const QUrl& url) {
    if (ExternalLinkOpener::instance().open(context, url) != ExternalLinkOutcome::failed) return;
    // Logs the host alone, because the rest of the address can contain the text the user selected.
    debugLog("WQM-LINK", QStringLiteral("no browser took the lookup: host=%1").arg(url.host()));
    const QString message = L10nService::instance().tr(QStringLiteral("wqmLookupNoBrowser"));
    // A snack bar in a hidden widget would not be seen, so a context that is null or not visible
    // sends the message to the notices instead.
    if (context && context->isVisible()) TimedSnackBar::showIn(context, message);
    else UserNotices::instance().update(QStringLiteral("wqmLookupNoBrowser"), message);
}

namespace {

// The parameters are taken by value because a coroutine keeps its own copies of them: the text
// must last until the share ends, long after the click handler that started it has returned. The
// QPointer turns null if the widget is deleted before it is read.
QCoro::Task<> shareSelection(QPointer<QWidget> context, bool reportToContext, QString text) {
    // Without a share context the sheet points at the window's centre and failures are only logged.
    QCoro::Task<> sharing = wqmShareText(reportToContext ? context.data() : nullptr, text);
    co_await sharing;
}

// The custom type makes wqmToolbarFace look the item up by its label, so the label has to be the
// translation of a key in its table for the item to get its own icon.
WqmButtonItem customItem(const QString& label, std::function<void()> action) {
    return WqmButtonItem{label, std::move(action), WqmButtonType::custom};
}

} // namespace

// The texts, hosts and language are read once, while the list is built; a later change of
// preferences or language shows only in a new list. With an empty selection the buttons are still
// listed, but those added here just hide the toolbar when clicked.
QList<WqmButtonItem> wqmSelectionItems(const WqmSelectionOptions& options) {
    auto& l10n = L10nService::instance();
    const QString text = options.selectedText.value_or(QString()).trimmed();
    const auto hide = options.hide;
    // The hide callback is optional, and calling an empty std::function throws, so the actions
    // below go through this wrapper.
    const auto hideNow = [hide] {
        if (hide) hide();
    };
    const WqmLookupHosts hosts = options.hosts ? *options.hosts : WqmLookupHosts::fromPreferences();
    const QPointer<QWidget> context = options.shareContext;
    const bool hasContext = !options.shareContext.isNull();

    QList<WqmButtonItem> items;
    // Unless all defaults are kept, only copy and select all pass, in the order given. The
    // caller's extra items are appended afterwards without this filter.
    for (const WqmButtonItem& item : options.defaults) {
        if (options.keepAllDefaults || item.type == WqmButtonType::copy ||
            item.type == WqmButtonType::selectAll) {
            items.append(item);
        }
    }
    items.append(options.extra);

    if (options.inAppSearch) {
        const auto search = options.inAppSearch;
        items.append(customItem(l10n.tr(QStringLiteral("wqmIntelligentSearch")), [hideNow, search, text] {
            hideNow();
            if (!text.isEmpty()) search(text);
        }));
    }

    // This outer lambda may capture by reference because it is called only while the function
    // runs. The action it returns outlives the function and therefore captures copies.
    const auto lookupItem = [&](const QString& label, WqmLookup lookup) {
        const QUrl url = wqmLookupUrl(lookup, text, hosts, l10n.uiLanguage());
        const bool copyFirst = wqmLookupCopiesFirst(lookup);
        return customItem(label, [hideNow, text, url, copyFirst, context] {
            hideNow();
            if (text.isEmpty()) return;
            // The copy comes before the browser opens, so the text is ready to paste once the page
            // has the focus. It is the trimmed selection, not its encoded form.
            if (copyFirst) {
                if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
            }
            // The context may have been deleted since the list was built; data() then gives null,
            // which wqmOpenLookup handles by using the notices.
            wqmOpenLookup(context.data(), url);
        });
    };
    items.append(lookupItem(l10n.tr(QStringLiteral("ctxSearchGoogle")), WqmLookup::google));
    items.append(lookupItem(l10n.tr(QStringLiteral("ctxSearchNaver")), WqmLookup::naver));
    items.append(lookupItem(l10n.tr(QStringLiteral("ctxSearchTavirLib")), WqmLookup::tavirLib));
    items.append(lookupItem(l10n.tr(QStringLiteral("ctxSearchTavirOrg")), WqmLookup::tavirOrg));
    items.append(lookupItem(l10n.tr(QStringLiteral("ctxSearchOcean")), WqmLookup::ocean));
    // Either branch adds one button with the same label, so the face and the position in the row
    // do not depend on who translates. The callback gets the plain text and language code, whereas
    // the web lookup needs them encoded.
    if (options.translate) {
        const auto translate = options.translate;
        const QString target = l10n.uiLanguage().section(QLatin1Char('_'), 0, 0);
        items.append(
            customItem(l10n.tr(QStringLiteral("ctxGoogleTranslate")), [hideNow, translate, text, target] {
                hideNow();
                if (!text.isEmpty()) translate(text, target);
            }));
    } else {
        items.append(lookupItem(l10n.tr(QStringLiteral("ctxGoogleTranslate")), WqmLookup::translate));
    }

    items.append(customItem(l10n.tr(QStringLiteral("wqmShare")), [hideNow, text, context, hasContext] {
        hideNow();
        if (text.isEmpty()) return;
        // A share context that is gone by now counts as none.
        auto task = shareSelection(context, hasContext && context, text);
        // Dropping the task does not cancel the share: a QCoro coroutine runs on to its end
        // without its Task object.
        Q_UNUSED(task);
    }));
    return items;
}

// ---------------------------------------------------------------- toolbar faces

QString wqmToolbarLabel(const WqmButtonItem& item) {
    // An item's own label wins even over a standard type, and even when it is empty. A custom item
    // without a label falls through the switch and ends up with an empty text.
    if (item.label) return *item.label;
    auto& l10n = L10nService::instance();
    switch (item.type) {
    case WqmButtonType::cut:
        return l10n.tr(QStringLiteral("wqmSelCut"));
    case WqmButtonType::copy:
        return l10n.tr(QStringLiteral("wqmSelCopy"));
    case WqmButtonType::paste:
        return l10n.tr(QStringLiteral("wqmSelPaste"));
    case WqmButtonType::selectAll:
        return l10n.tr(QStringLiteral("wqmSelSelectAll"));
    case WqmButtonType::remove:
        return l10n.tr(QStringLiteral("wqmSelDelete"));
    case WqmButtonType::lookUp:
        return l10n.tr(QStringLiteral("wqmSelLookUp"));
    case WqmButtonType::searchWeb:
        return l10n.tr(QStringLiteral("wqmSelSearchWeb"));
    case WqmButtonType::share:
        return l10n.tr(QStringLiteral("wqmSelShare"));
    case WqmButtonType::liveTextInput:
        return l10n.tr(QStringLiteral("wqmSelLiveText"));
    case WqmButtonType::custom:
        break;
    }
    return QString();
}

// Tries the type first and the label second. The types not handled in the switch, custom among
// them, go on to the table, and whatever matches nothing there gets the muted chevron.
WqmToolbarFace wqmToolbarFace(const WqmButtonItem& item) {
    const QColor& grey = palette::kBlueGrey700;
    const QColor& teal = palette::kBrand;
    switch (item.type) {
    case WqmButtonType::cut:
        return {QStringLiteral("content_cut"), grey};
    case WqmButtonType::copy:
        return {QStringLiteral("content_copy"), grey};
    case WqmButtonType::paste:
        return {QStringLiteral("content_paste"), grey};
    case WqmButtonType::selectAll:
        return {QStringLiteral("select_all"), grey};
    case WqmButtonType::share:
        return {QStringLiteral("ios_share"), teal};
    default:
        break;
    }
    struct ByLabel {
        const char* key;
        const char* icon;
        QColor color;
    };
    // Rows are tried from the top, so if two keys had the same translation the earlier one would
    // win. The colours are plain RGB numbers, which QColor takes as fully opaque. A new custom
    // button needs a row here under the key its label is translated from.
    static const ByLabel byLabel[] = {
        {"wqmHlYellow", "circle", 0xFFD54F},
        {"wqmHlGreen", "circle", 0x81C784},
        {"wqmHlBlue", "circle", 0x64B5F6},
        {"wqmHlPink", "circle", 0xF48FB1},
        {"wqmHlErase", "format_color_reset_outlined", 0x8D6E63},
        {"wqmBookmark", "bookmark_add_outlined", 0xE07A1F},
        {"wqmIntelligentSearch", "manage_search", palette::kPurple800},
        {"ctxSearchGoogle", "travel_explore", 0x1A73E8},
        {"ctxSearchNaver", "search", 0x03C75A},
        {"ctxSearchTavirLib", "menu_book", palette::kBrand},
        {"ctxSearchTavirOrg", "public", palette::kBrand},
        {"ctxSearchOcean", "water", 0x0277BD},
        {"ctxGoogleTranslate", "translate", 0x1A73E8},
        {"wqmShare", "ios_share", palette::kBrand},
    };
    if (item.label) {
        const auto& l10n = L10nService::instance();
        for (const ByLabel& row : byLabel) {
            // Labels are compared as translated text, so a label made in one interface language no
            // longer matches after a switch to another, and the item falls back to the chevron.
            if (*item.label == l10n.tr(QString::fromLatin1(row.key))) {
                return {QString::fromLatin1(row.icon), row.color};
            }
        }
    }
    return {QStringLiteral("chevron_right"), palette::kLibraryMuted};
}

// ---------------------------------------------------------------- icons and placing

QString wqmIconGlyph(const QString& icon) {
    // Symbols of the bundled fonts standing in for the Material icons of the same meaning.
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("content_cut"), QStringLiteral("\u2702")},
        {QStringLiteral("content_copy"), QStringLiteral("\u2750")},
        {QStringLiteral("content_paste"), QStringLiteral("\u2398")},
        {QStringLiteral("select_all"), QStringLiteral("\u2B1A")},
        {QStringLiteral("ios_share"), QStringLiteral("\u21EA")},
        {QStringLiteral("bookmark_add_outlined"), QStringLiteral("\u2691")},
        {QStringLiteral("bookmark"), QStringLiteral("\u2691")},
        {QStringLiteral("manage_search"), QStringLiteral("\u2315")},
        {QStringLiteral("search"), QStringLiteral("\u2315")},
        {QStringLiteral("travel_explore"), QStringLiteral("\u25CE")},
        {QStringLiteral("menu_book"), QStringLiteral("\u25A3")},
        {QStringLiteral("public"), QStringLiteral("\u2609")},
        {QStringLiteral("water"), QStringLiteral("\u2248")},
        {QStringLiteral("translate"), QStringLiteral("\u6587")},
        {QStringLiteral("chevron_right"), QStringLiteral("\u203A")},
        {QStringLiteral("fact_check"), QStringLiteral("\u2611")},
        {QStringLiteral("compare"), QStringLiteral("\u21C4")},
        {QStringLiteral("person_search"), QStringLiteral("\u263A")},
        {QStringLiteral("storage"), QStringLiteral("\u25A4")},
        {QStringLiteral("edit_note"), QStringLiteral("\u270E")},
        {QStringLiteral("shield"), QStringLiteral("\u25C8")},
        {QStringLiteral("auto_fix_high"), QStringLiteral("\u21B7")},
        {QStringLiteral("sticky_note_2"), QStringLiteral("\u25A1")},
        {QStringLiteral("find_replace"), QStringLiteral("\u21BB")},
        {QStringLiteral("format_color_reset"), QStringLiteral("\u2298")},
        {QStringLiteral("format_color_reset_outlined"), QStringLiteral("\u2298")},
        {QStringLiteral("format_bold"), QStringLiteral("B")},
        {QStringLiteral("format_italic"), QStringLiteral("I")},
        {QStringLiteral("format_underlined"), QStringLiteral("U")},
        {QStringLiteral("strikethrough_s"), QStringLiteral("S")},
        {QStringLiteral("palette"), QStringLiteral("\u25D0")},
        {QStringLiteral("format_size"), QStringLiteral("A")},
        {QStringLiteral("link"), QStringLiteral("\u2197")},
    };
    return glyphs.value(icon, QStringLiteral("\u203A"));
}

// Leaves the painter with its own pen and, depending on the icon, its brush or font, so a caller
// that goes on drawing must set these again.
void wqmPaintIcon(QPainter& painter, const QRectF& box, const QString& icon, const QColor& colour,
                  const QFont& glyphFont, qreal dotInset) {
    // The dot is drawn as a shape and has no entry among the glyphs. With a 17 px box and an inset
    // of 1.5 it is 14 px across.
    if (icon == QLatin1String("circle")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(box.adjusted(dotInset, dotInset, -dotInset, -dotInset));
        return;
    }
    painter.setPen(colour);
    painter.setFont(glyphFont);
    painter.drawText(box, Qt::AlignCenter, wqmIconGlyph(icon));
}

namespace {

// The room a popup at `at` has: its screen's free area, within `within` where the two meet; a
// null rectangle without a screen.
QRect selectionPopupRoom(const QPoint& at, const QRect& within) {
    // screenAt gives null for a point outside all screens, for example when the selection is
    // partly off the desktop; the primary screen then stands in.
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return QRect();
    QRect area = screen->availableGeometry();
    // An area that misses the screen altogether is ignored, since the intersection would be empty
    // and leave no room for the popup.
    if (within.isValid() && area.intersects(within)) area &= within;
    return area;
}

} // namespace

// For a 300 by 40 menu with the primary anchor at (100, 20), the start is (-50, -20). On a screen
// area beginning at (0, 0), a secondary anchor at y 60 moves it to (-50, 60), and the clamp then
// gives (0, 60). Without a secondary anchor it would end at (0, 0), over the anchor point.
QPoint wqmPopupTopLeft(const QSize& size, const WqmMenuAnchors& anchors, const QRect& within) {
    QPoint topLeft(anchors.primary.x() - size.width() / 2, anchors.primary.y() - size.height());
    const QRect area = selectionPopupRoom(anchors.primary, within);
    if (area.isNull()) return topLeft;
    if (topLeft.y() < area.top() && anchors.secondary) topLeft.setY(anchors.secondary->y());
    // QRect::right() is left + width - 1, hence the + 1: in an area from 0 to 1919 a menu 300 wide
    // may start at 1620 at most. The inner max keeps the upper bound from falling below the lower
    // one, which std::clamp does not allow; a menu wider than the area starts at its left edge.
    topLeft.setX(
        std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - size.width() + 1)));
    topLeft.setY(
        std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - size.height() + 1)));
    return topLeft;
}

// ---------------------------------------------------------------- toolbar

namespace {

// A flat button that paints its icon and label itself. The face and label are worked out once in
// the constructor, so a later language change does not reach an existing button.
class ToolbarButton : public QAbstractButton {
  public:
    ToolbarButton(const WqmButtonItem& item, QWidget* parent)
        : QAbstractButton(parent), _face(wqmToolbarFace(item)), _label(wqmToolbarLabel(item)) {
        setText(_label);
        setAccessibleName(_label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        QFont f = font();
        f.setPixelSize(WqmSelectionToolbar::kLabelPx);
        setFont(f);
        _iconFont = f;
        _iconFont.setPixelSize(WqmSelectionToolbar::kIconPx);
        // The object name is the icon name, so it is not unique: two items with the same icon
        // share it.
        setObjectName(_face.icon);
    }
    QSize sizeHint() const override {
        // Padding, icon, gap, label, padding: 10 + 17 + 10 + 10 is 47 plus the label's width, so a
        // 60 px label asks for 107. paintEvent lays out the same parts, and fitWidth relies on
        // this sum, so a change here must be made there too.
        const int w = kPad + WqmSelectionToolbar::kIconPx + WqmSelectionToolbar::kGap +
                      fontMetrics().horizontalAdvance(_label) + kPad;
        return {w, 36};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse()) p.fillRect(rect(), QColor(0, 0, 0, isDown() ? 30 : 14));
        const QRectF icon(kPad, (height() - WqmSelectionToolbar::kIconPx) / 2.0, WqmSelectionToolbar::kIconPx,
                          WqmSelectionToolbar::kIconPx);
        wqmPaintIcon(p, icon, _face.icon, _face.color, _iconFont, 1.5);
        // wqmPaintIcon has left the icon's colour and font on the painter, so both are set again
        // for the label.
        p.setPen(palette().color(QPalette::ButtonText));
        p.setFont(font());
        const QRectF label(icon.right() + WqmSelectionToolbar::kGap, 0,
                           width() - icon.right() - WqmSelectionToolbar::kGap - kPad, height());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, _label);
    }

  private:
    static constexpr int kPad = 10;
    WqmToolbarFace _face;
    QString _label;
    QFont _iconFont;
};

// The toolbar's last button: a vertical ellipsis that opens the items that do not fit.
class ToolbarOverflowButton : public QAbstractButton {
  public:
    explicit ToolbarOverflowButton(QWidget* parent) : QAbstractButton(parent) {
        const QString more = L10nService::instance().tr(QStringLiteral("commonMore"));
        setObjectName(QStringLiteral("wqmSelectionMore"));
        setToolTip(more);
        setAccessibleName(more);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        QFont f = font();
        f.setPixelSize(WqmSelectionToolbar::kIconPx + 3);
        f.setBold(true);
        setFont(f);
    }
    QSize sizeHint() const override { return {36, 36}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (isDown() || underMouse()) p.fillRect(rect(), QColor(0, 0, 0, isDown() ? 30 : 14));
        p.setPen(palette().color(QPalette::ButtonText));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("\u22EE"));
    }
};

// An item's toolbar icon as a menu icon.
QIcon toolbarItemIcon(const WqmButtonItem& item, const QFont& base, qreal pixelRatio) {
    const int px = WqmSelectionToolbar::kIconPx;
    // The pixmap has real pixels, 34 by 34 at a ratio of 2. Setting the ratio before the painter
    // opens lets the drawing below use the 17 px logical size and still come out sharp.
    QPixmap pixmap(QSize(px, px) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont glyphFont = base;
    glyphFont.setPixelSize(px);
    const WqmToolbarFace face = wqmToolbarFace(item);
    wqmPaintIcon(painter, QRectF(0, 0, px, px), face.icon, face.color, glyphFont, 1.5);
    return QIcon(pixmap);
}

} // namespace

// The popup flag is what closes the toolbar on a click outside, and closing deletes it. The items
// are kept besides the buttons because the overflow menu is built from them, by the same index.
WqmSelectionToolbar::WqmSelectionToolbar(const QList<WqmButtonItem>& items, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), _items(items) {
    setObjectName(QStringLiteral("wqmSelectionToolbar"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(0);
    for (const WqmButtonItem& item : items) {
        auto* button = new ToolbarButton(item, this);
        const auto action = item.onPressed;
        // The action may be empty, and calling an empty std::function throws. The click does not
        // close the toolbar by itself; that is left to the action, as the items of
        // wqmSelectionItems do through their hide callback.
        connect(button, &QAbstractButton::clicked, this, [action] {
            if (action) action();
        });
        row->addWidget(button);
        _buttons.append(button);
    }
    // Kept out of _buttons so that button i always belongs to item i.
    _overflow = new ToolbarOverflowButton(this);
    connect(_overflow, &QAbstractButton::clicked, this, [this] { openOverflowMenu(); });
    row->addWidget(_overflow);
    _overflow->hide();
    _shownCount = int(_buttons.size());
}

// Say margins and frame take 10 and the buttons 100, 120 and 110: together 340. In a width of 300
// the count starts at 10 + 36 for the overflow button, reaches 146 and 266, and stops before 376,
// so two buttons are shown. Size hints do not depend on visibility, so a later call with more
// width brings buttons back.
void WqmSelectionToolbar::fitWidth(int width) {
    const QMargins margins = layout()->contentsMargins();
    const int fixed = margins.left() + margins.right() + 2 * frameWidth();
    int all = fixed;
    for (QAbstractButton* button : std::as_const(_buttons))
        all += button->sizeHint().width();
    int shown = int(_buttons.size());
    // The overflow button's width counts only once it is known to be needed; otherwise a row that
    // fits exactly would lose its last button.
    if (all > width) {
        int used = fixed + _overflow->sizeHint().width();
        shown = 0;
        // Stops at the first button that does not fit, even if a later one is narrower, because
        // the shown buttons must be an unbroken run from the start. The run may be empty, leaving
        // just the overflow button.
        while (shown < _buttons.size() && used + _buttons[shown]->sizeHint().width() <= width)
            used += _buttons[shown++]->sizeHint().width();
    }
    for (int i = 0; i < _buttons.size(); ++i)
        _buttons[i]->setVisible(i < shown);
    _overflow->setVisible(shown < _buttons.size());
    _shownCount = shown;
}

// The same room is used for fitting and for placing, so a toolbar cut to that width can also be
// moved wholly inside it.
void WqmSelectionToolbar::placeAt(const WqmMenuAnchors& anchors) {
    ensurePolished(); // a style may still change the buttons' fonts, and so their widths
    QRect within;
    if (QWidget* host = parentWidget() ? parentWidget()->window() : nullptr) {
        within = QRect(host->mapToGlobal(QPoint(0, 0)), host->size());
        // The margin applies to the sides alone: a window 800 wide leaves 784. Without a parent
        // the rectangle stays null and the screen is the only limit.
        within.adjust(kWindowMargin, 0, -kWindowMargin, 0);
    }
    const QRect room = selectionPopupRoom(anchors.primary, within);
    if (room.isValid()) fitWidth(room.width());
    // Must come after fitWidth, which changes what is visible, and before the move, which centres
    // the toolbar by its size.
    adjustSize();
    move(wqmPopupTopLeft(size(), anchors, within));
}

// Lists the items from _shownCount on, so it reflects the last fitWidth. The right edges line up:
// for a 36 px button at x 500 and a menu 200 wide, the menu starts at 336.
QMenu* WqmSelectionToolbar::openOverflowMenu() {
    if (_shownCount >= _items.size()) return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("wqmSelectionOverflow"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = _shownCount; i < _items.size(); ++i) {
        const WqmButtonItem& item = _items[i];
        QString label = wqmToolbarLabel(item);
        // A menu reads "&" as a shortcut mark; the item's text shows as written.
        label.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* entry = menu->addAction(toolbarItemIcon(item, font(), devicePixelRatioF()), label);
        const auto action = item.onPressed;
        connect(entry, &QAction::triggered, this, [action] {
            if (action) action();
        });
    }
    // Under the button and opening to the left, where the toolbar already made room for it.
    menu->popup(
        _overflow->mapToGlobal(QPoint(_overflow->width() - menu->sizeHint().width(), _overflow->height())));
    // popup() returns at once, so the caller gets an open menu; the pointer is good only until the
    // menu closes and deletes itself.
    return menu;
}

WqmSelectionToolbar* wqmToolbar(QWidget* context, const WqmMenuAnchors& anchors,
                                const QList<WqmButtonItem>& items) {
    auto* toolbar = new WqmSelectionToolbar(items, context);
    // Placed before it is shown, so it does not appear elsewhere first and then jump.
    toolbar->placeAt(anchors);
    toolbar->show();
    return toolbar;
}

} // namespace zelvora
