#pragma once

#include <QLabel>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <functional>

namespace zelvora {

// One piece of a story body: plain text, or a web address shown as a link.
struct RsLinkPiece {
    QString text;
    bool link = false;
    bool operator==(const RsLinkPiece&) const = default;
};

// The web addresses of a text: "http://" or "https://" and the run after it up to white space,
// "<", ">", the double quote, ")", "]" or the full-width ")". Built once for the process.
const QRegularExpression& _rsBodyUrl();
// The text cut into plain pieces and addresses; full stops, commas, semicolons and colons at the
// end of an address stay with the plain text after it.
QList<RsLinkPiece> rsLinkPieces(const QString& text);

// A story body as selectable text whose web addresses are links; an address that names a
// research document of this device is marked and coloured as one. A press on a link opens it
// through the research page's link opener.
class RsLinkBody : public QLabel {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void(QWidget* from, const QString& address)> open;
        std::function<bool(const QString& address)> isLocalDoc;
    };
    static constexpr QRgb kText = 0xFF1A1A1A;
    static constexpr QRgb kDocLink = 0xFF2E7D32;
    static constexpr QRgb kWebLink = 0xFF1565C0;

    explicit RsLinkBody(const QString& text, QWidget* parent = nullptr);
    // With its own openers (the page's defaults otherwise).
    RsLinkBody(const QString& text, Actions actions, QWidget* parent = nullptr);

    QString bodyText() const { return _text; }
    void setBodyText(const QString& text);
    // The addresses the last build made links of, in order.
    const QStringList& links() const { return _links; }
    // Builds the pieces again from the text.
    void rebuild();

  private:
    void _activate(const QString& href);

    QString _text;
    Actions _actions;
    QStringList _links;
};

} // namespace zelvora
