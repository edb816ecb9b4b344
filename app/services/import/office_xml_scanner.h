#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace zelvora {

// A pull reader of the markup in office packages, several times faster than QXmlStreamReader on
// the tens of megabytes a document part can hold. It reads what a part without a document type
// holds: elements, attributes, text, the five predefined entities and character references,
// CDATA, comments and processing instructions, with the well-formedness checks of XML 1.0 (one
// root, matching and properly nested tags, unique attributes, legal characters). Names are taken
// as written, without namespace processing. A document type declaration is an error: callers take
// it out beforehand (see xml_doctype.h). Non-ASCII name characters are accepted without checking
// their Unicode class.
class OfficeXmlScanner {
  public:
    enum class Token { startElement, endElement, characters, end, error };

    // `markup` must outlive the scanner.
    explicit OfficeXmlScanner(QStringView markup);

    Token next();

    // The element's name at startElement and endElement.
    QStringView name() const { return _name; }
    // The text at characters, entities resolved and line ends normalised; valid until next().
    QStringView text() const { return _text; }
    // An attribute of the element at startElement, resolved as its value is in XML; empty when absent.
    QString attribute(QStringView name) const;
    bool hasError() const { return _token == Token::error; }
    const QString& errorString() const { return _error; }

  private:
    struct Attribute {
        QStringView name;
        QStringView raw;
    };

    Token fail(const char* why);
    bool readName(QStringView& out);
    Token readStartTag();
    Token readEndTag();
    Token readText();
    Token readCData();
    bool skipComment();
    bool skipInstruction();
    void skipSpace();

    const QChar* _begin;
    const QChar* _p;
    const QChar* _end;
    std::vector<QStringView> _open;
    std::vector<Attribute> _attributes;
    QStringView _name;
    QStringView _text;
    QString _buffer;
    QString _error;
    Token _token = Token::characters;
    bool _closePending = false;
    bool _rootSeen = false;
};

} // namespace zelvora
