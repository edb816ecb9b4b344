#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace zelvora {

// What one box import brought in.
struct WqmBoxCounts {
    int bm = 0;     // bookmark anchors found here (added now or there already)
    int hl = 0;     // highlight marks added
    int ct = 0;     // contacts inserted
    int ev = 0;     // events inserted
    int tk = 0;     // agenda documents inserted or replaced
    int doc = 0;    // document files written
    int media = 0;  // of those, pictures and videos
    int missed = 0; // anchors that found no paragraph
    std::optional<QString> kind;

    bool isEmpty() const { return bm + hl + ct + ev + tk + doc == 0; }
    // "bm=2 hl=0 ct=0 ev=0 tk=0 doc=0 missed=1"
    QString text() const;
};

// Box files: ZIP archives whose head "wqm_box.json" lists bookmarks, highlights, contacts,
// events, agenda documents and document files. Boxes come from outside: the archive is read
// through the capped ZIP reader and document names are reduced to one safe file name.
class WqmBoxService {
  public:
    static WqmBoxService& instance();

    // A ZIP archive with a file entry whose base name is "wqm_box.json"; false on any failure.
    static bool looksLikeBox(const QString& path);
    // Adds what is new and returns the counts; fails with "not-a-box" without a head.
    QCoro::Task<WqmBoxCounts> import(QString path);

  private:
    WqmBoxService() = default;
};

} // namespace zelvora
