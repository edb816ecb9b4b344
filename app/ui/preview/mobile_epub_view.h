#pragma once

#include "services/import/epub_book.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTextDocument>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QScrollBar;
class QStackedLayout;
class QToolButton;

namespace zelvora {

class EpubChapterView;
class WqmReaderChrome;

// How a chapter is drawn: read from the settings on the UI thread, handed to the worker that
// prepares the chapter.
struct EpubChapterLook {
    QString family;
    int pixelSize = 16;
    QString styleSheet;
    int width = 1;       // of the text, in pixels
    int pageWidth = 1;   // of the page the document is laid out for
    int topInset = 0;
    // The settings' look for a page of `pageWidth` pixels.
    static EpubChapterLook current(int pageWidth, int topInset);
};

class EpubChapterDocument;

// A chapter ready to be laid out: its pieces, parsed, or, for a chapter too long or too deeply
// nested to lay out, its plain text.
struct EpubPreparedChapter {
    QList<std::shared_ptr<EpubChapterDocument>> pieces;
    std::optional<QString> plainText;
};

// A chapter's rich text with the reader's styles. Every resource it asks for comes from the book or
// nowhere: images decode under an allocation cap and are scaled to the text width.
class EpubChapterDocument : public QTextDocument {
    Q_OBJECT
  public:
    static constexpr qint64 kMaxImagePixels = 40'000'000;
    static constexpr int kImageSpace = 6;
    // Past these a chapter is shown as plain text: longer HTML, deeper nesting of elements, of tables.
    static constexpr qsizetype kMaxLaidOutChars = 4'000'000;
    static constexpr int kMaxLaidOutDepth = 64;
    static constexpr int kMaxLaidOutTableDepth = 8;
    // Lines of the plain text are broken at a space from this length on.
    static constexpr qsizetype kPlainLineChars = 1000;
    // A chapter is cut into pieces of about this much HTML, each laid out on its own; one that
    // cannot be cut below the larger size is shown as plain text.
    static constexpr qsizetype kPieceChars = 24'000;
    static constexpr qsizetype kMaxPieceChars = 96'000;

    explicit EpubChapterDocument(QObject* parent = nullptr);
    // Shows one chapter of `book` for a text width in pixels, in the settings' look.
    void showChapter(const EpubBook* book, const QString& chapterPath, const QString& html, int width);
    void showChapter(const EpubBook* book, const QString& chapterPath, const QString& html, const EpubChapterLook& look);
    // Whether the chapter's HTML is within the limits of what is laid out.
    static bool laysOut(const QString& html);
    // The chapter's text without its markup: a line per block, long lines broken.
    static QString plainTextOf(const QString& html);
    // The chapter cut between blocks into pieces that each stand alone (the elements open at a cut
    // are closed before it and opened again after it); none when a piece would be too large.
    static QStringList piecesOf(const QString& html);
    // The chapter parsed for `look` in pieces (or its plain text), made on the calling thread and
    // handed to `home`'s thread; laying out is left to `home`. Pictures are read from the book,
    // which is safe from any thread.
    static EpubPreparedChapter prepare(const EpubBook& book, const QString& chapterPath, const EpubChapterLook& look,
                                       QThread* home);
    // The same on a worker of the global pool, for the calling thread.
    static QFuture<EpubPreparedChapter> prepareOnWorker(const EpubBook& book, const QString& chapterPath,
                                                        const EpubChapterLook& look);
    // The decoded image, or a null one for bytes that are missing, undecodable or too large.
    static QImage decodeImage(const QByteArray& bytes);
    // The CSS the chapter is drawn with.
    static QString chapterStyleSheet();

  protected:
    QVariant loadResource(int type, const QUrl& name) override;

  private:
    QImage _image(const QString& src);
    const EpubBook* _book = nullptr;
    QString _chapter;
    int _width = 0;
    QHash<QString, QImage> _images;
};

// The in-app reader of EPUB books: one chapter at a time in the reader's look, chevrons and a
// contents sheet in the chrome's bottom bar, the chrome's slider over the whole book, and the last
// chapter remembered per file name. The book is parsed, and each chapter laid out, on a worker.
class MobileEpubView : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kSwipeVelocity = 200;   // logical pixels per second
    static constexpr qint64 kVelocityWindowMs = 100;
    static constexpr int kSideMargin = 16;
    static constexpr int kTopMargin = 8;
    static constexpr int kBottomMargin = 72;
    using Clock = std::function<qint64()>;

    enum class State { loading, showing, failed };

    MobileEpubView(const QString& path, WqmReaderChrome* chrome, QWidget* parent = nullptr);
    ~MobileEpubView() override;

    QString path() const { return _path; }
    State state() const;
    const std::optional<EpubBook>& book() const { return _book; }
    QString error() const { return _error; }
    int chapterIndex() const { return _index; }
    // "3 / 12"; empty without a book.
    QString positionLabel() const;
    EpubChapterView* chapterView() const { return _text; }
    // The first piece of the shown chapter; none before the first chapter is ready, or for one
    // shown as plain text.
    EpubChapterDocument* chapterDocument() const { return _pieces.isEmpty() ? nullptr : _pieces.first().get(); }
    // The plain text of a chapter too large to lay out, and the line that says so.
    QPlainTextEdit* plainView() const { return _plain; }
    QLabel* plainNotice() const { return _plainNotice; }
    // Whether the current chapter is shown whole, not still being prepared or laid out.
    bool chapterReady() const { return _ready; }
    QLabel* messageLabel() const { return _message; }
    // Milliseconds on a steady clock; tests step it by hand.
    void setClock(Clock clock);
    // Room above the text for the bar of the page that holds the view; it scrolls away with it.
    void setTopInset(int pixels);

    QString _prefKey() const;
    void _go(int index);
    void _seek(double fraction);
    void _report();
    QWidget* _leading(QWidget* context);
    void _openToc();
    // The end of a horizontal drag with its velocity (none when unknown): turns chapters in page flow.
    void _dragEnded(std::optional<double> velocityX);
    // Arrow keys turn chapters; Page Down and Space at a chapter's end (Page Up at its top) do too.
    // True when the key turned a chapter.
    bool _pageKey(const QKeyEvent* event);

  Q_SIGNALS:
    // Loading finished, one way or the other.
    void loaded();
    void chapterChanged(int index);
    // The current chapter is prepared and laid out (its plain text may still be filling in).
    void chapterShown(int index);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _load();
    void _loaded(const EpubParsed& parsed);
    void _render(std::optional<double> place = std::nullopt);
    void _shown(const EpubPreparedChapter& prepared, double place);
    void _sync();
    void _jumpTo(double place);
    // The scroll bar of what shows the chapter.
    QScrollBar* _bar() const;
    void _track(double x);

    QString _path;
    QPointer<WqmReaderChrome> _chrome;
    std::optional<EpubBook> _book;
    QString _error;
    int _index = 0;
    QWidget* _content = nullptr;
    QStackedLayout* _stack = nullptr;
    QLabel* _message = nullptr;
    EpubChapterView* _text = nullptr;
    QList<std::shared_ptr<EpubChapterDocument>> _pieces;
    QWidget* _plainPage = nullptr;
    QLabel* _plainNotice = nullptr;
    QPlainTextEdit* _plain = nullptr;
    QWidget* _busy = nullptr;
    int _topInset = 0;
    // Only the newest preparation is shown; an older one that ends later goes nowhere.
    quint64 _generation = 0;
    bool _ready = false;
    std::optional<double> _pendingPlace;
    Clock _clock;
    QList<QPair<qint64, double>> _dragTrail;
    bool _dragging = false;
};

} // namespace zelvora
