#pragma once

#include "ui/research/board/page/rs_page_host.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace zelvora {

class RsDockHost;
class TavirResearchPageState;

inline constexpr int kRsFullFadeMs = 180;
inline constexpr double kRsSideMinW = 260;
inline constexpr double kRsSideMaxW = 900;

// Width of the master view's header panel in full screen, kept across pages and entries.
double& rsMvSideW();
// One drag step of the header panel's handle: the new width, held to 260 … 900.
double rsSideWAfterDrag(double width, double dx);

// The eight section labels, by the page's section (rsPage().view); the rail uses the same.
QStringList rsRailLabels();

// Whether the full-screen copy shows the orbit alone on black: section 0 in the orbit mode, no
// mind map, no lexicon editor, and a loaded board with a research database.
bool rsOrbOnly(const TavirResearchPageState* state);

// What the full-screen copy shows, in parts: the section, then in section 0 the view, the grades
// and the query.
QStringList rsFullCrumbs();
inline constexpr const char16_t* kRsCrumbJoin = u"  \u203A  ";
// The mind map's topic when the title bar shows it after the parts, else empty.
QString rsFullTopic();

// The breadcrumbs on one line in white, the topic after them in amber, cut with an ellipsis.
class RsCrumbLine : public QWidget {
    Q_OBJECT
  public:
    explicit RsCrumbLine(QWidget* parent = nullptr);
    void setParts(const QString& crumbs, const QString& topic);
    const QString& crumbs() const { return _crumbs; }
    const QString& topic() const { return _topic; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QString _crumbs;
    QString _topic;
};

// The dark bar over the full-screen copy: icon, breadcrumbs and the exit button. It follows the
// mind map's topic by itself.
class RsFullTitleBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 48;

    explicit RsFullTitleBar(std::function<void()> onExit, QWidget* parent = nullptr);
    void refresh();
    RsCrumbLine* line() const { return _line; }
    QPushButton* exitButton() const { return _exit; }

  private:
    RsCrumbLine* _line;
    QPushButton* _exit;
};
QWidget* _fullTitleBar(std::function<void()> onExit, QWidget* parent = nullptr);

// The route over the whole window while full screen is up: the title bar, the page's rail, its
// main area and the dock. Escape without Ctrl, Shift, Alt or Meta (held down too) closes it;
// every rebuild of the page rebuilds it.
class RsFullRoute : public QWidget {
    Q_OBJECT
  public:
    RsFullRoute(RsPageHost* page, std::function<void()> close, QWidget* parent = nullptr);
    ~RsFullRoute() override;

    void rebuild();
    // Fades in over what the window showed before, `under`; the fade counts from a request made
    // `sinceRequestMs` ago, so that building the route takes its time out of the fade.
    void fadeIn(const QPixmap& under, qint64 sinceRequestMs = 0);
    bool fading() const;

    bool orbOnly() const { return _orbOnly; }
    // Black behind the orbit alone, else the theme's page colour.
    QColor background() const { return _back; }
    QWidget* focusHolder() const { return _holder; }
    RsFullTitleBar* titleBar() const { return _title; }
    QWidget* rail() const { return _railW; }
    QWidget* mainArea() const { return _mainW; }
    RsDockHost* dock() const { return _dock; }

  Q_SIGNALS:
    void faded();

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    RsPageRef _page;
    std::function<void()> _close;
    QWidget* _holder = nullptr;
    QVBoxLayout* _column = nullptr;
    RsFullTitleBar* _title = nullptr;
    QWidget* _row = nullptr;
    QHBoxLayout* _rowLayout = nullptr;
    QPointer<QWidget> _railW;
    QWidget* _railLine = nullptr;
    QPointer<QWidget> _mainW;
    QString _mainKey;
    RsDockHost* _dock = nullptr;
    QWidget* _cover = nullptr;
    QTimer* _fade = nullptr;
    QElapsedTimer _fadeClock;
    qint64 _fadeFrom = 0;
    bool _orbOnly = false;
    QColor _back;
};

// Enters full screen from `page` and completes when the user has left it again; while full
// screen is up a second call returns at once. A window manager that fails or is missing leaves
// the window as it is.
QCoro::Task<> rsEnterFull(RsPageRef page);
// The same from the page's top bar, for a research page `from`.
void rsEnterFullFrom(QWidget* from);
// The route that is up now, if any.
RsFullRoute* rsFullRoute();
// Closes the route when it is the top page; false when none is up.
bool rsCloseFull();

} // namespace zelvora
