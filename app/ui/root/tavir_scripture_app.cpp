#include "ui/shell/user_notice_presenter.h"
#include "ui/root/tavir_scripture_app.h"

#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/sheets/sheet_presenter.h"
#include "ui/common/sync_host.h"
#include "ui/desk/vq_desk_shell.h"
#include "ui/home/mobile_home_page.h"
#include "ui/root/keyboard_state_recovery_scope.h"
#include "ui/theme/cached_text_style.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QNativeGestureEvent>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

namespace {

std::optional<bool> g_systemDarkOverride;

bool isZoomInKey(const QKeyEvent& e) {
    return (e.key() == Qt::Key_Equal && !(e.modifiers() & Qt::KeypadModifier)) ||
           (e.key() == Qt::Key_Plus && (e.modifiers() & Qt::KeypadModifier));
}

bool isZoomOutKey(const QKeyEvent& e) {
    return e.key() == Qt::Key_Minus;
}

Qt::KeyboardModifiers chordOf(const QKeyEvent& e) {
    return e.modifiers() & ~Qt::KeypadModifier;
}

QVBoxLayout* bareLayout(QWidget* w) {
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The two shortcut maps: the home route's (the eight font sizes, Control alone) and the
// navigator wrapper's (the UI scale, Meta alone or Control alone). Like shortcuts elsewhere they
// come before the focused widget's own key handling, and the map nearest to the focus wins.
enum class ZoomMap { None, Home, Wrapper };
const char* const kZoomMapProperty = "zelvoraZoomMap";

bool runHomeMap(const QKeyEvent& e) {
    if (chordOf(e) != Qt::ControlModifier) return false;
    if (isZoomInKey(e)) {
        appSettings().globalZoomIn();
        return true;
    }
    if (isZoomOutKey(e)) {
        appSettings().globalZoomOut();
        return true;
    }
    return false;
}

bool runWrapperMap(const QKeyEvent& e) {
    const Qt::KeyboardModifiers chord = chordOf(e);
    if (chord != Qt::ControlModifier && chord != Qt::MetaModifier) return false;
    if (isZoomInKey(e)) {
        appSettings().zoomIn();
        return true;
    }
    if (isZoomOutKey(e)) {
        appSettings().zoomOut();
        return true;
    }
    if (e.key() == Qt::Key_0 && !(e.modifiers() & Qt::KeypadModifier)) {
        appSettings().zoomReset();
        return true;
    }
    return false;
}

// Repeats fire again; a key no map binds goes on to the focused widget.
class ZoomShortcutFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        const auto& key = *static_cast<QKeyEvent*>(event);
        for (auto* w = static_cast<QWidget*>(watched); w; w = w->parentWidget()) {
            const auto map = ZoomMap(w->property(kZoomMapProperty).toInt());
            if (map == ZoomMap::Home && runHomeMap(key)) return true;
            if (map == ZoomMap::Wrapper && runWrapperMap(key)) return true;
        }
        return false;
    }
};

void installZoomShortcuts() {
    static bool installed = false;
    if (installed || !qApp) return;
    installed = true;
    qApp->installEventFilter(new ZoomShortcutFilter(qApp));
}

class HomeRoute : public QWidget {
  public:
    explicit HomeRoute(QWidget* content) {
        setObjectName(QStringLiteral("homeRoute"));
        setProperty(kZoomMapProperty, int(ZoomMap::Home));
        bareLayout(this)->addWidget(content);
    }
};

// Around the navigator: its shortcut map and the focus node that takes the keyboard focus
// when first shown.
class NavigatorWrapper : public QWidget {
  public:
    NavigatorWrapper() {
        setObjectName(QStringLiteral("navigatorWrapper"));
        setProperty(kZoomMapProperty, int(ZoomMap::Wrapper));
        setFocusPolicy(Qt::StrongFocus);
    }

  protected:
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        if (_focused) return;
        _focused = true;
        setFocus(Qt::OtherFocusReason);
    }

  private:
    bool _focused = false;
};

// Trackpad pinch over its child sets the UI scale: the scale at the gesture's start times the
// gesture's cumulative factor. Pan alone and mouse wheels change nothing.
class PinchZoomLayer : public QWidget {
  public:
    explicit PinchZoomLayer(QWidget* child) {
        setObjectName(QStringLiteral("pinchZoomLayer"));
        bareLayout(this)->addWidget(child);
    }

  protected:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::NativeGesture) return QWidget::event(e);
        auto* g = static_cast<QNativeGestureEvent*>(e);
        switch (g->gestureType()) {
        case Qt::BeginNativeGesture:
            _startScale = appSettings().uiScale();
            _factor = 1.0;
            break;
        case Qt::ZoomNativeGesture:
            // Each event carries the change since the previous one.
            _factor *= 1.0 + g->value();
            if (_factor != 1.0) appSettings().setUiScale(_startScale * _factor);
            break;
        case Qt::EndNativeGesture:
            _factor = 1.0;
            break;
        default:
            return QWidget::event(e);
        }
        e->accept();
        return true;
    }

  private:
    double _startScale = 1.0;
    double _factor = 1.0;
};

} // namespace

