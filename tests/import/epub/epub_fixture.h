/*
 * Builds the EPUB archives that the tests parse. The small text builders return the container,
 * package and page documents as bytes, and zipEpubFiles packs such documents with the external zip
 * program, while pandocEpub lets pandoc make a whole book. Both archive helpers return an empty
 * path on failure, so callers check it before they parse. The result lies in the caller's
 * QTemporaryDir and disappears with it.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zelvora::test {

// Writes the files into a fresh folder and zips them there with `zip` into "book.epub", in the
// order given; extra arguments go to zip (a password, a level).
inline QString zipEpubFiles(const QTemporaryDir& dir, const QList<QPair<QString, QByteArray>>& files,
                            const QStringList& zipArgs = {}) {
    // A subfolder, so that book.epub is written beside the packed files and not among them.
    const QString root = dir.filePath(QStringLiteral("src"));
    QDir().mkpath(root);
    QStringList names;
    for (const auto& [name, bytes] : files) {
        const QString target = root + QLatin1Char('/') + name;
        // Opening a file for writing does not create its folders, and entry names such as
        // "OEBPS/Text/c1.xhtml" need them.
        QDir().mkpath(QFileInfo(target).path());
        QFile f(target);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(bytes);
        names << name;
    }
    const QString out = dir.filePath(QStringLiteral("book.epub"));
    // zip adds to an archive that already exists, so entries of an earlier call would stay in it.
    QFile::remove(out);
    QProcess zip;
    // Run inside the folder, so the entries are stored under the relative names that were passed
    // in.
    zip.setWorkingDirectory(root);
    zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-X")} + zipArgs +
                                         QStringList{out} + names);
    // waitForFinished also returns false when zip could not be started, so a missing program ends
    // here as well.
    if (!zip.waitForFinished(60000) || zip.exitCode() != 0) return {};
    return out;
}

// The path goes into the attribute unescaped, so it must not contain quotes, "&" or "<".
inline QByteArray epubContainer(const QString& opf) {
    return QStringLiteral("<?xml version=\"1.0\"?><container version=\"1.0\" "
                          "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                          "<rootfile full-path=\"%1\" media-type=\"application/oebps-package+xml\"/>"
                          "</rootfiles></container>")
        .arg(opf)
        .toUtf8();
}

// A package document with the given manifest items (id, href, extra attributes) and spine ids.
inline QByteArray epubPackage(const QList<QStringList>& items, const QStringList& spine) {
    QString s = QStringLiteral("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
                               "version=\"3.0\"><manifest>");
    // The three values are filled in by one arg call, so the "%20" of an encoded href is not taken
    // for a placeholder, as it could be with chained calls. The third field may be left out,
    // because value gives an empty string past the end.
    for (const QStringList& it : items)
        s += QStringLiteral("<item id=\"%1\" href=\"%2\" %3/>").arg(it.value(0), it.value(1), it.value(2));
    s += QStringLiteral("</manifest><spine>");
    for (const QString& id : spine) s += QStringLiteral("<itemref idref=\"%1\"/>").arg(id);
    s += QStringLiteral("</spine></package>");
    return s.toUtf8();
}

inline QByteArray epubPage(const QString& body) {
    return (QStringLiteral("<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
                           "<title>t</title></head><body>") + body + QStringLiteral("</body></html>"))
        .toUtf8();
}

// A book by pandoc from Markdown, EPUB 3 or (with "epub2") EPUB 2; empty when pandoc fails.
inline QString pandocEpub(const QTemporaryDir& dir, const QString& markdown, const QString& format,
                          const QStringList& extra = {}) {
    const QString md = dir.filePath(QStringLiteral("book.md"));
    QFile f(md);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(markdown.toUtf8());
    // f is still in scope while pandoc runs, so the text must be flushed to disk by hand.
    f.close();
    const QString out = dir.filePath(format + QStringLiteral(".epub"));
    QProcess pandoc;
    // Lets relative image paths in the Markdown, such as "pic.png", be found in the test's folder.
    pandoc.setWorkingDirectory(dir.path());
    pandoc.start(QStringLiteral("pandoc"), QStringList{md, QStringLiteral("-t"), format, QStringLiteral("-o"), out,
                                                        QStringLiteral("--metadata"), QStringLiteral("title=Book")} +
                                               extra);
    if (!pandoc.waitForFinished(120000) || pandoc.exitCode() != 0) return {};
    return out;
}

} // namespace zelvora::test
