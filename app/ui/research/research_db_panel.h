#pragma once

#include "services/research/hub/research_db_file.h"

#include <QCoro/QCoroTask>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace zelvora {

// Opens the manager of the research databases over `screen`: a dialog on a window at least 700
// wide, else a bottom sheet. True when files or settings of the hub or the index database changed
// while it was open.
QCoro::Task<bool> showResearchDbManager(QWidget* screen);

// The display name of a research database: the user's name for it, else its own in the UI
// language, "Tavir Research — <title>" for the research editions' "Research - <title>" names.
QString rdbLabel(const RdbFile& file);

// The manager panel: the master switch, one row per attached file, the files that went missing,
// the files found on this device, imports and the making of a new database. Its state starts
// afresh at every opening.
class ResearchDbPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDialogFromWidth = 700;

    // `changed` runs after every change the panel makes.
    explicit ResearchDbPanel(std::function<void()> changed, QWidget* parent = nullptr);

    static QString _kindLabel(const QString& kind);
    static QString _size(qint64 bytes);
    // A research-looking SQLite file; files named by a known extension are never opened for it.
    static bool _looksLikeRdb(const QString& path);
    // The drag handle above the content, shown when the panel is a bottom sheet.
    void setHandleShown(bool shown);

    void initState();
    // Lays the panel out again from the hub's present state.
    void build();
    QCoro::Task<> _rename(RdbFile file);
    QCoro::Task<> _delete(RdbFile file);
    QCoro::Task<> _import();
    QCoro::Task<> _importPaths(QStringList paths);
    QCoro::Task<> _createNew();
    // The file name equals that of an attached file or of the open index database.
    bool _attachedName(const QString& path) const;
    void _scanFound();

    bool busy() const { return _busy; }
    std::optional<QString> message() const { return _message; }
    const QStringList& found() const { return _found; }

  private:
    QWidget* _dbTile(const RdbFile& file, QWidget* parent);
    QWidget* _missingCard(const QString& path, QWidget* parent);
    QWidget* _foundSection(QWidget* parent);
    void _setMessage(const std::optional<QString>& message);
    void _showBusy();
    QIcon _openIcon() const;
    void _notify();

    std::function<void()> _changed;
    bool _busy = false;
    std::optional<QString> _message;
    QStringList _found;
    QWidget* _handle = nullptr;
    QVBoxLayout* _bodyLayout = nullptr;
    QWidget* _body = nullptr;
};

} // namespace zelvora
