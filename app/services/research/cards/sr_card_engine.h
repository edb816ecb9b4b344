#pragma once

#include "services/writing/ref_tray_service.h"

#include <QList>
#include <QString>
#include <utility>

namespace zelvora {

// One engine the card analysis could use, as the grid's chip menu and the engine dialog list it.
struct SrEngineEntry {
    QString id;
    QString name;
    QString model;
    bool ready = false;
    bool operator==(const SrEngineEntry&) const = default;
};

inline const QString kSrCardEnginePref = QStringLiteral("sr_card_engine");
inline const QString kSrBookInstrPrefix = QStringLiteral("sr_book_instr_");

ValueNotifier<QString>& srCardEngineId();
ValueNotifier<QString>& srCardEngineName();
ValueNotifier<QList<SrEngineEntry>>& srCardEngineList();

// (engine id, model override): the card engine when one was picked, else the revision flow's
// default engine with its model.
std::pair<QString, QString> srCardEngine();
// Why the engine of this id cannot be used, in the interface language.
QString srEngineWhy(const QString& engineId);
QString srBookInstructions(const QString& bookUid);
// Refreshes the three notifiers.
void srLoadEngineName();
void srSetCardEngine(const QString& engineId);

} // namespace zelvora
