#pragma once

#include "services/import/office_preview_text.h"
#include "services/media/mpv_player.h"
#include "ui/preview/media_surface.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QTextEdit;

namespace zelvora {

class MobileEpubView;
class PdfPageView;
class WqmReaderChrome;
class ZoomableImage;

// The name of the program that edits files of `extension` (lower-cased here, with its dot), or none.
std::optional<QString> editorAppForExtension(const QString& extension);

// A file that is not shown: an icon ("folder_off", "file", "error"), the title, why, and a button
// that hands the file outside.
class Placeholder : public QWidget {
    Q_OBJECT
  public:
    Placeholder(const QString& icon, const QString& title, const QString& message,
                std::function<void()> onOpenExternal, QWidget* parent = nullptr);
    QString iconName() const { return _icon; }
    QString message() const;
    QPushButton* openButton() const { return _open; }

  private:
    QString _icon;
    QLabel* _message = nullptr;
    QPushButton* _open = nullptr;
};

// The hint that the file is shown as text only, and a button that edits it in its program.
class EditInAppBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr QRgb kEditRed = 0xFFDC2626;
    EditInAppBar(const QString& appName, std::function<void()> onOpenExternal, QWidget* parent = nullptr);
    QString appName() const { return _app; }
    QPushButton* editButton() const { return _edit; }
    QLabel* hint() const { return _hint; }
    // `text` in at most two lines of `width` pixels, the second elided.
    static QString twoLines(const QString& text, const QFont& font, int width);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QString _app;
    QString _hintText;
    QLabel* _hint = nullptr;
    QPushButton* _edit = nullptr;
};

// An audio or video file on black with the player's controls; the file opens paused.
class MobileVideo : public QWidget {
    Q_OBJECT
  public:
    MobileVideo(const QString& path, const MpvPlayer::Options& options, MediaSurface::Renderer renderer,
                int safeBottom = 0, QWidget* parent = nullptr);
    MediaPreview* media() const { return _media; }

  private:
    MediaPreview* _media = nullptr;
};

// A pending text in the reader's look: a spinner until it completes, the error placeholder when it
// failed, else the text (Markdown or plain), selectable, driving the chrome's seek and progress.
class TextFuture : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSideMargin = 12;
    static constexpr int kBottomMargin = 72;
    static constexpr int kTopMargin = 12;
    static constexpr double kLineHeight = 1.6;
    static constexpr QRgb kDarkText = 0xFFECECEC;
    static constexpr QRgb kLightText = 0xFF1F2A2E;

    enum class State { waiting, failed, showing };

    // `safeTop`: how much of the top the page's own bars cover; the text starts below it unless
    // the view sits under the edit-in bar, which starts there itself.
    TextFuture(QFuture<PreviewText> text, bool markdown, const QString& title, std::function<void()> onOpenExternal,
               WqmReaderChrome* chrome, bool underBar, int safeTop = 0, QWidget* parent = nullptr);
    ~TextFuture() override;

    State state() const { return _state; }
    bool markdown() const { return _markdown; }
    QTextEdit* textView() const { return _view; }
    Placeholder* errorPlaceholder() const { return _error; }
    // The text as shown (after an empty plain text became the unsupported message).
    QString shownText() const;
    int scrollValue() const;
    // Puts the view at `value` once the text is laid out far enough; for a rebuild.
    void restoreScroll(int value);

    void _seek(double fraction);

  Q_SIGNALS:
    // The spinner gave way to the text or the error.
    void settled();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _settle(const PreviewText& result);
    void _report();
    void _applyRestore();

    bool _markdown;
    QString _title;
    std::function<void()> _onOpenExternal;
    QPointer<WqmReaderChrome> _chrome;
    bool _underBar;
    int _safeTop;
    State _state = State::waiting;
    QStackedLayout* _stack = nullptr;
    QTextEdit* _view = nullptr;
    Placeholder* _error = nullptr;
    QFutureWatcher<PreviewText>* _watcher = nullptr;
    std::optional<int> _restore;
    bool _shown = false;
};

// The in-app preview of one file, its viewer chosen by the extension: the PDF page view, the EPUB
// viewer, a zoomable picture, the player, a text view (office packages as text or Markdown under
// the edit-in bar), else a placeholder. A text is read once for the life of the widget: rebuilds
// show it again, at the place it was scrolled to.
class MobileDocumentPreview : public QWidget {
    Q_OBJECT
  public:
    struct Options {
        MpvPlayer::Options media;
        MediaSurface::Renderer renderer = MediaSurface::Renderer::automatic;
        // The top the page's bars cover: the bar and the texts start below it.
        int safeTop = 0;
        // The bottom the page's bars cover: the media controls stay above it.
        int safeBottom = 0;
    };
    enum class View { notFound, pdf, epub, image, media, text, unsupported };
    static constexpr double kPdfPageMargin = 6;
    static constexpr QRgb kPdfBackground = 0xFFEDEDED;

    MobileDocumentPreview(const QString& path, const QString& title, std::function<void()> onOpenExternal,
                          WqmReaderChrome* chrome, QWidget* parent = nullptr);
    MobileDocumentPreview(const QString& path, const QString& title, std::function<void()> onOpenExternal,
                          WqmReaderChrome* chrome, const Options& options, QWidget* parent = nullptr);
    ~MobileDocumentPreview() override;

    // Decides the viewer from the path again and makes it anew.
    void rebuild();

    // The viewer a file of `extension` (lower case, with its dot) gets when it is on disk.
    static View viewFor(const QString& extension);
    // Whether the preview shows what a reader reads in the file at `path`: not a placeholder for a
    // format it cannot show, nor the markup of a web page as its source text.
    static bool showsReadingOf(const QString& path);

    QString path() const { return _path; }
    View view() const { return _view; }
    EditInAppBar* bar() const { return _bar; }
    Placeholder* placeholder() const { return _placeholder; }
    TextFuture* textView() const { return _text; }
    ZoomableImage* imageView() const { return _image; }
    MobileVideo* video() const { return _video; }
    PdfPageView* pdfView() const { return _pdf; }
    MobileEpubView* epubView() const { return _epub; }
    QWidget* content() const { return _content; }

  Q_SIGNALS:
    void rebuilt();

  private:
    QWidget* _makeContent(const QString& ext, const std::optional<QString>& app);
    QWidget* _makeText(bool markdown, bool underBar, const std::function<QFuture<PreviewText>()>& start);
    QWidget* _makePlaceholder(const QString& icon, const QString& message);
    QWidget* _makeImage();

    QString _path;
    QString _title;
    std::function<void()> _onOpenExternal;
    QPointer<WqmReaderChrome> _chrome;
    Options _options;
    std::optional<QFuture<PreviewText>> _pending;
    View _view = View::notFound;
    QWidget* _content = nullptr;
    EditInAppBar* _bar = nullptr;
    Placeholder* _placeholder = nullptr;
    TextFuture* _text = nullptr;
    ZoomableImage* _image = nullptr;
    MobileVideo* _video = nullptr;
    PdfPageView* _pdf = nullptr;
    MobileEpubView* _epub = nullptr;
};

} // namespace zelvora
