/*
 * Holds OfficeXmlScanner to the behaviour of QXmlStreamReader by running both over the same
 * markup. Both runs become lists of event strings, "S:" for a start tag with its attributes, "E:"
 * for an end tag and "T:" for text, so they can be compared as plain text. Qt's reader goes first,
 * because the scanner is asked for attributes by name and the names come from Qt's events. Both
 * must give the same verdict and, for well-formed markup, the same events. Document type
 * declarations are tested apart, on the scanner alone.
 */
#include "services/import/office_xml_scanner.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

// What a reader saw: elements with their attributes, the text inside the root (neighbouring
// pieces joined), or that it refused the markup.
struct XmlReading {
    // An element a with b set to 1 and the text x gives S:a b=[1], then T:x, then E:a.
    QStringList events;
    bool failed = false;
};

// Readers may cut the same text at different places, for instance around CDATA or a comment, so a
// piece that follows a text event is added to it. A tag between two texts keeps them apart.
void addText(QStringList& events, QStringView text) {
    if (!events.isEmpty() && events.last().startsWith(u"T:")) events.last() += text;
    else events << QStringLiteral("T:") + text.toString();
}

XmlReading readWithQt(const QString& markup) {
    XmlReading out;
    QXmlStreamReader xml(markup);
    // The cases use prefixes such as w: without declaring them, which Qt's reader refuses while
    // namespace processing is on.
    xml.setNamespaceProcessing(false);
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            QString e = QStringLiteral("S:") + xml.qualifiedName().toString();
            for (const QXmlStreamAttribute& a : xml.attributes())
                e += QLatin1Char(' ') + a.qualifiedName().toString() + QLatin1String("=[") + a.value().toString() + QLatin1Char(']');
            out.events << e;
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            out.events << QStringLiteral("E:") + xml.qualifiedName().toString();
            break;
        case QXmlStreamReader::Characters:
            // Space around the root is dropped here by depth. readWithScanner has no such check,
            // so the scanner must not report that space as text.
            if (depth > 0) addText(out.events, xml.text());
            break;
        default:
            break;
        }
    }
    // atEnd() is also true after an error, so hasError() has to tell the two apart.
    out.failed = xml.hasError();
    return out;
}

// The scanner, asked for the attributes Qt's reader found (`names`, one list per start tag).
XmlReading readWithScanner(const QString& markup, const QList<QStringList>& names) {
    XmlReading out;
    OfficeXmlScanner xml(markup);
    qsizetype starts = 0;
    for (auto t = xml.next(); t != OfficeXmlScanner::Token::end; t = xml.next()) {
        if (t == OfficeXmlScanner::Token::error) {
            EXPECT_FALSE(xml.errorString().isEmpty());
            out.failed = true;
            break;
        }
        if (t == OfficeXmlScanner::Token::startElement) {
            QString e = QStringLiteral("S:") + xml.name().toString();
            // Where Qt's reader stopped early there can be fewer lists than start tags here, hence
            // the bounds check. Attributes are written in Qt's order, so the scanner is compared
            // on their values, not on their order.
            for (const QString& n : starts < names.size() ? names[starts] : QStringList())
                e += QLatin1Char(' ') + n + QLatin1String("=[") + xml.attribute(n) + QLatin1Char(']');
            ++starts;
            out.events << e;
        } else if (t == OfficeXmlScanner::Token::endElement) {
            out.events << QStringLiteral("E:") + xml.name().toString();
        } else {
            addText(out.events, xml.text());
        }
    }
    return out;
}

QList<QStringList> attributeNames(const QStringList& events) {
    QList<QStringList> out;
    for (const QString& e : events) {
        if (!e.startsWith(u"S:")) continue;
        QStringList names;
        // Splitting at spaces also cuts values: x=[a b] falls into x=[a and b], and the second
        // piece is skipped for having no =[ in it. No value in the table may therefore have =[
        // after a space.
        for (const QString& part : e.split(u' ').mid(1))
            if (part.contains(u"=[")) names << part.left(part.indexOf(u"=["));
        out << names;
    }
    return out;
}

