/*
 * Checks that the PDF engine is tied to its own library, libapp_pdf_text.so, and not to the
 * application, and that an engine which fails to load is refused with a message. The first test
 * reads the libraries' dependencies and then a two-page PDF through PdfTextReader. The second
 * swaps the engine path, expects a StateError for each wrong one, and restores it for a last good
 * read.
 */
#include "import/pdf_import/pdf_fixture.h"

#include "services/import/pdf_text_reader.h"
#include "support/qstring_print.h"
#include "support/shared_object.h"
#include "util/state_error.h"

namespace zelvora::test {
namespace {

using PdfEngineLoad = PdfFixture;

TEST_F(PdfEngineLoad, TheApplicationLeavesThePdfEngineToItsLibraryAndThatReadsAPdf) {
    const QStringList app = neededLibraries(applicationLibraryFolder() + QStringLiteral("/libapp.so"));
    // Shows that the list was really read, as an empty one would pass the next check too.
    ASSERT_TRUE(app.contains(QStringLiteral("libQt6Widgets.so.6"))) << app.join(' ').toStdString();
    EXPECT_FALSE(app.join(' ').contains(QStringLiteral("poppler"))) << app.join(' ').toStdString();
    EXPECT_TRUE(neededLibraries(applicationLibraryFolder() + QStringLiteral("/libapp_pdf_text.so")).join(' ').contains(QStringLiteral("poppler")));

    const QString path = pdf(QStringLiteral("two.pdf"), {{DrawnLine{72, 72, QStringLiteral("In the beginning.")}},
                                                         {DrawnLine{72, 72, QStringLiteral("태초에 말씀이 계시니라")}}});
    const PdfTextReader reader(path);
    ASSERT_EQ(reader.pageCount(), 2);
    // Pages count from 0. The raw text ends its line with a line feed, while the run's text below
    // has none.
    EXPECT_EQ(reader.rawText(0).text, QStringLiteral("In the beginning.\n"));
    const PdfPageRuns second = reader.runs(1);
    ASSERT_EQ(second.runs.size(), 1);
    EXPECT_EQ(second.runs.first().text, QStringLiteral("태초에 말씀이 계시니라"));
    EXPECT_EQ(second.size, QSizeF(595, 842));
}

// An engine that is missing, is no library, or is some other library gives the same clear
// refusal; once it is back the same file reads.
TEST_F(PdfEngineLoad, AnEngineThatCannotBeLoadedIsAClearErrorAndTheNextReadStillWorks) {
    auto& svc = TextImportService::instance();
    const QString path = pdf(QStringLiteral("one.pdf"), {{DrawnLine{72, 72, QStringLiteral("Let there be light.")}}});
    const QString refusal = L10nService::instance().tr(QStringLiteral("pdfImportNoEngine"));
    // If tr() handed back the key itself, the comparisons below could match without any real
    // message.
    ASSERT_NE(refusal, QStringLiteral("pdfImportNoEngine"));
    // The PDF itself serves as the file that is no library.
    const QString engines[] = {file(QStringLiteral("gone/libapp_pdf_text.so")), path,
                               applicationLibraryFolder() + QStringLiteral("/libapp.so")};
    for (const QString& engine : engines) {
        PdfTextReader::setEngineLibraryForTests(engine);
        try {
            svc.extractPdfText(path);
            ADD_FAILURE() << "read with " << engine.toStdString();
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), refusal) << engine.toStdString();
        }
        EXPECT_TRUE(svc.layoutOf(path).isEmpty());
    }
    // The override is static and outlasts the loop, so without this the last read would still go
    // to libapp.so.
    PdfTextReader::setEngineLibraryForTests(QString());
    EXPECT_EQ(svc.extractPdfText(path).trimmed(), QStringLiteral("Let there be light."));
}

} // namespace
} // namespace zelvora::test
