#pragma once

#include "services/records/json_list_store.h"

#include <QCoro/QCoroTask>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace zelvora {

// The search page's strip of earlier searches: foldable, sorted three ways, grouped by category,
// at most 60 chips until "More" is pressed; a chip searches again, a long press offers its
// actions, and "All" opens the whole history in a sheet.
class SearchHistoryStrip : public QWidget {
    Q_OBJECT
  public:
    using Entry = JsonListStore::Json;
    using Rerun = std::function<void(const Entry&)>;

    static constexpr int kShown = 60;
    static inline const char* foldKey = "search_hist_fold";

    explicit SearchHistoryStrip(Rerun rerun, QWidget* parent = nullptr);

    // 0 recent, 1 A–Z, 2 most searched.
    int sort() const { return _sort; }
    bool folded() const { return _fold; }
    bool editing() const { return _edit; }
    bool showingAll() const { return _all; }
    void rebuild();

    // The whole history: pinned first, then by the sort.
    static std::vector<Entry> ordered(int sort);
    static QString modeIcon(const QString& mode);

  private:
    void _toggleFold();
    QWidget* _chip(const Entry& entry);
    QCoro::Task<> _openItemSheet(Entry entry);
    QCoro::Task<> _openHistorySheet();

    Rerun _rerun;
    int _sort = 0;
    bool _fold = false;
    bool _edit = false;
    bool _all = false;
    QVBoxLayout* _column = nullptr;
};

// The whole history in a sheet over `from`; rows search again, pin or delete; "Clear" keeps the
// pinned entries. Completes when the sheet closes.
QCoro::Task<> showSearchHistorySheet(QWidget* from, SearchHistoryStrip::Rerun rerun);
// A title, a field holding `text` and Save/Cancel; the text, or none.
QCoro::Task<std::optional<QString>> searchHistoryTextDialog(QWidget* from, QString title, QString text);
// The categories as chips over a field holding `current`; the chosen text ("" clears), or none.
QCoro::Task<std::optional<QString>> searchHistoryCategoryDialog(QWidget* from, QString current);

} // namespace zelvora
