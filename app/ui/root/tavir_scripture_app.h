#pragma once

#include "ui/desk/desk_navigator.h"
#include "ui/desk/vq_desk_shell.h"
#include "ui/root/ui_locales.h"
#include "ui/theme/app_theme.h"

#include <QPointer>
#include <QTranslator>
#include <QWidget>
#include <memory>
#include <optional>

namespace zelvora {

// The root application object: the navigator with its home inside the sync host, the desk
// frame around every route, the four themes, the UI locale, the zoom keys and the pinch. It
// keeps no state of its own: every notification of the settings or the localisation applies
// them again (once per turn of the event loop, however many arrived).
class TavirScriptureApp : public QWidget {
    Q_OBJECT
  public:
    explicit TavirScriptureApp(QWidget* parent = nullptr);
    ~TavirScriptureApp() override;

    ThemeKind themeKind() const { return _theme.kind; }
    const AppTheme& theme() const { return _theme; }
    UiLocale locale() const { return _locale; }
    // The locales the application offers.
    const QList<UiLocale>& supportedLocales() const { return uiLocales(); }
    DeskNavigator* navigator() const { return _navigator; }
    QWidget* navigatorWrapper() const { return _wrapper; }
    QWidget* homeRoute() const { return _home; }
    VqDeskShell* deskShell() const { return _shell; }

    // Applies the settings and the localisation now instead of at the next turn.
    void rebuildNow();

    // Tests fix the system's light or dark preference.
    static void setSystemDarkForTests(std::optional<bool> dark);

  private:
    void _scheduleRebuild();
    void _applyTheme(const AppTheme& theme);
    void _applyStyleSheet();
    void _applyGreyscale();
    void _applyLocale(const UiLocale& locale);

    AppTheme _theme;
    QString _appliedStyleSheet;
    bool _holdStyleSheet = false;
    UiLocale _locale;
    bool _rebuildQueued = false;
    bool _built = false;
    std::unique_ptr<QTranslator> _toolkitTranslator;
    QPointer<QWidget> _wrapper;
    QPointer<QWidget> _home;
    QPointer<DeskNavigator> _navigator;
    QPointer<VqDeskShell> _shell;
};

} // namespace zelvora
