#pragma once

#include "services/pdf/pdf_engine.h"

#include <QColor>
#include <QHash>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace zelvora {

class PdfDocument;
class PdfPageView;

class WqmImmersiveScaffold;
class WqmReaderChrome;

// A full page that shows one PDF file inside the auto-hiding reading frame: the pages one below
// the other, a page badge, and the progress bar giving the page and seeking to one.
class MobilePdfPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kPageMargin = 6;
    static constexpr int kBadgeRight = 12;
    static constexpr int kBadgeBottom = 14;
    static constexpr int kTapSlop = 12;
    static constexpr int kMaxPasswordTries = 3;
    static QColor background() { return QColor(0xE9, 0xEC, 0xEF); }

    // Receives the URI of a tapped link. Without one, web and mail links go to the system's
    // browser or mail program (and nothing else is opened).
    using LinkCallback = std::function<void(const QUrl& uri)>;
    // Asks the user for the password of an encrypted file; nullopt when the user gives up.
    // `retry` is set when the last answer was wrong.
    using PasswordAsker = std::function<std::optional<QString>(QWidget* context, bool retry)>;
    // Gives the link areas of one page (0-based) of the open document; runs on the view's worker.
    using LinkSource = std::function<QList<PdfLinkArea>(const PdfDocument& document, int page)>;

    MobilePdfPage(const QString& path, const QString& title, LinkCallback onLink = {},
                  QWidget* parent = nullptr);
    ~MobilePdfPage() override;

    // Tests answer the password question here; an empty function brings back the dialog.
    static void setPasswordAsker(PasswordAsker asker);
    // Tests give the links of a page here; the page starts with those the file holds.
    void setLinkSource(LinkSource source);

    QString path() const { return _path; }
    int currentPage() const { return _currentPage; }
    int pageCount() const { return _pageCount; }
    bool failed() const { return _failed; }
    // "current / count", or empty while no document is shown.
    QString pageLabel() const;

    // Goes to a 1-based page, limited to the document's pages.
    void goToPage(int page);
    // What a link does: a URI goes to the link callback (or the outside opener), a place inside
    // the document goes there.
    void followLink(const PdfLinkTarget& target);
    // The link under a point of the view's viewport, when there is one and its page's links have
    // been read (they are read as the page comes into sight; a tap before waits for them).
    std::optional<PdfLinkTarget> linkAt(QPoint viewportPos) const;
    bool linksRead(int page) const { return _links.contains(page); }
    // Where a 0-based page lies in the view's viewport; empty when it is not laid out.
    QRect pageRect(int page) const;

    WqmImmersiveScaffold* scaffold() const { return _scaffold; }
    WqmReaderChrome* chrome() const;
    PdfPageView* view() const { return _view; }
    QLabel* badge() const { return _badge; }
    QWidget* errorView() const { return _errorView; }
    QString errorText() const;

  Q_SIGNALS:
    void documentReady(int pageCount);
    void pageChanged(int page);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A point of the viewport on a page: the page (0-based) and the point there in points.
    struct PagePoint {
        int page = -1;
        QPointF at;
    };

    QWidget* _buildBody(WqmReaderChrome* chrome);
    void _load();
    void _onLoadFailed();
    void _showError();
    void _onReady();
    std::optional<PagePoint> _pagePointAt(QPoint viewportPos) const;
    std::optional<PdfLinkTarget> _linkOn(const PagePoint& point) const;
    void _tap(QPoint viewportPos);
    void _readVisibleLinks();
    void _readLinks(int page);
    void _onPageChanged(int page);
    void _layoutBody();
    void _syncBadge();

    QString _path;
    LinkCallback _onLink;
    LinkSource _linkSource;
    // The links of each page read so far, for the current source.
    QHash<int, QList<PdfLinkArea>> _links;
    QSet<int> _linksAsked;
    quint64 _linkGeneration = 0;
    std::optional<PagePoint> _pendingTap;
    WqmImmersiveScaffold* _scaffold = nullptr;
    PdfPageView* _view = nullptr;
    QWidget* _body = nullptr;
    QWidget* _viewWrap = nullptr;
    QWidget* _errorView = nullptr;
    QLabel* _errorLabel = nullptr;
    QLabel* _badge = nullptr;
    int _currentPage = 1;
    int _pageCount = 0;
    bool _failed = false;
    int _passwordTries = 0;
    // Set while the page itself moves the view, whose page reports then wait.
    bool _jumping = false;
    std::optional<QPoint> _pressPos;
};

} // namespace zelvora
