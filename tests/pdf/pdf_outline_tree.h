#pragma once

// A PDF whose outline is a tree of any depth, written object by object, so a test holds exactly
// the bookmarks it needs: nested entries, entries without destinations, empty titles, chains too
// deep or lists too long to read whole, and a child list that loops back on itself.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <functional>

namespace zelvora::pdftest {

struct OutlineNode {
    QByteArray title;
    int page = -1;       // 0-based; below 0: no destination
    QByteArray view = "/Fit";
    QList<OutlineNode> children;
    // The node's own /First points back at itself: a child list without end.
    bool loopToSelf = false;
};

struct OutlinePdf {
    int pages = 3;
    double width = 400;
    double height = 500;
    QList<OutlineNode> outline;

    QByteArray bytes() const {
        // 1 catalog, 2 pages, 3 font, 4 outline root, then page and content per page, then items.
        const int firstPage = 5;
        const int firstItem = firstPage + 2 * pages;
        QList<QByteArray> objs;
        QByteArray kids;
        for (int i = 0; i < pages; ++i) kids += QByteArray::number(firstPage + 2 * i) + " 0 R ";
        objs << QByteArray("<< /Type /Catalog /Pages 2 0 R") + (outline.isEmpty() ? "" : " /Outlines 4 0 R") + " >>";
        objs << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
        objs << QByteArray("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        objs << QByteArray(); // the root, filled below
        for (int i = 0; i < pages; ++i) {
            objs << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + " " + QByteArray::number(height) +
                        "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(firstPage + 2 * i + 1) + " 0 R >>";
            const QByteArray text = "BT /F1 24 Tf 40 " + QByteArray::number(height - 80) + " Td (Page " + QByteArray::number(i + 1) +
                                    ") Tj ET\n";
            objs << "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream";
        }
        // Numbers in depth-first order, then the items that refer to each other by them.
        int next = firstItem;
        std::function<QList<int>(const QList<OutlineNode>&)> number = [&](const QList<OutlineNode>& nodes) {
            QList<int> nums;
            for (int i = 0; i < nodes.size(); ++i) nums << next++;
            return nums;
        };
        QList<QByteArray> items;
        std::function<void(const QList<OutlineNode>&, const QList<int>&, int)> writeItems = [&](const QList<OutlineNode>& nodes,
                                                                                          const QList<int>& nums, int parent) {
            for (int i = 0; i < nodes.size(); ++i) {
                const OutlineNode& n = nodes[i];
                const QList<int> childNums = number(n.children);
                QByteArray item = "<< /Title (" + n.title + ") /Parent " + QByteArray::number(parent) + " 0 R";
                if (n.page >= 0)
                    item += " /Dest [" + QByteArray::number(firstPage + 2 * n.page) + " 0 R " + n.view + "]";
                if (i > 0) item += " /Prev " + QByteArray::number(nums[i - 1]) + " 0 R";
                if (i + 1 < nodes.size()) item += " /Next " + QByteArray::number(nums[i + 1]) + " 0 R";
                if (n.loopToSelf)
                    item += " /First " + QByteArray::number(nums[i]) + " 0 R /Last " + QByteArray::number(nums[i]) + " 0 R /Count 1";
                else if (!childNums.isEmpty())
                    item += " /First " + QByteArray::number(childNums.first()) + " 0 R /Last " + QByteArray::number(childNums.last()) +
                            " 0 R /Count " + QByteArray::number(childNums.size());
                items.resize(std::max<qsizetype>(items.size(), nums[i] - firstItem + 1));
                items[nums[i] - firstItem] = item + " >>";
                writeItems(n.children, childNums, nums[i]);
            }
        };
        const QList<int> top = number(outline);
        writeItems(outline, top, 4);
        objs[3] = top.isEmpty() ? QByteArray("<< /Type /Outlines /Count 0 >>")
                                : "<< /Type /Outlines /First " + QByteArray::number(top.first()) + " 0 R /Last " +
                                      QByteArray::number(top.last()) + " 0 R /Count " + QByteArray::number(top.size()) + " >>";
        objs += items;

        QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        QList<qsizetype> offsets;
        for (int i = 0; i < objs.size(); ++i) {
            offsets << out.size();
            out += QByteArray::number(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
        }
        const qsizetype xref = out.size();
        out += "xref\n0 " + QByteArray::number(objs.size() + 1) + "\n0000000000 65535 f \n";
        for (qsizetype o : offsets) out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<< /Size " + QByteArray::number(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) +
               "\n%%EOF\n";
        return out;
    }

    bool write(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes()) >= 0;
    }
};

} // namespace zelvora::pdftest
