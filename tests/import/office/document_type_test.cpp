// Documents whose markup declares a document type, entities and all: the declarations are passed
// over unexpanded, references to what they declared leave nothing, and the text is read as for
// any other document; no markup ever reaches the text.
#include "office_fixture.h"
#include "support/qstring_print.h"

#include "services/library/file_format.h"

namespace zelvora::test {
namespace {

class DocumentType : public OfficeFiles {};

// Bare entity declarations with no DOCTYPE around them, so a Word part and an EPUB package can
// each set them into a subset of their own. Every level names the one below it ten times: lol1
// stands for 30 characters, lol2 for 300, and lol6 for 3,000,000 if it were expanded.
const QByteArray kLaughs =
    R"(<!ENTITY lol "lol"><!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">)"
    R"(<!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">)"
    R"(<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">)"
    R"(<!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">)"
    R"(<!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">)"
    R"(<!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">)";

// Both arguments go in unescaped, so a case can place declarations in the subset and references in
// the first paragraph. The second paragraph is fixed: when it comes out, reading went on past the
// declaration and past whatever the first paragraph refers to.
QByteArray wordPart(const QByteArray& subset, const QByteArray& first) {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)" "\n<!DOCTYPE w:document [" + subset +
           "]>\n<w:document xmlns:w=\"urn:w\"><w:body><w:p><w:r><w:t>" + first +
           "</w:t></w:r></w:p><w:p><w:r><w:t>Second paragraph.</w:t></w:r></w:p></w:body></w:document>";
}

// The title is there to be left out: no expected text holds "Page title", so a reader that took
// the head along with the body would fail the HTML cases and the EPUB one.
QByteArray page(const QByteArray& doctype, const QByteArray& body) {
    return doctype + "\n<html><head><title>Page title</title></head><body><p>" + body + "</p></body></html>";
}

TEST_F(DocumentType, DeclarationsArePassedOverAndTheTextIsRead) {
    struct Case {
        const char* name;
        QString path;
        QString expected;
    };
    const QByteArray container = R"(<?xml version="1.0"?><container><rootfiles><rootfile full-path="c.opf"/></rootfiles></container>)";
    // The chapter hangs on the package: spine idref "a" leads to manifest item "a", and that to
    // a.xhtml. The package must therefore still be parsed after the declarations that opfPrefix
    // puts in front of it.
    auto epubWith = [&](const char* name, const QByteArray& opfPrefix, const QByteArray& chapter) {
        return writeZip(QLatin1String(name),
                        {{QStringLiteral("META-INF/container.xml"), container},
                         {QStringLiteral("c.opf"), opfPrefix + R"(<package><manifest><item id="a" href="a.xhtml"/></manifest>)"
                                                               R"(<spine><itemref idref="a"/></spine></package>)"},
                         {QStringLiteral("a.xhtml"), chapter}});
    };
    // In "Before &lol6; after." the reference leaves nothing and the two spaces around it fold
    // into one. The predefined &amp; and the numeric &#65; still decode, to "&" and "A". The
    // parameter entity case puts ]> inside a quoted literal and inside a comment, so taking the
    // first ]> as the end of the subset would spill the rest of it into the text.
    const Case cases[] = {
        {"billion laughs in a Word document",
         writeZip(QStringLiteral("laughs.docx"),
                  {{QStringLiteral("word/document.xml"), wordPart(kLaughs, "Before &lol6; after.")}}),
         QStringLiteral("Before after.\n\nSecond paragraph.")},
        {"an outside entity in a Word document",
         writeZip(QStringLiteral("xxe.docx"),
                  {{QStringLiteral("word/document.xml"),
                    wordPart(R"(<!ENTITY x SYSTEM "file:///etc/passwd">)", "User: &x; &amp; more.")}}),
         QStringLiteral("User: & more.\n\nSecond paragraph.")},
        {"a parameter entity and a literal holding ]> in a Word document",
         writeZip(QStringLiteral("pe.docx"),
                  {{QStringLiteral("word/document.xml"),
                    wordPart(R"(<!ENTITY % p SYSTEM "http://127.0.0.1:9/evil.dtd"><!ENTITY q "a]>b"><!-- ]> -->%p;)",
                             "Plain &q;text.")}}),
         QStringLiteral("Plain text.\n\nSecond paragraph.")},
        {"an undeclared entity after a declaration without subset",
         writeZip(QStringLiteral("undeclared.docx"),
                  {{QStringLiteral("word/document.xml"),
                    QByteArray("<!DOCTYPE w:document>") +
                        "<w:document xmlns:w=\"urn:w\"><w:body><w:p><w:r><w:t>No&nbsp;break &#65;.</w:t></w:r></w:p>"
                        "</w:body></w:document>"}}),
         QStringLiteral("Nobreak A.")},
        {"an HTML page whose subset holds an entity",
         write(QStringLiteral("entity.html"), page(R"(<!DOCTYPE html [<!ENTITY x "y">]>)", "Body &x;text&lol9;.")),
         QStringLiteral("Body text.")},
        {"an HTML page whose subset names an outside parameter entity",
         write(QStringLiteral("pe.html"),
               page(R"(<!doctype html [<!ENTITY % p SYSTEM "file:///etc/passwd">%p;]>)", "Body text.")),
         QStringLiteral("Body text.")},
        {"an EPUB whose package and chapter declare entities",
         epubWith("book.epub", "<?xml version=\"1.0\"?><!DOCTYPE package [" + kLaughs + "]>",
                  page(R"(<!DOCTYPE html [<!ENTITY % p SYSTEM "x">%p;<!ENTITY e "z">]>)", "Chapter &e;text.")),
         QStringLiteral("Chapter text.")},
    };
    for (const Case& c : cases) {
        QString text;
        // A refused document is reported under its case name and the loop goes on, so one
        // exception does not hide the results of the remaining cases.
        try {
            text = svc().extractTextByFormat(c.path, detectFormat(c.path));
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
            continue;
        }
        EXPECT_EQ(text, c.expected) << c.name;
        // The equality above already rules these out; a hit here tells which kind of thing got
        // through: a tag, the tail of a subset, a declaration, an expanded entity, or a line of
        // the file that the SYSTEM entities name.
        for (const char* markup : {"<", "]>", "ENTITY", "lollol", "root:"})
            EXPECT_FALSE(text.contains(QLatin1String(markup))) << c.name << " holds " << markup;
    }
}

} // namespace
} // namespace zelvora::test
