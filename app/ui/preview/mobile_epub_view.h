#pragma once

#include "services/import/epub_book.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTextDocument>
#include <QWidget>
#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QStackedLayout;
class QTextEdit;
class QToolButton;

namespace zelvora {

class WqmReaderChrome;

// A chapter's rich text with the reader's styles. Every resource it asks for comes from the book or
// nowhere: images decode under an allocation cap and are scaled to the text width.
class EpubChapterDocument : public QTextDocument {
    Q_OBJECT
  public:
    static constexpr qint64 kMaxImagePixels = 40'000'000;
    static constexpr int kImageSpace = 6;

    explicit EpubChapterDocument(QObject* parent = nullptr);
    // Room above the text for the bar of the page that holds the view.
    void setTopInset(int pixels) { _topInset = pixels; }
    // Shows one chapter of `book` for a text width in pixels.
    void showChapter(const EpubBook* book, const QString& chapterPath, const QString& html, int width);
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
    int _topInset = 0;
    QHash<QString, QImage> _images;
};

// The in-app reader of EPUB books: one chapter at a time in the reader's look, chevrons and a
// contents sheet in the chrome's bottom bar, the chrome's slider over the whole book, and the last
// chapter remembered per file name. The book is parsed on a worker.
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
    QTextEdit* chapterView() const { return _text; }
    EpubChapterDocument* chapterDocument() const { return _doc; }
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

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _load();
    void _loaded(const EpubParsed& parsed);
    void _render();
    void _sync();
    void _jumpTo(double place);
    void _track(double x);

    QString _path;
    QPointer<WqmReaderChrome> _chrome;
    std::optional<EpubBook> _book;
    QString _error;
    int _index = 0;
    QStackedLayout* _stack = nullptr;
    QLabel* _message = nullptr;
    QTextEdit* _text = nullptr;
    EpubChapterDocument* _doc = nullptr;
    QWidget* _busy = nullptr;
    Clock _clock;
    QList<QPair<qint64, double>> _dragTrail;
    bool _dragging = false;
};

} // namespace zelvora
