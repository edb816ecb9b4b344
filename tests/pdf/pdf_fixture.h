#pragma once

// Small PDFs written byte by byte, so a test can hold exactly the objects it needs: outlines with
// every destination kind, odd page boxes and the standard (RC4, 40-bit) encryption.

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QSizeF>
#include <QString>

namespace zelvora::pdftest {

// A link annotation: `rect` in the file's own points (origin bottom-left, x1 y1 x2 y2); it leads
// to `uri`, or to the 0-based `page` with `destTail` after the page reference, or does `action`.
struct FixtureLink {
    QByteArray rect;
    QByteArray uri;
    int page = -1;
    QByteArray destTail = "/XYZ 0 0 0";
    QByteArray action; // a raw action dictionary, e.g. "<< /S /Launch /F (x) >>"
};

struct FixturePage {
    double width = 612;
    double height = 792;
    QByteArray content; // page content stream, may be empty
    bool deflate = false; // written through /FlateDecode
    QList<FixtureLink> links;
};

struct FixtureOutline {
    QByteArray title;      // plain ASCII
    QByteArray destTail;   // after the page reference, e.g. "/XYZ 10 20 2"
    int page = 0;          // 0-based
};

inline QByteArray fixtureRc4(const QByteArray& key, const QByteArray& data) {
    unsigned char s[256];
    for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xff;
        std::swap(s[i], s[j]);
    }
    QByteArray out(data.size(), Qt::Uninitialized);
    for (qsizetype n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        out[n] = char(static_cast<unsigned char>(data[n]) ^ s[(s[i] + s[j]) & 0xff]);
    }
    return out;
}

inline QByteArray fixturePadPassword(const QByteArray& pw) {
    static const unsigned char pad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                          0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                          0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
    QByteArray out = pw.left(32);
    out.append(reinterpret_cast<const char*>(pad), 32 - out.size());
    return out;
}

inline QByteArray fixtureMd5(const QByteArray& b) {
    return QCryptographicHash::hash(b, QCryptographicHash::Md5);
}

// Objects 1, 2, … (the first the catalog) as a whole file with its cross-references; `trailer`
// adds entries to the trailer after its size and root.
inline QByteArray fixtureFileOf(const QList<QByteArray>& objs, const QByteArray& trailer = {},
                                const QByteArray& header = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n") {
    QByteArray out = header;
    QList<qsizetype> offsets;
    for (int i = 0; i < objs.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets) out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objs.size() + 1) + " /Root 1 0 R" + trailer + " >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// An image XObject of the dictionary entries `entries` (after its type) and the stream `data`.
inline QByteArray fixtureImageObject(const QByteArray& entries, const QByteArray& data) {
    return "<< /Type /XObject /Subtype /Image " + entries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" +
           data + "\nendstream";
}

// One page of `size` points whose content is `content` (its filter entry `contentFilter`) and
// whose resources name `image` as /Im1 (object 4) when it is given; `more` are objects 6, 7, ….
inline QByteArray fixtureImagePdf(const QByteArray& content, const QByteArray& image, const QList<QByteArray>& more = {},
                                  const QByteArray& contentFilter = {}, QSizeF size = QSizeF(200, 200)) {
    QList<QByteArray> objs;
    objs << "<< /Type /Catalog /Pages 2 0 R >>";
    objs << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objs << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(size.width()) + ' ' +
                QByteArray::number(size.height()) + "] /Resources << /XObject << /Im1 4 0 R >> >> /Contents 5 0 R >>";
    objs << (image.isEmpty() ? QByteArray("<< >>") : image);
    objs << "<< /Length " + QByteArray::number(content.size()) + contentFilter + " >>\nstream\n" + content + "\nendstream";
    objs << more;
    return fixtureFileOf(objs);
}

// Big-endian bytes of a 32-bit field of an image codestream.
inline QByteArray fixtureBigEndian32(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (24 - 8 * i)) & 0xff);
    return b;
}

