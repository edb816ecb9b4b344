#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QTextDocument>
#include <QTextFormat>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class QTextBlock;
class QTextCursor;

namespace zelvora {

// The data of an image embed: {"p": path, "w": width, "a": alignment}, or a bare path.
struct ImageEmbedData {
    QString path;
    std::optional<int> width;
    QString align = QStringLiteral("center");

    // Never fails: what is no object is taken as a path (see the comments in the source).
    static ImageEmbedData parse(const QString& data);
    // Keys in the order p, w, a; "w" only when there is a width.
    QString dump() const;
};

// The rich-text document of the editors. It never loads a resource by itself: embeds are drawn by
// its own object handler from what `setImageLoader` gives, so a document from another device
// cannot make Qt open a URL, a pipe or a device named in it.
class DeltaDocument : public QTextDocument {
    Q_OBJECT
  public:
    explicit DeltaDocument(QObject* parent = nullptr);

    // Gives the image of a path, or a null image when it cannot be shown (the placeholder is drawn).
    using ImageLoader = std::function<QImage(const QString& path)>;
    void setImageLoader(ImageLoader loader);
    // The shown image of a path, loaded once; null for the placeholder.
    QImage imageOf(const QString& path);

    // The width a line offers an image: the text width less the margins, 480 when unknown.
    double availableWidth() const;
    // The width an image of that data is shown at in `available`.
    static double shownWidth(const ImageEmbedData& data, double available);

    // The embed drawn selected (a frame and four handles), -1 for none, and the width it is drawn
    // at while its handle is dragged.
    int selectedEmbed() const { return _selected; }
    void setSelectedEmbed(int position);
    std::optional<double> liveWidth;
    // The text of the placeholder drawn for an image that cannot be shown; "(image)" without one.
    std::function<QString()> placeholderText;
    // Where the image of the embed at `position` is drawn, in document coordinates; empty if none.
    QRectF imageRect(int position) const;

  private:
    ImageLoader _loader;
    QHash<QString, QImage> _images;
    int _selected = -1;
};

// The one codec between the delta (a JSON list of insert operations with attributes) and a
// DeltaDocument. Attributes live on the document as their JSON text, so those the editor does not
// show survive a load and a save; what is shown is made from them. Positions count an embed as
// one character and the document ends with its final line break, as in the delta.
class RichTextDelta {
  public:
    using Json = nlohmann::ordered_json;

    // Inline attributes of a run, line attributes of a block, the insert map of an embed.
    static constexpr int kInlineAttrs = QTextFormat::UserProperty + 0x5A01;
    static constexpr int kLineAttrs = QTextFormat::UserProperty + 0x5A02;
    static constexpr int kEmbed = QTextFormat::UserProperty + 0x5A03;
    // The object type of embeds.
    static constexpr int kEmbedObject = QTextFormat::UserObject + 0x5A;

    // Replaces the document's content with `ops`; false (and the document empty) when `ops` is no
    // list of well-formed operations. The undo history starts afresh.
    static bool load(DeltaDocument& doc, const Json& ops, QString* error = nullptr);
    // A stored body: the delta `ops` parsed from `text` when they load, else the text as it is;
    // an empty document for a blank text.
    static void loadOrText(DeltaDocument& doc, const QString& text, const std::optional<Json>& ops);
    static Json toDelta(const QTextDocument& doc);
    static QString toText(const QTextDocument& doc);
    // Text as a document holds it: every kind of line break as "\n", and the characters the
    // document reserves for frames and embeds as U+FFFD. Plain text is opened through it too.
    static QString documentText(QString text);

    // Inserts an embed (its insert map, e.g. {"image": data}) at the cursor.
    static void insertEmbed(QTextCursor& cursor, const Json& insert);
    // The insert map of the embed at `position`; null when there is none.
    static Json embedAt(const QTextDocument& doc, int position);

    // Sets (or with a null value removes) one inline attribute over the selection, or for what
    // is typed next when nothing is selected.
    static void setInline(QTextCursor& cursor, const std::string& key, const Json& value);
    // The inline attributes at the cursor (of the character before it, or the typing format).
    static Json inlineAt(const QTextCursor& cursor);
    // Removes every inline attribute over the selection.
    static void clearInline(QTextCursor& cursor);
    // Sets (or removes) one line attribute on every line the selection touches.
    static void setLine(QTextCursor& cursor, const std::string& key, const Json& value);
    static Json lineAt(const QTextBlock& block);

    // Shows the line's attributes on it again (after its attributes or its runs changed).
    static void restyleBlock(QTextBlock block);
};

} // namespace zelvora