TavirScriptureApp::TavirScriptureApp(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tavirScriptureApp"));
    setWindowTitle(QString::fromLatin1(kProductTitle));
    installZoomShortcuts();
    // Theme and locale first, so the widgets below are made with the theme's font and style. The
    // style sheet waits until the tree stands: under an application style sheet every widget put
    // into a parent restyles its whole subtree, and the home is put into seven wrappers in turn.
    // The home's face is built last, in place, once the sheet is on, so it is styled once.
    _holdStyleSheet = true;
    rebuildNow();

    auto* page = new MobileHomePage(nullptr, MobileHomePage::FirstFace::whenPlaced);
    auto* home = new HomeRoute(new KeyboardStateRecoveryScope(new SyncHost(page)));
    _home = home;
    _navigator = new DeskNavigator(home);
    _shell = new VqDeskShell(_navigator);
    auto* wrapper = new NavigatorWrapper();
    _wrapper = wrapper;
    bareLayout(wrapper)->addWidget(new PinchZoomLayer(_shell));
    bareLayout(this)->addWidget(wrapper);
    vqDeskNavKey().attach(_navigator);
    // Snack bars, sheets and overlays of every route show over the whole application.
    SnackBarHost::install(this);
    // What services tell the user with no screen of their own (damaged settings or workspace files).
    UserNoticePresenter::attach(this);
    SheetPresenter::setPresenter([](QWidget* context, QWidget* sheet, std::optional<double> heightFraction) {
        if (heightFraction && context)
            sheet->setMinimumHeight(int(SnackBarHost::surfaceFor(context)->height() * *heightFraction));
        if (sheet->metaObject()->indexOfSignal("closeRequested()") >= 0)
            QObject::connect(sheet, SIGNAL(closeRequested()), sheet, SLOT(close()));
        (void)BottomSheet::open(context, sheet);
    });

    connect(&appSettings(), &AppSettings::changed, this, &TavirScriptureApp::_scheduleRebuild);
    connect(&L10nService::instance(), &L10nService::changed, this, &TavirScriptureApp::_scheduleRebuild);
    _applyGreyscale();
    _holdStyleSheet = false;
    _applyStyleSheet();
    page->buildFirstFace();
}

TavirScriptureApp::~TavirScriptureApp() {
    if (_toolkitTranslator) QCoreApplication::removeTranslator(_toolkitTranslator.get());
}

void TavirScriptureApp::setSystemDarkForTests(std::optional<bool> dark) {
    g_systemDarkOverride = dark;
}

void TavirScriptureApp::_scheduleRebuild() {
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] { rebuildNow(); });
}

void TavirScriptureApp::rebuildNow() {
    _rebuildQueued = false;
    const bool systemDark = g_systemDarkOverride.value_or(systemPrefersDark());
    const ThemeKind kind = themeKindForMode(appSettings().themeMode(), systemDark);
    if (!_built || kind != _theme.kind) _applyTheme(buildTheme(kind));
    _applyLocale(uiLocale(L10nService::instance().currentCode()));
    // Right to left for a right-to-left UI language, dialogs included; else the locale's own.
    const Qt::LayoutDirection direction =
        L10nService::instance().currentIsRtl() ? Qt::RightToLeft : _locale.toQLocale().textDirection();
    if (QApplication::layoutDirection() != direction) QApplication::setLayoutDirection(direction);
    _built = true;
}

void TavirScriptureApp::_applyTheme(const AppTheme& theme) {
    _theme = theme;
    static bool styleSet = false;
    if (!styleSet) {
        styleSet = true;
        QApplication::setStyle(new CachedTextStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    }
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    _applyStyleSheet();
    _applyGreyscale();
}

void TavirScriptureApp::_applyStyleSheet() {
    if (_holdStyleSheet || _appliedStyleSheet == _theme.styleSheet) return;
    _appliedStyleSheet = _theme.styleSheet;
    qApp->setStyleSheet(_theme.styleSheet);
}

void TavirScriptureApp::_applyGreyscale() {
    if (!_shell) return;
    // The filter leaves with the e-ink mode.
    if (_theme.greyscale) {
        if (!qobject_cast<GreyscaleEffect*>(_shell->graphicsEffect()))
            _shell->setGraphicsEffect(new GreyscaleEffect());
    } else if (_shell->graphicsEffect()) {
        _shell->setGraphicsEffect(nullptr);
    }
}

void TavirScriptureApp::_applyLocale(const UiLocale& locale) {
    if (_built && locale == _locale) return;
    _locale = locale;
    QLocale::setDefault(locale.toQLocale());
    setLocale(locale.toQLocale());
    // The toolkit's own control texts (dialog buttons, text-editor menus) in the UI language.
    if (_toolkitTranslator) {
        QCoreApplication::removeTranslator(_toolkitTranslator.get());
        _toolkitTranslator.reset();
    }
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(locale.toQLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        _toolkitTranslator = std::move(translator);
    }
}

} // namespace zelvora
