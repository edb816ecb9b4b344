#pragma once

#include "models/library_tables.h"
#include "services/research/board/research_store.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QVBoxLayout;

namespace zelvora {

class RsPageHost;

// The story board's view state for the life of the process; nothing of it is saved.
struct RsSbVars {
    QString query;                 // rsSbQuery
    QString sort = QStringLiteral("date"); // rsSbSort: "title", anything else by date
    QSet<QString> catOff;          // rsSbCatOff
    QSet<QString> eraOff;          // rsSbEraOff
    QHash<QString, int> show;      // rsSbShow: cards shown per era, 60 without an entry
    bool catChipsHidden = false;   // rsSbCatChipsHidden
};
RsSbVars& rsSb();

inline constexpr int kRsSbPage = 60;
inline constexpr int kRsSbMore = 120;

// The story passes the category and era switches and the query (trimmed, lower-cased): its own
// texts, its tags joined by blanks, or its English title.
bool _sbHit(const ResearchStory& story, const QString& query, const QList<Book>& books);
// The passing stories in board order: era rank, then title or date (equal dates by title).
RsStoryList _sbList(const QList<Book>& books);

struct RsSbCount {
    QString name;
    int count = 0;
};
// Over the whole store: categories by count, largest first, "기타" last; eras in table order.
QList<RsSbCount> rsSbCatCounts();
QList<RsSbCount> rsSbEraCounts();
// The era's label in the UI language and its colour (grey for the unknown year).
QString rsSbEraLabel(const QString& era);
QColor rsSbEraColor(const QString& era);

// Makes an empty story at the front of the store, saves without waiting and opens it.
std::shared_ptr<ResearchStory> rsSbNewStory(RsPageHost* page);

// One story's card, 260 wide, painted in one widget (a board builds hundreds): category, date
// and title, period, three lines of the body, the counts, and the first picture above them.
// A click or Enter / Space opens the story; a click on the picture opens the viewer.
class RsSbCard : public QWidget {
    Q_OBJECT
  public:
    RsSbCard(std::shared_ptr<ResearchStory> story, std::function<void()> open, QWidget* parent = nullptr);

    const std::shared_ptr<ResearchStory>& story() const { return _story; }
    // What the card shows, as laid out at its width.
    const QString& dateShown() const { return _head; }
    const QString& titleShown() const { return _titleCut; }
    QStringList bodyLines() const;
    QWidget* picture() const { return _picture; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    std::shared_ptr<ResearchStory> _story;
    std::function<void()> _open;
    QWidget* _picture = nullptr;
    QString _reference;
    QString _cat, _head, _titleCut, _period, _counts;
    QColor _catInk;
    QList<QString> _body;
    int _top = 0;
    bool _pressed = false;
    bool _hover = false;
};

RsSbCard* _storyCard(RsPageHost* page, const std::shared_ptr<ResearchStory>& story, QWidget* parent = nullptr);

// The board the stories view shows while no story is open.
class RsStoryBoard : public QWidget {
    Q_OBJECT
  public:
    explicit RsStoryBoard(RsPageHost* page, QWidget* parent = nullptr);
    // Builds the header and the groups again from the store and the view state.
    void refresh();
    // Cards built by the last refresh.
    int cardsBuilt() const { return _cards; }

  private:
    QWidget* _header(const RsStoryList& list);
    QWidget* _body(const RsStoryList& list);

    RsPageHost* _page;
    QVBoxLayout* _column = nullptr;
    QWidget* _headerW = nullptr;
    QWidget* _bodyW = nullptr;
    int _cards = 0;
};

} // namespace zelvora
