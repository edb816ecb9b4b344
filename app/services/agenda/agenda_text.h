#pragma once

#include "models/agenda_doc.h"
#include "util/json_reader.h"

#include <QString>
#include <optional>

namespace zelvora {

// Bodies arrive from other devices: a delta is read with a bounded depth and strict UTF-8.
JsonReader::Limits agendaBodyLimits();
// The delta list of a body: the list itself or an object's "ops" list; none when the text is no
// JSON or holds neither.
std::optional<JsonReader::Json> agendaDeltaOps(const QString& body);

// The plain text of one body, trailing white space removed; a text that is no delta as it is.
QString agendaPlain(const QString& delta);
// One line of at most 140 characters (and "…" when cut), from the Korean body or else the English.
QString agendaPreview(const AgendaDoc& doc);
// The stored title with the kind prefix of the current interface language.
QString agendaDisplayTitle(const QString& title);
// The title prefix of a kind in the interface language; empty for kinds without one.
QString _kindPrefix(const QString& kind);
// The name of a kind for headers and exports.
QString _kindLabel(const QString& kind);

} // namespace zelvora
