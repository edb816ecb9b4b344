#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace zelvora::glossary_assets {

// A built-in text of "assets/glossary/", without the file's final line break; the empty text
// when the asset is missing. Read once per process.
QString text(const QString& fileName);

// A built-in table of "assets/glossary/": a JSON object from name to a text or an array of lines,
// in file order. Empty when the asset is missing or does not decode.
const QList<QPair<QString, QString>>& table(const QString& fileName);

} // namespace zelvora::glossary_assets
