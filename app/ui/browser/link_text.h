#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QFont>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace zelvora {

// The link pattern as a regular expression, \s read as JavaScript reads it. Kept as the
// reference: its bare-domain alternative backtracks quadratically over long runs of dotted
// labels, so the text is matched by _linkMatches, which finds the same matches in linear time.
const QRegularExpression& _linkRe();

struct LinkMatch {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const LinkMatch&) const = default;
};
// Every match of _linkRe, left to right, as JavaScript's matchAll finds them.
QList<LinkMatch> _linkMatches(const QString& text);

struct LinkSpan {
    enum class Kind { plain, web, book };
    Kind kind = Kind::plain;
    // What the span shows.
    QString text;
    // The link with its closing punctuation dropped; empty for plain text.
    QString link;
    bool operator==(const LinkSpan&) const = default;
};
// The spans of a text: plain runs and links, a book link shown as "open in book".
QList<LinkSpan> linkTextSpans(const QString& text);

// "qrvbook://" and the URI-component-encoded code, then "/" and the trimmed, encoded number when
// one is given and not blank.
QString qrvBookLink(const QString& code, const std::optional<QString>& number = std::nullopt);
// The code and number of a book link, or none when its escapes are not valid.
struct QrvBookTarget {
    QString code;
    QString number;
};
std::optional<QrvBookTarget> parseQrvBookLink(const QString& link);
// Opens the book (at the paragraph, when the shell offers that) that a book link names; a link
// naming no book, or a shell without the hooks, opens nothing.
QCoro::Task<> openQrvBookLink(QString link, std::optional<QString> returnPlaceId = std::nullopt);

struct LinkTextStyle {
    QFont font;
    QColor color;
};

// The tap handlers of the link spans of the last build.
class LinkTextState {
  public:
    using Handler = std::function<void()>;
    void release() { _handlers.clear(); }
    // Returns the handler's index, which the span's anchor carries.
    int add(Handler handler);
    void tap(int index) const;
    int count() const { return int(_handlers.size()); }

  private:
    std::vector<Handler> _handlers;
};

// A text whose book links, web addresses and bare domains are tappable. A web link opens in the
// in-app browser; a book link goes to `bookLinkHandler` when there is one, else opens its book.
class LinkText : public QWidget {
    Q_OBJECT
  public:
    LinkText(QString text, LinkTextStyle style, bool selectable = false, std::optional<int> maximumLines = std::nullopt,
             std::function<void(const QString&)> bookLinkHandler = {}, QWidget* parent = nullptr);
    ~LinkText() override;

    const QList<LinkSpan>& spans() const { return _spans; }
    // The rich text shown; a test taps a span by its anchor.
    QString shownHtml() const;
    void tapAnchor(const QString& href);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _build();
    void _fit();
    QString _html(qsizetype visibleChars) const;

    QString _text;
    LinkTextStyle _style;
    bool _selectable;
    std::optional<int> _maximumLines;
    std::function<void(const QString&)> _bookLinkHandler;
    LinkTextState _state;
    QList<LinkSpan> _spans;
    QLabel* _label = nullptr;
};

} // namespace zelvora
