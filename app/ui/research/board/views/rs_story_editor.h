#pragma once

#include "services/research/board/research_store.h"

#include <QCoro/QCoroTask>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class QVBoxLayout;
class QScrollArea;

namespace zelvora {

class RsPageHost;
class TavirResearchPageState;

// The name followed by " · " and its English form when the glossary has one for exactly it.
QString _withEn(const QString& name);
// The listed names the body mentions that the story does not list yet: at most 14, in the name
// list's order; none for a body shorter than 2 characters.
QStringList rsStSuggestions(const QString& body, const ResearchStory& story);
// Appends the trimmed video text unless it is blank or already listed; true when it was added.
bool rsStAddVideo(ResearchStory& story, const QString& text);
// Asks for a web address or a file path and adds it to the story's videos, then saves and rebuilds.
// Cancel, dismissing, a blank or a repeated text change nothing.
QCoro::Task<> _addVideoDialog(TavirResearchPageState* st, std::shared_ptr<ResearchStory> story);
// The people as the strip shows them: by covenant-tag rank then name, or by name.
QStringList rsStSortedPeople(const QStringList& people, bool byTag);
// The white letter of a tagged person's circle, empty for no tag.
QString rsStCovLetter(const QString& tag);

// The story body's field. A line longer than kChunk characters is held as several blocks joined
// without a line break (cut after a blank where one is near), so an edit lays out one short block
// and not a whole megabyte-long line; body() gives the text back exactly as it was set and edited.
class RsStBodyField : public QPlainTextEdit {
    Q_OBJECT
  public:
    static constexpr int kChunk = 2000;
    explicit RsStBodyField(QWidget* parent = nullptr);
    void setBody(const QString& text);
    QString body() const;
    // The field shows `text`: equal to body() once line ends of other systems ("\r\n", "\r",
    // the paragraph separator) are read as the line breaks the field holds them as.
    bool holds(const QString& text) const;
    // `mine`, a body() of the field, shows `text` (as holds()).
    static bool sameBody(const QString& mine, const QString& text);
    // Where setBody cuts a line into blocks.
    static QList<qsizetype> chunkStarts(QStringView line);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

  private:
    void _insert(QTextCursor& cursor, QStringView text) const;
    QString _between(int from, int to) const;
};

// The story editor pane: the six text fields (kept while the story stays open) and the strips,
// built again by refresh().
class RsStoryEditor : public QWidget {
    Q_OBJECT
  public:
    RsStoryEditor(RsPageHost* page, QWidget* parent = nullptr);
    void refresh(const std::shared_ptr<ResearchStory>& story);
    // The body field's text changed: the strip of names found follows, built again only when
    // they differ from those it shows.
    void followBody(const std::shared_ptr<ResearchStory>& story);

  private:
    QWidget* _strips(const std::shared_ptr<ResearchStory>& story);
    void _fillSuggestions(const std::shared_ptr<ResearchStory>& story, const QStringList& found);

    RsPageHost* _page;
    QVBoxLayout* _column = nullptr;
    QWidget* _stripsW = nullptr;
    QPointer<QWidget> _suggestW;
    QStringList _suggested;
    // The body field is writing its text into the page's field: it need not take it back.
    bool _bodyWriting = false;
};

} // namespace zelvora
