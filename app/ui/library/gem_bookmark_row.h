#pragma once

#include "models/library_tables.h"
#include "ui/common/reflect_tag_picker.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class QVBoxLayout;

namespace zelvora {

// What the library browser keeps for its gems-and-bookmarks row while it lives: the show-all
// flags, the topic filter and the books the cards are matched against. The rows of the browser
// listen to it and redraw when it changes. Whether the row is unfolded and which card opened a
// paragraph last hold for the whole process.
class GemBookmarkState : public QObject {
    Q_OBJECT
  public:
    using OpenPara = std::function<QCoro::Task<>(const QString& bookCode, qint64 paraId, const QString& paraNumber)>;

    static constexpr int kShownPerSection = 30;

    GemBookmarkState(QWidget* screen, std::function<bool()> selecting, OpenPara openPara);

    static bool& unfolded();
    // "gem:…" or "bm:…" of the card that opened a paragraph last.
    static std::optional<QString>& lastOpenedKey();

    QWidget* screen() const { return _screen; }
    bool selecting() const { return _selecting && _selecting(); }
    const OpenPara& openPara() const { return _openPara; }

    bool showAllGems() const { return _showAllGems; }
    bool showAllBookmarks() const { return _showAllBookmarks; }
    void setShowAllGems();
    void setShowAllBookmarks();
    // The stored filter; it may name a topic that no longer exists.
    const std::optional<QString>& topicFilter() const { return _topicFilter; }
    void setTopicFilter(std::optional<QString> topicId);

    const QList<Book>& books() const { return _books; }
    const QSet<QString>& codes() const { return _codes; }

    // Unfolds or folds the row; unfolding refreshes the books and bookmarks.
    void toggle();
    // Brings the bookmark copy up to date, reloads the gems and rereads the books; failures are
    // swallowed and leave the books as they were.
    QCoro::Task<> load();
    // At the browser's start with the row folded: the gems and the bookmark copy only, so the head
    // counts what is there; the books wait for the unfolding.
    QCoro::Task<> loadCounts();
    // At the browser's start with the row unfolded: loads, then, once the screen has drawn,
    // scrolls the last opened card into view.
    QCoro::Task<> startUnfolded();

  Q_SIGNALS:
    void changed();

  private:
    QPointer<QWidget> _screen;
    std::function<bool()> _selecting;
    OpenPara _openPara;
    bool _showAllGems = false;
    bool _showAllBookmarks = false;
    std::optional<QString> _topicFilter;
    QList<Book> _books;
    QSet<QString> _codes;
};

// The foldable row of the library's top level: a head with the counts and, unfolded, the gems and
// bookmarks newest first under topic chips. It redraws itself when either library, the topics or
// the state change.
class GemBookmarkRow : public QWidget {
    Q_OBJECT
  public:
    using Json = nlohmann::ordered_json;

    explicit GemBookmarkRow(GemBookmarkState* state, QWidget* parent = nullptr);

    // Newest "at" first; records without one come before all others.
    static std::vector<Json> newestFirst(const std::vector<Json>& records);

  private:
    struct CardSpec;

    void _rebuild();
    QWidget* _gemBmRow();
    QWidget* _gbHeader(const QString& text, const QColor& colour, const QString& glyph);
    QWidget* _gbMoreBtn(const QString& name, int hidden, std::function<void()> action);
    QWidget* _gbCard(const CardSpec& spec);
    QWidget* _gemCard(const Json& gem);
    QWidget* _bookmarkCard(const Json& bookmark);
    QWidget* _topicChips(const QList<QPair<QString, int>>& counted, const std::optional<QString>& active);
    QWidget* _filterLine(const QString& name);
    void _gbSnack(const QString& korean, const QString& english);

    QPointer<GemBookmarkState> _state;
    QVBoxLayout* _column = nullptr;
    QPointer<QWidget> _content;
    // The cards shown, for the topic panel's item rows: they open here as the cards do.
    TagItemRefs _itemRefs;
};

// The row in a scrolling area of its own no taller than `maxHeight`, for the tile layout.
QWidget* gemBookmarkArea(GemBookmarkState* state, int maxHeight, QWidget* parent = nullptr);

// Scrolls the card of the last opened key inside `root` to 20 % from the top of its scrolling
// area, over 250 ms. False when no such card is shown.
bool gbRevealMarked(QWidget* root);

} // namespace zelvora
