#pragma once

#include "ui/shell/navigator.h"

#include "models/library_tables.h"

#include <QCoro/QCoroTask>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class QPropertyAnimation;
class QToolButton;

namespace zelvora {

class BookBrowser;
class MobilePdfPage;
class MobileReader;

// The scripture face of the home page: with no book open the library browser under a plain
// bar; with a book open the reader, the PDF reader or the document view under an auto-hiding
// top area (bar and title band), the contents or marks drawer on the right and the overflow
// menu. Its state is the home page's; `refresh` shows what that state says now.
class ScriptureFace : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kBarHeight = 56;
    static constexpr int kNarrowWidth = 400;
    static constexpr int kBandShorterSide = 500;
    static constexpr int kFadeInMs = 200;
    static constexpr int kFadeOutMs = 900;
    static constexpr int kCrossFadeMs = 320;
    static inline const QColor kBandDarkText = QColor(0x7F, 0xBF, 0xD4);

    struct MenuEntry {
        QString value; // empty for a divider
        QIcon icon;
        QString label;
        std::function<void()> action;
    };

    explicit ScriptureFace(Navigator* home, QWidget* parent = nullptr);
    ~ScriptureFace() override;

    void refresh();
    // Shows or hides the top area as the home page's chrome flag says.
    void applyChrome();
    // What the bar's back arrow does for the open book: back to where it was opened from.
    void leaveBook() { _leadingPressed(); }

    // The trimmed attachment name when its extension is one the document viewers show, else "".
    static QString viewableAttachment(const std::optional<QString>& pdfPath);
    // The book's attachment upper-cased after its last ".", or the whole of it without one.
    static QString attachmentExtensionLabel(const QString& pdfPath);

    // The overflow menu's entries as they would be built now.
    QList<MenuEntry> overflowEntries();

    QWidget* topArea() const { return _topArea; }
    QWidget* bar() const { return _bar; }
    QLabel* titleBand() const { return _band; }
    int titleBandHeight() const { return _bandHeight; }
    QWidget* body() const { return _body; }
    QString bodyIdentity() const { return _bodyId; }
    BookBrowser* browser() const;
    MobileReader* reader() const;
    MobilePdfPage* pdfPage() const;
    QToolButton* overflowButton() const { return _overflow; }
    bool topAreaShown() const { return _topShown; }

    // Opens the right-hand drawer chosen by the marks drawer tab; completes when it closes.
    QCoro::Task<> openRightDrawer();
    QCoro::Task<> openParaFinder();
    void openBookmarks(bool highlights);
    // The suggestion list as a full page, and as the left-hand drawer of suggestion mode
    // (completes when the drawer closes; nothing outside suggestion mode).
    void openSuggestionList() { _openSuggestionList(); }
    QCoro::Task<> openSuggestionDrawer();
    // The strip along the left edge from which a drag opens the suggestion drawer.
    QWidget* suggestionDrawerEdge() const { return _sugEdge; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool _narrow() const;
    bool _bandWanted() const;
    QString _bookTitle() const;
    // A book with a document attached (shared from the bar).
    bool _documentBook() const;
    bool _pdfBook() const;
    bool _epubBook() const;
    // A document other than a PDF shown by the document preview.
    bool _previewBook() const;
    bool _paragraphBook() const;
    bool _suggestionMode() const;
    bool _searchMode() const;

    void _rebuildBar();
    void _rebuildBand();
    void _rebuildBody();
    void _layout();
    QWidget* _viewSwitch(QWidget* parent);
    QAbstractButton* _wqmSeg(QWidget* parent, const QString& key, const QString& label, bool selected,
                             std::function<void()> tap);
    QWidget* _makeBrowser();
    QWidget* _makePdfBody(const Book& book);
    // The document preview of an attachment that is not a PDF.
    QWidget* _makeDocumentBody(const Book& book);
    QWidget* _makeReader(const Book& book, QString* identity);
    QWidget* _tocDrawer(const Book& book);
    QWidget* _marksDrawer(bool highlights);
    void _crossFadeFrom(QWidget* old);

    void _leadingPressed();
    void _titleTapped();
    void _shareAttachment();
    void _shareBook();
    void _showOverflowMenu();
    void _openSuggestionList();
    QWidget* _suggestionDrawer();
    void _syncSuggestionEdge();

    NavigatorRef _home;
    QWidget* _topArea = nullptr;
    QWidget* _bar = nullptr;
    QLabel* _band = nullptr;
    int _bandHeight = 0;
    QToolButton* _overflow = nullptr;
    QGraphicsOpacityEffect* _topEffect = nullptr;
    QPropertyAnimation* _topFade = nullptr;
    bool _topShown = true;
    QWidget* _bodyHost = nullptr;
    QPointer<QWidget> _body;
    QString _bodyId;
    bool _builtNarrow = false;
    bool _builtBand = false;
    QPointer<QWidget> _sugEdge;
};

} // namespace zelvora