// A wavelet codestream of one grey w x h tile that holds no coded data: the decoder still makes
// and transforms every sample.
inline QByteArray fixtureJ2kCodestream(quint32 w, quint32 h) {
    const auto be = fixtureBigEndian32;
    QByteArray j2k = QByteArray("\xFF\x4F\xFF\x51\x00\x29\x00\x00", 8) + be(w) + be(h) + be(0) + be(0) + be(w) + be(h) + be(0) +
                     be(0) + QByteArray("\x00\x01\x07\x01\x01", 5);
    j2k += QByteArray("\xFF\x52\x00\x0C\x00\x00\x00\x01\x00\x05\x04\x04\x00\x01", 14);
    j2k += QByteArray("\xFF\x5C\x00\x13\x40", 5) + QByteArray(16, char(0x48));
    j2k += QByteArray("\xFF\x90\x00\x0A\x00\x00", 6) + be(0) + QByteArray("\x00\x01\xFF\x93", 4) + QByteArray(6, '\0') +
           QByteArray("\xFF\xD9", 2);
    return j2k;
}

// An embedded JBIG2 stream: the information of a w x h page, then one generic region over all of it.
inline QByteArray fixtureJbig2Page(quint32 w, quint32 h) {
    const auto be = fixtureBigEndian32;
    QByteArray jb2 = be(0) + QByteArray("\x30\x00\x01", 3) + be(19) + be(w) + be(h) + be(0) + be(0) + QByteArray(3, '\0');
    const QByteArray region = be(w) + be(h) + be(0) + be(0) + QByteArray("\x00\x00", 2) +
                              QByteArray("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8) + QByteArray(64, char(0x55));
    return jb2 + be(1) + QByteArray("\x26\x00\x01", 3) + be(quint32(region.size())) + region;
}

struct FixturePdf {
    QList<FixturePage> pages;
    QList<FixtureOutline> outline;
    bool encrypt = false;
    QByteArray userPassword;
    QByteArray ownerPassword = "owner";
    QByteArray extraComment; // written as a comment line after the header

    QByteArray bytes() const {
        // Objects: 1 catalog, 2 pages, 3 font, 4 outlines, then per page: page, contents; then
        // outline items; then the encryption dictionary.
        const int firstPage = 5;
        const int firstItem = firstPage + 2 * int(pages.size());
        const int encObj = firstItem + int(outline.size());
        const QByteArray id = fixtureMd5("zelvora-fixture");
        QByteArray key;
        QByteArray oValue, uValue;
        const qint32 perms = -4;
        if (encrypt) {
            oValue = fixtureRc4(fixtureMd5(fixturePadPassword(ownerPassword)).left(5), fixturePadPassword(userPassword));
            QByteArray k = fixturePadPassword(userPassword) + oValue;
            for (int i = 0; i < 4; ++i) k.append(char((perms >> (8 * i)) & 0xff));
            k += id;
            key = fixtureMd5(k).left(5);
            uValue = fixtureRc4(key, fixturePadPassword(QByteArray()));
        }
        const auto objKey = [&](int num) {
            QByteArray k = key;
            k.append(char(num & 0xff)).append(char((num >> 8) & 0xff)).append(char((num >> 16) & 0xff));
            k.append(char(0)).append(char(0));
            return fixtureMd5(k).left(10);
        };
        const auto hex = [](const QByteArray& b) { return "<" + b.toHex() + ">"; };
        const auto str = [&](int num, const QByteArray& s) { return encrypt ? hex(fixtureRc4(objKey(num), s)) : "(" + s + ")"; };

        QList<QByteArray> objs;
        QByteArray kids;
        for (int i = 0; i < pages.size(); ++i) kids += QByteArray::number(firstPage + 2 * i) + " 0 R ";
        QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R";
        if (!outline.isEmpty()) catalog += " /Outlines 4 0 R /PageMode /UseOutlines";
        objs << catalog + " >>";
        objs << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
        objs << QByteArray("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        if (outline.isEmpty())
            objs << QByteArray("<< /Type /Outlines /Count 0 >>");
        else
            objs << "<< /Type /Outlines /First " + QByteArray::number(firstItem) + " 0 R /Last " +
                        QByteArray::number(firstItem + outline.size() - 1) + " 0 R /Count " + QByteArray::number(outline.size()) + " >>";
        for (int i = 0; i < pages.size(); ++i) {
            const FixturePage& p = pages[i];
            QByteArray annots;
            for (const FixtureLink& l : p.links) {
                annots += "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [" + l.rect + "] ";
                if (!l.uri.isEmpty())
                    annots += "/A << /S /URI /URI " + str(firstPage + 2 * i, l.uri) + " >>";
                else if (!l.action.isEmpty())
                    annots += "/A " + l.action;
                else
                    annots += "/Dest [" + QByteArray::number(firstPage + 2 * l.page) + " 0 R " + l.destTail + "]";
                annots += " >> ";
            }
            objs << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(p.width) + " " + QByteArray::number(p.height) +
                        "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(firstPage + 2 * i + 1) + " 0 R" +
                        (annots.isEmpty() ? QByteArray() : " /Annots [" + annots + "]") + " >>";
            const int num = firstPage + 2 * i + 1;
            // qCompress puts the length before the zlib stream.
            const QByteArray plain = p.deflate ? qCompress(p.content, 9).mid(4) : p.content;
            const QByteArray data = encrypt ? fixtureRc4(objKey(num), plain) : plain;
            objs << "<< /Length " + QByteArray::number(data.size()) + (p.deflate ? " /Filter /FlateDecode" : "") +
                        " >>\nstream\n" + data + "\nendstream";
        }
        for (int i = 0; i < outline.size(); ++i) {
            const FixtureOutline& o = outline[i];
            const int num = firstItem + i;
            QByteArray item = "<< /Title " + str(num, o.title) + " /Parent 4 0 R /Dest [" + QByteArray::number(firstPage + 2 * o.page) +
                              " 0 R " + o.destTail + "]";
            if (i > 0) item += " /Prev " + QByteArray::number(num - 1) + " 0 R";
            if (i + 1 < outline.size()) item += " /Next " + QByteArray::number(num + 1) + " 0 R";
            objs << item + " >>";
        }
        if (encrypt)
            objs << "<< /Filter /Standard /V 1 /R 2 /O " + hex(oValue) + " /U " + hex(uValue) + " /P " + QByteArray::number(perms) + " >>";

        QByteArray header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        if (!extraComment.isEmpty()) header += "%" + extraComment + "\n";
        QByteArray trailer;
        if (encrypt) trailer += " /Encrypt " + QByteArray::number(encObj) + " 0 R";
        trailer += " /ID [" + hex(id) + " " + hex(id) + "]";
        return fixtureFileOf(objs, trailer, header);
    }

    bool write(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes()) >= 0;
    }
};

// A text line drawn with Helvetica at 12 pt, its baseline `y` points above the page's bottom.
inline QByteArray fixtureTextLine(double x, double y, const QByteArray& text) {
    return "BT /F1 12 Tf " + QByteArray::number(x) + " " + QByteArray::number(y) + " Td (" + text + ") Tj ET\n";
}

// A page of a few kilobytes that inflates to tens of thousands of page-wide fills: a minute or
// more to draw whole, and the engine can stop between any two of them.
inline FixturePage fixtureSlowPage(double width = 612, double height = 792) {
    const QByteArray fill = "0.5 g 0 0 " + QByteArray::number(width) + " " + QByteArray::number(height) + " re f\n";
    return FixturePage{width, height, fill.repeated(40000), true, {}};
}

} // namespace zelvora::pdftest
