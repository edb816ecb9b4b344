#include "import/pdf_import/pdf_fixture.h"

#include "services/import/pdf_text_reader.h"
#include "support/qstring_print.h"
#include "util/state_error.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <elf.h>

namespace zelvora::test {
namespace {

using PdfEngineLoad = PdfFixture;

// The folder the application library was loaded from.
QString dataFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&PdfTextReader::setEngineLibraryForTests), &info) || !info.dli_fname) return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

// The libraries a shared object names as needed, read from its dynamic section.
QStringList neededLibraries(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray elf = f.readAll();
    if (elf.size() < qsizetype(sizeof(Elf64_Ehdr))) return {};
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(elf.constData());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(elf.constData() + header->e_shoff);
    QStringList needed;
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNAMIC) continue;
        const char* strings = elf.constData() + sections[sections[i].sh_link].sh_offset;
        const auto* entry = reinterpret_cast<const Elf64_Dyn*>(elf.constData() + sections[i].sh_offset);
        for (; entry->d_tag != DT_NULL; ++entry)
            if (entry->d_tag == DT_NEEDED) needed << QString::fromLatin1(strings + entry->d_un.d_val);
    }
    return needed;
}

TEST_F(PdfEngineLoad, TheApplicationLeavesThePdfEngineToItsLibraryAndThatReadsAPdf) {
    const QStringList app = neededLibraries(dataFolder() + QStringLiteral("/libapp.so"));
    ASSERT_TRUE(app.contains(QStringLiteral("libQt6Widgets.so.6"))) << app.join(' ').toStdString();
    EXPECT_FALSE(app.join(' ').contains(QStringLiteral("poppler"))) << app.join(' ').toStdString();
    EXPECT_TRUE(neededLibraries(dataFolder() + QStringLiteral("/libapp_pdf_text.so")).join(' ').contains(QStringLiteral("poppler")));

    const QString path = pdf(QStringLiteral("two.pdf"), {{DrawnLine{72, 72, QStringLiteral("In the beginning.")}},
                                                         {DrawnLine{72, 72, QStringLiteral("태초에 말씀이 계시니라")}}});
    const PdfTextReader reader(path);
    ASSERT_EQ(reader.pageCount(), 2);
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
    ASSERT_NE(refusal, QStringLiteral("pdfImportNoEngine"));
    const QString engines[] = {file(QStringLiteral("gone/libapp_pdf_text.so")), path,
                               dataFolder() + QStringLiteral("/libapp.so")};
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
    PdfTextReader::setEngineLibraryForTests(QString());
    EXPECT_EQ(svc.extractPdfText(path).trimmed(), QStringLiteral("Let there be light."));
}

} // namespace
} // namespace zelvora::test
