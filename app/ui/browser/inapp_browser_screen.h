#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QKeyEvent;
class QMenu;
class QTimer;
class QProgressBar;
class QToolButton;
class QUrl;

namespace zelvora {

class ElidedLabel;
class WebViewEngine;
struct WebViewEvents;

// What the browser screen shows and does, as its toolbar reads it.
struct InAppBrowserScreenState {
    WebViewEngine* _c = nullptr; // the page controller; none when the web view could not be made
    int progress = 0;
    QString currentAddress;
    bool canGoBack = false;
    bool canGoForward = false;
    bool readerMode = false;
    bool originalChosen = false;
    bool fitted = false;
    bool translated = false;
    bool translating = false;
    bool stopRequested = false;
    int piecesDone = 0;
    int piecesTotal = 0;
    int runCounter = 0;
    int piecesApplied = 0;
    std::optional<QString> chosenTarget;
};

// One text node of a page as a translation run sends it: its pieces, and the white space around
// the text that the answer keeps.
struct WebTextNode {
    int index = 0;
    QString lead, trail;
    QStringList pieces;
};

// Cuts the page's texts into pieces of at most `maxPiece` characters (at white space where there
// is some), whole nodes only, at most `maxPieces` in all. Blank texts send nothing.
QList<WebTextNode> webTextPieces(const QStringList& texts, int maxPiece, int maxPieces);
// The same cut for texts read in parts: adds to `nodes` the pieces of the page's next texts, the
// first of which has the page's index `firstIndex`, with `count` the pieces already in `nodes`.
// False once the cap is reached: a later part then adds nothing, as in one cut of all the texts.
bool addWebTextPieces(QList<WebTextNode>& nodes, int& count, const QStringList& texts, int firstIndex, int maxPiece, int maxPieces);
// The page's texts as its collecting script returns them: a JSON array of strings; none for
// anything else. Elements that are not strings count as empty texts, so indexes stay the page's.
std::optional<QStringList> webTextsFromJson(const QByteArray& json);

// One web address inside the application: a web view on the browser's own profile, under a
// toolbar with back and forward, page translation, the target chooser, reader mode and a menu of
// reload, fit, original layout and the outside browser. Only http and https reach the view.
class InAppBrowserScreen : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kTargetPref = QStringLiteral("web_tr_target");
    static constexpr int kMaxPiece = 1800;
    static constexpr int kMaxPieces = 200;
    static constexpr int kParallel = 2;
    // The shortest time between two writes of answers into the page.
    static constexpr int kWriteGapMs = 250;
    static constexpr int kAiLimitMs = 75000;

    InAppBrowserScreen(QString address, QString title, QWidget* parent = nullptr);

    const QString& address() const { return _address; }
    const QString& title() const { return _title; }
    const InAppBrowserScreenState& state() const { return _s; }
    InAppBrowserScreen(const InAppBrowserScreen&) = delete;
    InAppBrowserScreen& operator=(const InAppBrowserScreen&) = delete;
    ~InAppBrowserScreen() override;

    // The web view; none when it could not be made, and the error panel stands in its place.
    QWidget* viewWidget() const { return _view; }
    // The engine behind that view, as the screen drives it.
    WebViewEngine* engine() const { return _engine.get(); }

    QString _trTarget() const;
    QCoro::Task<> _translatePage();
    QCoro::Task<> _chooseTarget(QString code);
    void _fitNow();
    void _fitOriginal();
    void _toggleReader();
    // A more-menu entry by its key: "reload", "fit", "orig", "out".
    void _runMore(const QString& key);

    // The texts the toolbar shows now.
    QString statusText() const;
    QString translateButtonText() const;

    // The fit script with its force argument filled in.
    static QString fitScript(bool force);
    static bool isWebAddress(const QUrl& url);
    // Why no web view can be made here, or nothing when one can.
    static std::optional<QString> webViewUnavailable();
    // Tests shorten the wait for each AI answer; nothing goes back to the default.
    static void setAiLimitForTests(std::optional<int> ms);
    // Tests make a run's cap of pieces (kMaxPieces, and the text it may take with it) small, so
    // that reaching it costs a few answers rather than hundreds; nothing goes back to the default.
    static void setMaxPiecesForTests(std::optional<int> pieces);
    static int maxPieces();
    // Tests lengthen the gap between two writes into the page, so that an answer surely comes
    // while it is waited out; nothing goes back to the default.
    static void setWriteGapForTests(std::optional<int> ms);
    static int writeGapMs();

  Q_SIGNALS:
    // After every change of the state.
    void rebuilt();
    // A translation run, or showing the original, came to its end.
    void translationEnded();
    // The fit script answered "ok", "fit" or "fixed" (nothing when it failed).
    void fitAnswered(const QString& answer);
    // The page was kept from something: "navigation" (a scheme other than http and https),
    // "download" or "permission" (the feature's number after a colon).
    void refused(const QString& what, const QUrl& url);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct Run;

    QWidget* _buildBrowser();
    QWidget* _buildToolbar();
    void _rebuild();
    void _rebuildSoon();
    void _close();
    WebViewEvents _pageEvents();
    void _runFit(bool force);
    void _stopRun();
    QCoro::Task<> _translateRun(QString target);
    QCoro::Task<> _translateWorker(std::shared_ptr<Run> run);
    void _addTexts(Run& run, const QStringList& texts);
    QCoro::Task<> _writeAnswers(std::shared_ptr<Run> run);
    QCoro::Task<> _writeLastAnswers(std::shared_ptr<Run> run, QList<std::pair<int, QString>> writes);
    QCoro::Task<> _showOriginal();
    void _fillTargetMenu();
    void _failed(const QString& error);

    QString _address;
    QString _title;
    InAppBrowserScreenState _s;

    std::unique_ptr<WebViewEngine> _engine;
    QWidget* _view = nullptr;
    QTimer* _rebuildTimer = nullptr;
    std::weak_ptr<Run> _liveRun;
    ElidedLabel* _titleLabel = nullptr;
    ElidedLabel* _statusLabel = nullptr;
    QToolButton* _backButton = nullptr;
    QToolButton* _forwardButton = nullptr;
    QToolButton* _translateButton = nullptr;
    QToolButton* _targetButton = nullptr;
    QToolButton* _readerButton = nullptr;
    QToolButton* _moreButton = nullptr;
    QMenu* _targetMenu = nullptr;
    QMenu* _moreMenu = nullptr;
    QProgressBar* _progress = nullptr;
    int _translateLook = -1;
    bool _gone = false;
};

} // namespace zelvora
