/*
 * Hands the documents ticked in the list on to someone else, either as an offer made by their ids
 * or as a box file written from their stored bodies. _exportBox drives it: it takes the ticked
 * heads through _selectedDocs, asks for the way to share, follows one branch and then ends the
 * selection. The screen can go while a dialog or a share is open, so a guarded pointer is tested
 * after each wait before members are touched.
 */
#include "ui/agenda/agenda_list_screen.h"

#include "repositories/agenda_doc_repository.h"
#include "services/agenda/agenda_text.h"
#include "services/packages/wqm_box_service.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/shell/wqm_share.h"
#include "ui/sync/xid_share_dialogs.h"
#include "util/debug_log.h"

#include <QFileInfo>

namespace zelvora {

// Walks _docs and not _selected, so the result has the order of the list, not of the taps, and a
// ticked id that has left the list drops out.
QList<AgendaDocHead> AgendaListScreen::_selectedDocs() const {
    QList<AgendaDocHead> out;
    for (const AgendaDocHead& d : _docs)
        if (_selected.contains(d.id)) out.append(d);
    return out;
}

// With three documents, the first titled "A", others is 2: Korean gives "A 외 2개", and the other
// languages fill {0} with "A" and {1} with 2.
QString AgendaListScreen::_offerTitle(const QList<AgendaDocHead>& docs) {
    if (docs.isEmpty()) return {};
    if (docs.size() == 1) return docs.first().title;
    const qsizetype others = docs.size() - 1;
    if (l10n().uiLanguage() == QLatin1String("ko")) return docs.first().title + QStringLiteral(" 외 ") + QString::number(others) + QStringLiteral("개");
    return l10n().tF(QStringLiteral("{0} and {1} more"), {docs.first().title, others});
}

QCoro::Task<> AgendaListScreen::_exportBox(QPointer<QWidget> anchor) {
    QPointer<AgendaListScreen> self(this);
    if (_docs.isEmpty()) co_return;
    const QList<AgendaDocHead> chosen = _selectedDocs();
    // With nothing ticked the button just switches selection on and asks for a pick; pressed again
    // with ticks, it goes on to share.
    if (chosen.isEmpty()) {
        _selecting = true;
        _retranslate();
        _showBody();
        TimedSnackBarOptions o;
        o.duration = std::chrono::seconds(2);
        TimedSnackBar::showIn(this, l10n().tr(QStringLiteral("wqmPickFirst")), o);
        co_return;
    }
    auto asking = askShareMode(this);
    const std::optional<QString> mode = co_await asking;
    if (!mode || !self) co_return;
    const auto leaveSelection = [self] {
        if (!self) return;
        self->_selecting = false;
        self->_selected.clear();
        self->_retranslate();
        self->_showBody();
    };
    if (*mode == QLatin1String("xid")) {
        QStringList ids;
        for (const AgendaDocHead& d : chosen) ids << d.id;
        auto offering = showXidFolderShare(this, QString(), _offerTitle(chosen), QStringLiteral("ad"), ids);
        const int changed = co_await offering;
        if (!self) co_return;
        if (changed > 0) TimedSnackBar::showIn(self, l10n().tr(QStringLiteral("xid_offerDone")));
        leaveSelection();
        co_return;
    }
    try {
        QStringList ids;
        for (const AgendaDocHead& d : chosen) ids << d.id;
        WqmBoxExportLists lists;
        // The box carries the bodies, which the list does not hold: read as stored, in list order.
        lists.tasks = AgendaDocRepository::instance().byIds(ids);
        auto writing = WqmBoxService::instance().exportBox(_kindLabel(_kind), lists);
        const QString path = co_await writing;
        if (!self) co_return;
        debugLog(QStringLiteral("WQM-SHARE box kind=%1 docs=%2").arg(_kind).arg(chosen.size()));
        // The button may have gone while the box was written; the screen then serves as the
        // anchor.
        auto sharing = wqmShareFiles(anchor ? anchor.data() : static_cast<QWidget*>(self.data()), {wqmBoxFileForShare(path)},
                                     QFileInfo(path).fileName());
        co_await sharing;
        if (!self) co_return;
        TimedSnackBar::showIn(self, l10n().tr(QStringLiteral("wqmExported")) + QStringLiteral(" · ") + QString::number(chosen.size()));
        leaveSelection();
    } catch (const std::exception& e) {
        // The selection stays, so the user can try again.
        if (self) TimedSnackBar::showIn(self, QString::fromUtf8(e.what()));
    }
}

} // namespace zelvora
