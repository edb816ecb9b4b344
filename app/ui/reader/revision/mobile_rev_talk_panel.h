#pragma once

#include "services/analysis/rev_talk_store.h"
#include "ui/reader/revision/rev_talk_view.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace zelvora {

// What the reader hands its analysis talk about one paragraph's proposal.
struct MobileRevTalkArgs {
    QString sid;
    QString cell;
    QString english;
    QString finalText;
    QString proposal;
    // "- old → new — reason" lines, "(없음)" without items.
    QString items;
    std::optional<QString> opening;
    qint64 paragraphId = 0;
    // Puts a corrected paragraph into the proposal.
    std::function<void(const QString& text)> apply;
    // Without one the close button closes the sheet that shows the talk.
    std::function<void()> close;
};

// The reader's analysis talk about a whole paragraph: the engine knows the source, the final
// text, the proposal and its items, and hands back a corrected paragraph on request.
class MobileRevTalkPanel : public RevTalkView {
    Q_OBJECT
  public:
    explicit MobileRevTalkPanel(MobileRevTalkArgs args, QWidget* parent = nullptr);
    // Another suggestion or another opening message starts a fresh talk.
    static QString keyOf(const QString& sid, const std::optional<QString>& opening);
    const MobileRevTalkArgs& args() const { return _args; }

  private:
    MobileRevTalkArgs _args;
};

// The talk in a sheet from the right, 70 % of the window wide; completes when it closes.
QCoro::Task<> showMobileRevTalk(QWidget* context, MobileRevTalkArgs args);

// The talk rows of a paragraph for the reader's log; empty on any failure.
QList<RevTalkRow> revTalkLog(qint64 paragraphId, const QStringList& sids);

} // namespace zelvora
