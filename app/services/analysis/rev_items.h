#pragma once

#include <QColor>
#include <QString>
#include <nlohmann/json.hpp>

namespace zelvora {

// What the views show of a rationale type: its label, colour and the mark of the polish box it
// belongs to. The loaded pack names and colours its own types; the box mark is fixed.
struct RevType {
    QString label;
    QColor color;
    QString box;
};

// The type number of an item or a type value: a number (truncated) or a text holding an
// integer; 0 for anything else.
int revItemType(const nlohmann::ordered_json& itemOrType);
RevType _type(int type);
QString revTypeLabel(int type);
QColor revTypeColor(int type);
QString revTypeBox(int type);
// Stored texts may say "Vesk 판단"; the views say "번역가 판단".
QString revDisp(const QString& text);
// Whether the author id is the analysis engine's (the pack's author, always "qrv-intelligence").
bool revIsEi(const QString& authorId);
// The note without engine tags ("[QRV Intelligence …]", "[EI]", "[claude-app …]") and a final "·".
QString revCleanNote(const QString& note);

} // namespace zelvora