TEST(OfficeXmlScanner, ReadsAndRefusesWhatQtsReaderDoes) {
    struct Case {
        const char* name;
        QString markup;
        bool wellFormed;
    };
    // In the entity case &#65; is A, while &#x42; and &#0000066; are both B, as leading zeros do
    // not count. In text, CR LF and a lone CR each become one LF. In an attribute a typed tab or
    // line end becomes a space, but the line feed written as &#10; stays one.
    const Case cases[] = {
        {"a root with text", QStringLiteral("<a>x</a>"), true},
        {"a declaration, space and comments around the root",
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<!-- c --><a/> <!-- after -->\n"),
         true},
        {"the five entities and character references",
         QStringLiteral("<a>&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#x1F600;&#0000066;</a>"), true},
        {"line ends in text are normalised", QStringLiteral("<a>one\r\ntwo\rthree\n</a>"), true},
        {"CDATA keeps markup, line ends normalised", QStringLiteral("<a>x<![CDATA[<b>&amp;\r\n]]>y</a>"), true},
        {"instructions and comments inside", QStringLiteral("<a><?pi some data?>t<!-- in - side -->u</a>"), true},
        {"attributes: quotes, references, whitespace normalised",
         QStringLiteral("<c t=\"s\" r='A\"1' x=\"a&amp;b&#10;c\td\r\ne\" y = 'q' />"), true},
        {"prefixed names, nesting and space in end tags",
         QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\"> a </w:t></w:r ></w:p\n>"), true},
        {"brackets and '>' in text", QStringLiteral("<a>]] ]]a&gt; > ]</a>"), true},
        {"Korean text and names", QStringLiteral("<글 뜻=\"빛\">말씀 &#xAC00;</글>"), true},
        {"an empty element between texts", QStringLiteral("<a>x<b/>y</a>"), true},
        {"nothing at all", QString(), false},
        {"only space", QStringLiteral("  \n"), false},
        {"an unclosed root", QStringLiteral("<a><b></b>"), false},
        {"a wrong end tag", QStringLiteral("<a></b>"), false},
        {"crossed tags", QStringLiteral("<a><b></a></b>"), false},
        {"two roots", QStringLiteral("<a/><b/>"), false},
        {"text before the root", QStringLiteral("x<a/>"), false},
        {"text after the root", QStringLiteral("<a/>x"), false},
        {"an attribute twice", QStringLiteral("<a b=\"1\" b=\"2\"/>"), false},
        {"an unquoted attribute", QStringLiteral("<a b=1/>"), false},
        {"'<' in an attribute", QStringLiteral("<a b=\"<\"/>"), false},
        {"attributes without space between", QStringLiteral("<a b=\"1\"c=\"2\"/>"), false},
        {"an undeclared entity", QStringLiteral("<a>&nbsp;</a>"), false},
        {"an entity without its end", QStringLiteral("<a>&amp b</a>"), false},
        {"a reference to NUL", QStringLiteral("<a>&#0;</a>"), false},
        {"a reference to a surrogate", QStringLiteral("<a>&#xD800;</a>"), false},
        {"a reference past Unicode", QStringLiteral("<a>&#x110000;</a>"), false},
        {"a bad entity in an attribute", QStringLiteral("<a b=\"&x;\"/>"), false},
        {"a control character", QStringLiteral("<a>\x01</a>"), false},
        {"a non-character", QStringLiteral("<a>") + QChar(0xFFFE) + QStringLiteral("</a>"), false},
        {"']]>' in text", QStringLiteral("<a>x]]>y</a>"), false},
        {"'--' in a comment", QStringLiteral("<a><!-- a -- b --></a>"), false},
        {"a declaration not at the start", QStringLiteral(" <?xml version=\"1.0\"?><a/>"), false},
        {"a declaration inside", QStringLiteral("<a><?xml version=\"1.0\"?></a>"), false},
        {"CDATA outside the root", QStringLiteral("<![CDATA[x]]><a/>"), false},
        {"a name starting with a digit", QStringLiteral("<1a/>"), false},
        {"an unclosed CDATA", QStringLiteral("<a><![CDATA[x</a>"), false},
        {"an unclosed comment", QStringLiteral("<a><!-- x</a>"), false},
        {"an unclosed start tag", QStringLiteral("<a b=\"1\""), false},
    };
    for (const Case& c : cases) {
        const XmlReading qt = readWithQt(c.markup);
        // An entry that disagrees with Qt's reader ends the test here, before the scanner is
        // judged by it.
        ASSERT_EQ(qt.failed, !c.wellFormed) << c.name << ": the case itself is wrong";
        const XmlReading ours = readWithScanner(c.markup, attributeNames(qt.events));
        EXPECT_EQ(ours.failed, qt.failed) << c.name;
        // For refused markup just the verdict counts, as the two may give up after a different
        // number of events.
        if (!qt.failed) {
            EXPECT_EQ(ours.events.join(u'\n').toStdString(), qt.events.join(u'\n').toStdString()) << c.name;
        }
    }
}

// The first string is well-formed XML that Qt's reader accepts, so it cannot go into the table
// above, where both must agree.
TEST(OfficeXmlScanner, RefusesADocumentTypeLeftInTheMarkup) {
    // Callers take declarations out first; one still there (it never closed) must not be read past.
    for (const QString& markup : {QStringLiteral("<!DOCTYPE a><a/>"), QStringLiteral("<!DOCTYPE a [<!ENTITY e \"x\"><a/>"),
                                  QStringLiteral("<a><!ENTITY e \"x\"></a>")}) {
        OfficeXmlScanner xml(markup);
        auto t = xml.next();
        while (t != OfficeXmlScanner::Token::end && t != OfficeXmlScanner::Token::error) t = xml.next();
        // Tokens before the declaration are allowed, such as the start tag in the third string,
        // but reaching the end would mean the declaration was skipped.
        EXPECT_EQ(t, OfficeXmlScanner::Token::error) << markup.toStdString();
    }
}

} // namespace
