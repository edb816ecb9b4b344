#pragma once

class QXmlStreamReader;

namespace zelvora {

// The reader set-up for XML parts of archives from outside: no namespace processing (names are
// matched as written) and a bounded expansion of each entity reference.
void configureOfficeXmlReader(QXmlStreamReader& xml);

// Called at a DTD token: a document type that declares entities of its own could make a few bytes
// expand without bound (each expansion under the limit, but repeated millions of times), so such
// a document gets an error before any of its content is read.
void refuseOfficeXmlEntities(QXmlStreamReader& xml);

} // namespace zelvora
