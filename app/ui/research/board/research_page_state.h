#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace zelvora {

// The view state the research page shares with its full-screen copy and its views for the life
// of the process; nothing of it is saved.
struct RsViewState {
    bool myResearch = false;        // rsMvMyResearch
    std::optional<int> mindYear;    // rsMvMindYear
    std::optional<QString> mindEra; // rsMvMindEra
    QString mode = QStringLiteral("board");
    QString query;
    bool mainOff = true;
    bool othersOff = true;
    bool allOffDone = false;
    QSet<QString> kindOn = {QStringLiteral("event"), QStringLiteral("story"), QStringLiteral("insight")};
    // Empty: every grade.
    QSet<int> gradeOn;
    // Tracks switched off.
    QSet<QString> offG;
};
RsViewState& rsView();

// The state of one research page: the page and its full-screen copy follow rebuilt(), and its
// operations live here so both act on the same values. It belongs to the page widget and dies
// with it; after that, or after dispose(), it is no longer mounted.
class TavirResearchPageState : public QObject {
    Q_OBJECT
  public:
    explicit TavirResearchPageState(QWidget* page);

    QWidget* page() const { return _page; }
    // The page still exists and was not disposed: what an asynchronous step checks before it
    // rebuilds or opens a dialog.
    bool mounted() const { return _page && !_disposed; }
    void dispose() { _disposed = true; }

    // Applies `change`, then tells the page and the full-screen copy to rebuild; once unmounted
    // the change is still applied but nobody is told.
    void rebuild(const std::function<void()>& change = {});

    // The board's "New column": asks for a name, adds the column and switches it on.
    QCoro::Task<> _rsNewTrack();
    // Deletes a user column after asking, with every event in it.
    QCoro::Task<> _rsDeleteUserTrack(QString name);

    static QString& rsMvMode() { return rsView().mode; }
    static QString& rsMvQuery() { return rsView().query; }
    static bool& rsMvMyResearch() { return rsView().myResearch; }
    static std::optional<int>& rsMvMindYear() { return rsView().mindYear; }
    static std::optional<QString>& rsMvMindEra() { return rsView().mindEra; }
    static bool& rsMvMainOff() { return rsView().mainOff; }
    static bool& rsMvOthersOff() { return rsView().othersOff; }
    static bool& rsMvAllOffDone() { return rsView().allOffDone; }
    static QSet<QString>& rsKindOn() { return rsView().kindOn; }
    static QSet<int>& rsGradeOn() { return rsView().gradeOn; }
    static QSet<QString>& rsMvOffG() { return rsView().offG; }

  Q_SIGNALS:
    void rebuilt();

  private:
    QPointer<QWidget> _page;
    bool _disposed = false;
};

} // namespace zelvora
