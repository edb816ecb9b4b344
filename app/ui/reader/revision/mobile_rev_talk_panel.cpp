/*
 * Turns the reader's arguments about one paragraph into a talk session and shows it, either as a
 * panel the caller places or in a sheet from the right. The room is built first and handed to the
 * base view's session; then the callbacks are set and the talk starts.
 */
#include "ui/reader/revision/mobile_rev_talk_panel.h"

#include "services/library/bilingual_text.h"
#include "ui/common/sheets/side_drawer.h"
#include "util/debug_log.h"

#include <QPointer>

namespace zelvora {

namespace {

RevTalkRoom mobileRoomOf(const MobileRevTalkArgs& a) {
    RevTalkRoom room;
    room.kind = RevTalkRoom::Kind::reader;
    room.sid = a.sid;
    room.idx = -1;
    room.pid = a.paragraphId;
    room.cell = a.cell;
    room.systemText = RevTalkSession::readerSystemText();
    room.material = RevTalkSession::readerMaterial(a.cell, a.english, a.finalText, a.proposal, a.items);
    return room;
}

} // namespace

// The base is initialised before _args, so the room is built before args is moved from; the body
// must read _args instead.
MobileRevTalkPanel::MobileRevTalkPanel(MobileRevTalkArgs args, QWidget* parent)
    : RevTalkView(new RevTalkSession(mobileRoomOf(args)), parent), _args(std::move(args)) {
    setObjectName(QStringLiteral("mobileRevTalk"));
    setTitle(koOrE("분석 검증", "Analysis check") + QStringLiteral(" \u00B7 \u00A7 ") + _args.cell, QString());
    onApply = _args.apply;
    onClose = _args.close;
    start(_args.opening);
}

// A missing opening and an empty one give the same key.
QString MobileRevTalkPanel::keyOf(const QString& sid, const std::optional<QString>& opening) {
    return QStringLiteral("mtalk") + sid + opening.value_or(QString());
}

QCoro::Task<> showMobileRevTalk(QWidget* context, MobileRevTalkArgs args) {
    if (!context) co_return;
    // Drops any callback the caller set, so the close button acts on the sheet.
    args.close = {};
    auto* panel = new MobileRevTalkPanel(std::move(args));
    QCoro::Task<QVariant> sheet = SideDrawer::open(context->window(), panel, SideDrawer::Side::right, true,
                                                   [](int width) { return int(width * 0.7); });
    co_await sheet;
}

// An empty result can mean no rows or a failed read; only the debug log tells them apart.
QList<RevTalkRow> revTalkLog(qint64 paragraphId, const QStringList& sids) {
    try {
        return RevTalkStore::log(paragraphId, sids);
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("talk log not read: ") + QString::fromUtf8(e.what()));
        return {};
    }
}

} // namespace zelvora
