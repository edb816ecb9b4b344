#pragma once

#include <QByteArray>
#include <QString>

namespace zelvora {

// Markup with its document type declaration taken out, internal subset and all, and then every
// reference to a named entity other than the five of XML removed. Entities a document declares
// are thus never expanded (no billion laughs, no file read), and the references to them, which
// would now be undeclared, leave nothing behind. Markup without a declaration before its first
// element comes back as it is, without a copy.
QByteArray withoutDocumentType(const QByteArray& markup);
QString withoutDocumentType(const QString& markup);

// The same for HTML, where the declaration may stand anywhere and names are compared case-blind;
// HTML's own named references are left for the HTML decoder.
QString htmlWithoutDocumentType(const QString& html);

// HTML with every "&name;" reference that names none of HTML's own characters taken out: entities
// a declaration made (now gone) and made-up names would otherwise show as literal text. Numeric
// references and HTML's own names stay for whoever decodes the HTML.
QString htmlWithoutUnknownReferences(const QString& html);

} // namespace zelvora
