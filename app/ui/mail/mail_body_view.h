#pragma once

#include "models/mail_body.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

// Opens an http, https or mailto link of a message in the outside program; anything else is
// dropped without a question, since a mail's links are the sender's.
void openMailLink(QWidget* context, const std::optional<QString>& url);

// A rendered body as tall as its text, inside the reader's scrolling column. It fetches nothing:
// only data: images of the body itself are shown, within the size caps.
class MailTextBrowser : public QTextBrowser {
    Q_OBJECT
  public:
    static constexpr qint64 kMaxImageBytes = 12ll * 1024 * 1024;
    static constexpr int kMaxImageSide = 4096;
    explicit MailTextBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
    void setBody(const QString& html, qreal fontPx);
    // The decoded image of a data: URL, or a null image past the caps or for anything else.
    static QImage dataImage(const QUrl& url);
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _fitHeight();
    bool _fitPending = false;
};

// The body of one open message: HTML or cleaned plain text with a switch between them, below the
// views the reader puts in front of it.
class MailBodyView : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kPlainKey = QStringLiteral("mhtml_plain_view");

    // What the reader lays out at once: more of a text is cut to its beginning, HTML larger or
    // deeper than this is shown as text. Layout time grows faster than the size past these.
    static constexpr qsizetype kMaxShownChars = 24 * 1024;
    static constexpr int kMaxShownLines = 1000;
    static constexpr qsizetype kMaxShownRun = 1000;
    static constexpr qsizetype kMaxShownLine = 4000;
    static constexpr qsizetype kMaxHtmlChars = 256 * 1024;
    static constexpr int kMaxHtmlDepth = 256;

    MailBodyView(std::optional<QString> text, std::optional<QString> html, QList<QWidget*> leading = {},
                 std::function<void(int)> onScroll = {}, QWidget* parent = nullptr);
    // A fetched body, with the readable text made with it. The widgets above the body are made by
    // `leading` straight in the column that holds them: a tree built elsewhere and moved in has its
    // style sheets worked out again for every widget of it.
    using LeadingMaker = std::function<QList<QWidget*>(QWidget* column)>;
    MailBodyView(const MailBody& body, const LeadingMaker& leading, std::function<void(int)> onScroll, QWidget* parent);
    ~MailBodyView() override;

    bool plain() const { return _plain; }
    bool showsHtml() const;
    // The line that says the body is not shown whole, with its save button; null while it is.
    QWidget* limitNotice() const { return _notice.data(); }
    // Writes the whole readable text to `path` off the UI thread and tells the user how it went.
    void _saveTextTo(const QString& path);
    // The link texts of the last plain-text build, in order.
    const QStringList& links() const { return _links; }
    MailTextBrowser* body() const { return _body; }
    QToolButton* modeSwitch() const { return _switch; }
    QScrollArea* scroller() const { return _scroll; }
    void _toggle();

    // The choice shared by every body view of the process; unset until first read.
    static std::optional<bool> _rememberedPlain;

  private:
    MailBodyView(std::optional<QString> text, std::optional<QString> html, std::optional<QString> readable, bool partsCut,
                 const LeadingMaker& leading, std::function<void(int)> onScroll, QWidget* parent);
    static LeadingMaker _movedIn(QList<QWidget*> leading);
    bool _htmlFits() const;
    const QString& _readable();
    void _showNotice(bool cut);
    void _saveText();
    void _initState();
    void _build();
    void _flowBody();
    void _plainBody(const QString& t);
    void _updateSwitch();

    std::optional<QString> _text;
    // The HTML as it came, shared with the body, and trimmed standing on its bytes.
    QString _wholeHtml;
    QString _html;
    // Each conversion runs once per body.
    std::optional<QString> _asText;
    std::optional<QString> _viewHtml;
    std::function<void(int)> _onScroll;
    bool _plain = false;
    QStringList _links;
    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _column = nullptr;
    QToolButton* _switch = nullptr;
    QPointer<MailTextBrowser> _body;
    QPointer<QWidget> _notice;
    bool _partsCut = false;
    mutable std::optional<bool> _fits;
};

} // namespace zelvora
