#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QAbstractButton;
class QMenu;
class QPainter;

namespace zelvora {

// The kinds of selection buttons the platform offers; everything the application adds is custom.
enum class WqmButtonType {
    cut,
    copy,
    paste,
    selectAll,
    remove,
    lookUp,
    searchWeb,
    share,
    liveTextInput,
    custom
};

struct WqmButtonItem {
    std::optional<QString> label;
    std::function<void()> onPressed;
    WqmButtonType type = WqmButtonType::custom;
};

// The six web addresses of the lookups: hosts only, read from preferences ("wqm_lookup_host_google",
// "_naver", "_tavir_lib", "_tavir_org", "_ocean", "_translate"); a stored value that is not a plain
// host name is ignored, so a preference can never turn a lookup into another kind of link.
struct WqmLookupHosts {
    QString google = QStringLiteral("www.google.com");
    QString naver = QStringLiteral("search.naver.com");
    QString tavirLib = QStringLiteral("library.tavir-texts.org");
    QString tavirOrg = QStringLiteral("www.tavir.org");
    QString ocean = QStringLiteral("www.tavir-ocean.org");
    QString translate = QStringLiteral("translate.google.com");

    static WqmLookupHosts fromPreferences();
    static bool isPlainHost(const QString& host);
};

enum class WqmLookup { google, naver, tavirLib, tavirOrg, ocean, translate };

// The address a lookup opens for the trimmed selection; uiLanguage is the interface language code.
// Opens a lookup in the web browser; when none takes it, says so in `context`'s window (or, with
// no window left to show it, among the notices), so a tap never ends in silence.
void wqmOpenLookup(QWidget* context, const QUrl& url);

QUrl wqmLookupUrl(WqmLookup lookup, const QString& text, const WqmLookupHosts& hosts,
                  const QString& uiLanguage);
// The same address for a query and a target language that the caller has already encoded by its
// own rule (the toolbar's form encoding, the global menu's percent-encoding).
QUrl wqmLookupAddress(WqmLookup lookup, const QString& encodedQuery, const QString& encodedTarget,
                      const WqmLookupHosts& hosts);
// The lookups whose pages take no query: the text goes to the clipboard first.
bool wqmLookupCopiesFirst(WqmLookup lookup);
// Form encoding of a query value: a space becomes "+".
QString wqmFormEncode(const QString& text);

struct WqmSelectionOptions {
    // What the platform offers for this selection.
    QList<WqmButtonItem> defaults;
    // Hides the toolbar.
    std::function<void()> hide;
    // The caller's search in the application; its button is left out while empty.
    std::function<void(const QString&)> inAppSearch;
    std::optional<QString> selectedText;
    QList<WqmButtonItem> extra;
    bool keepAllDefaults = false;
    // Where the share sheet points and a share failure is reported; the screen's centre without one.
    QPointer<QWidget> shareContext;
    // The AI translation of a later screen: when set, the translation button hands it the text and
    // the target language instead of opening the web page.
    std::function<void(const QString& text, const QString& targetLanguage)> translate;
    // Read from preferences when absent.
    std::optional<WqmLookupHosts> hosts;
};

// The ordered buttons for a selection: the platform's (all, or only copy and select all), the
// caller's, the in-application search, five web lookups, the translation and sharing.
QList<WqmButtonItem> wqmSelectionItems(const WqmSelectionOptions& options);

// What a toolbar button looks like: a Material icon name and its colour.
struct WqmToolbarFace {
    QString icon;
    QColor color;
};
WqmToolbarFace wqmToolbarFace(const WqmButtonItem& item);
// The label shown for an item: its own, else the standard one of its type.
QString wqmToolbarLabel(const WqmButtonItem& item);
// The symbol of the bundled fonts standing in for a Material icon name; "\u203A" for any other.
QString wqmIconGlyph(const QString& icon);
// A selection menu's icon in `box`: a filled dot inset by `dotInset` for "circle", else the glyph.
void wqmPaintIcon(QPainter& painter, const QRectF& box, const QString& icon, const QColor& colour,
                  const QFont& glyphFont, qreal dotInset);

struct WqmMenuAnchors {
    // Global position above the selection where the toolbar points.
    QPoint primary;
    // Below the selection, used when there is no room above.
    std::optional<QPoint> secondary;
};

// Where a menu of `size` goes: its bottom centre at the primary anchor, at the secondary one when
// there is no room above, and inside the screen (and inside `within` too, when it is given).
QPoint wqmPopupTopLeft(const QSize& size, const WqmMenuAnchors& anchors, const QRect& within = QRect());

// The row of buttons over a selection. Each button runs its item's action; the toolbar closes
// when a click lands outside it. It is never wider than its window: the buttons that do not fit
// give way, from the end, to one button that lists their items in a menu.
class WqmSelectionToolbar : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kIconPx = 17;
    static constexpr int kGap = 10;
    static constexpr int kLabelPx = 14;
    // Kept clear between the toolbar and the sides of its window.
    static constexpr int kWindowMargin = 8;

    WqmSelectionToolbar(const QList<WqmButtonItem>& items, QWidget* parent = nullptr);
    // One button per item, in order, shown or not.
    QList<QAbstractButton*> buttons() const { return _buttons; }
    // How many buttons from the start are shown; the items after them are in the overflow menu.
    int shownCount() const { return _shownCount; }
    // The last button, shown only while some items do not fit.
    QAbstractButton* overflowButton() const { return _overflow; }
    // Shows as many buttons from the start as fit in `width`, the overflow button included.
    void fitWidth(int width);
    // Puts the toolbar's bottom centre at the primary anchor, inside its window and the screen.
    void placeAt(const WqmMenuAnchors& anchors);
    // Opens the menu of the items that do not fit, below the overflow button and ending with it.
    QMenu* openOverflowMenu();

  private:
    QList<WqmButtonItem> _items;
    QList<QAbstractButton*> _buttons;
    QAbstractButton* _overflow = nullptr;
    int _shownCount = 0;
};

// Builds the toolbar for the items, places it at the anchors and shows it. It deletes itself when
// closed.
WqmSelectionToolbar* wqmToolbar(QWidget* context, const WqmMenuAnchors& anchors,
                                const QList<WqmButtonItem>& items);

} // namespace zelvora
