#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <tuple>

namespace zelvora {

class AppDatabase;

// One open proposal to rewrite.
struct GlbEdit {
    QString sid, text, note, base;
    qint64 pid = 0;
    QString head;
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    QString cur;
    nlohmann::ordered_json added = nlohmann::ordered_json::array();
    int refreshed = 0;
};

// One final text to turn into a proposal.
struct GlbMake {
    qint64 pid = 0;
    QString base, cur;
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
};

// One research card to overlay.
struct GlbCard {
    QString paraUid, dbVersion, baseKoHash;
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    std::optional<nlohmann::ordered_json> prev;
};

struct GlbPlan {
    QString en;
    QList<GlbEdit> edits;
    QList<GlbMake> makes;
    QList<GlbCard> cards;
    // Place label and count, in the order first met.
    QList<QPair<QString, int>> byPlace;
    // The workspace the scan read: an apply elsewhere writes nothing.
    std::weak_ptr<AppDatabase> db;
    bool empty() const { return edits.isEmpty() && makes.isEmpty() && cards.isEmpty(); }
    void addPlace(const QString& label, int n);
};

// What one apply did, for its one undo.
struct GlbUndo {
    QList<std::tuple<QString, QString, QString>> edited; // sid, text and note before
    QStringList created;
    QStringList cards;
    QStringList reopened;
    // The paragraphs whose proposals it wrote.
    QList<qint64> pids;
    std::weak_ptr<AppDatabase> db;
};

// The distinct trimmed old renderings of two characters or more that differ from the new one,
// each with the new one, longest first; equal lengths keep their given order.
QList<QPair<QString, QString>> glbPairs(const QStringList& olds, const QString& replacement);

// Reads only. An error in the research cards ends the card part; any other error is raised.
QCoro::Task<GlbPlan> glbScan(QString en, QStringList olds, QString replacement, QString label);
// Runs on the scan's worker just before it reads the research cards.
void glbSetCardStepHookForTests(std::function<void()> hook);

// One transaction on the scan's workspace; raises a localised error with nothing written when the
// workspace changed or a write failed.
QCoro::Task<GlbUndo> glbApply(GlbPlan plan);
// The same for the undo of one apply.
QCoro::Task<> glbUndo(GlbUndo undo);

} // namespace zelvora
