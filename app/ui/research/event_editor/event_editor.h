#pragma once

#include "models/library_tables.h"
#include "ui/research/event_editor/event_working_copy.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

class TavirResearchPageState;
class RsSidePanel;

// The editor's screen over one working copy: the side panel with header, body and footer.
class RsEventEditor : public QWidget {
    Q_OBJECT
  public:
    enum class Form { dialog, inline_ };

    RsEventEditor(TavirResearchPageState* state, std::shared_ptr<EventWorkingCopy> working, Form form,
                  QList<Book> books, QWidget* parent = nullptr);

    EventWorkingCopy& working() { return *_w; }
    RsSidePanel* panel() const { return _panel; }
    QWidget* body() const { return _body; }

    // Previous (-1) or next (+1): saves a changed event first, then the neighbour opens.
    void navigate(int step);
    // Checks that Save can be done now; otherwise tells why and keeps the editor open.
    bool readyToSave();
    // Lists and counts shown again from the working copy.
    void redraw();
    // The inline form's Save.
    QCoro::Task<> saveInline();

    QCoro::Task<> translateInsight(QString action);
    QCoro::Task<> translateNote();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* _buildHeader();
    QWidget* _buildBody();
    QList<QWidget*> _buildFooter();
    QWidget* _titleBlock();
    QWidget* _insightBox();
    QWidget* _gradeRow();
    void _fillTrackCombo();
    void _fillEraCombo();
    void _onTrackActivated(int index);
    QCoro::Task<> _askNewTrack();
    void _message(const QString& text, int ms = 0);
    void _showKoreanTitleNeeded();
    void _redrawPeople();
    void _redrawBooks();
    void _pickFiles(const QStringList& extensions);
    void _redrawImages();
    void _redrawVideos();
    void _redrawLinks();
    void _redrawSources();
    void _redrawMaps();
    void _setDragHover(bool on);

    QPointer<TavirResearchPageState> _state;
    std::shared_ptr<EventWorkingCopy> _w;
    Form _form;
    QList<Book> _books;
    RsSidePanel* _panel = nullptr;
    QWidget* _body = nullptr;
    QComboBox* _track = nullptr;
    QComboBox* _era = nullptr;
    QLineEdit* _year = nullptr;
    QLineEdit* _mon = nullptr;
    QLineEdit* _day = nullptr;
    QLineEdit* _titleKo = nullptr;
    QPlainTextEdit* _noteKo = nullptr;
    QLineEdit* _titleEn = nullptr;
    QPlainTextEdit* _noteEn = nullptr;
    QLineEdit* _titleLoc = nullptr;
    QPlainTextEdit* _noteLoc = nullptr;
    QPlainTextEdit* _insightKo = nullptr;
    QPlainTextEdit* _insightLoc = nullptr;
    QPlainTextEdit* _insightEn = nullptr;
    QToolButton* _koreanSection = nullptr;
    QWidget* _koreanBox = nullptr;
    QList<QPushButton*> _insightButtons;
    QPushButton* _noteButton = nullptr;
    QList<QToolButton*> _gradeChips;
    QWidget* _people = nullptr;
    QWidget* _sourcesBox = nullptr;
    QWidget* _books_ = nullptr;
    QWidget* _images = nullptr;
    QWidget* _videos = nullptr;
    QWidget* _links = nullptr;
    QLabel* _linksHead = nullptr;
    QLineEdit* _linkField = nullptr;
    QWidget* _maps = nullptr;
    QString _mapsKey;
    QString _trackKey;
    bool _filling = false;
};

struct RsEventDialogArgs {
    // None for a new event.
    std::shared_ptr<ResearchEvent> edit;
    // Given: the editor's builder goes to it and no panel opens.
    std::function<void(std::function<QWidget*()> builder)> inline_;
    QString phase;
    QString track;
    // The page's copy of the library, for the linked books.
    QList<Book> books;
};

// Opens the event editor for the page. The dialog form completes once the editor has closed and
// its outcome (save, delete, the next event) has been carried out; the inline form at once.
QCoro::Task<> _eventDialog(TavirResearchPageState* state, RsEventDialogArgs args);

} // namespace zelvora
