#pragma once

#include "models/agenda_doc.h"
#include "models/contact.h"
#include "repositories/tavir_calendar_repository.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>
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
    int present = 0; // contacts, events and agenda documents that were there already
    std::optional<QString> kind;

    bool isEmpty() const { return bm + hl + ct + ev + tk + doc == 0; }
    // "bm=2 hl=0 ct=0 ev=0 tk=0 doc=0 missed=1"
    QString text() const;
};

// What one box carries out; every list may be empty.
struct WqmBoxExportLists {
    QList<qint64> bookmarkParagraphIds = {};
    QList<qint64> highlightParagraphIds = {};
    QList<CommunityEvent> events = {};
    QList<AgendaDoc> tasks = {};
    QStringList docFiles = {};
};

// Box files: ZIP archives whose head "wqm_box.json" lists bookmarks, highlights, contacts,
// events, agenda documents and document files. Boxes come from outside: the archive is read
// through the capped ZIP reader and document names are reduced to one safe file name.
class WqmBoxService {
  public:
    static WqmBoxService& instance();

    // A ZIP archive with a file entry whose base name is "wqm_box.json"; false on any failure.
    static bool looksLikeBox(const QString& path);
    // Every ending a box may carry: those the export writes, and the plain archives of other makers.
    static QStringList fileEndings();
    // Adds what is new and returns the counts; fails with "not-a-box" without a head.
    QCoro::Task<WqmBoxCounts> import(QString path);

    // A contact of a box: texts as their text form, lists of objects (others passed over), an id
    // of decimal digits from the first 63 bits of a SHA-256. A list that is no array raises.
    static Contact _contactFrom(const nlohmann::ordered_json& item);
    // `id`, or `id` + "-2", "-3" … when taken: a collision neither fails an import nor replaces.
    static QString _freeContactId(const QString& id, const QSet<QString>& taken);

    // Writes a new box into `_outDir` and returns its full path. Paragraphs and books that are
    // gone and document files that do not exist are left out; any other failure is a StateError
    // and leaves no file.
    QCoro::Task<QString> exportBox(QString title, WqmBoxExportLists lists = {});

    // The anchor of each paragraph id whose paragraph and book exist, in the given order, with the
    // keys of `extra` for that id after the anchor's own.
    static nlohmann::ordered_json _anchorsFor(const QList<qint64>& paragraphIds,
                                              const std::function<nlohmann::ordered_json(qint64)>& extra);
    // "QRV_" + the one section's key (else "box") + "_" + the local day as yyyyMMdd.
    static QString _defaultName(const nlohmann::ordered_json& sections);
    // The active workspace's "exports" folder, else "Documents" in the documents folder; made
    // when missing.
    static QString _outDir();

  private:
    WqmBoxService() = default;
};

} // namespace zelvora
