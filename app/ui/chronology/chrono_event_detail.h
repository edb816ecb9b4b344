#pragma once

#include "services/records/chronology_events.h"

#include <QScrollArea>
#include <nlohmann/json.hpp>
#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

class ChronoPanelHost;

// One chronology event in full: era, date and track, both languages' title and note, people and
// places, sources linked to library paragraphs or journey stops, and web links. All its text can
// be selected; texts from documents and other devices stay plain text.
class ChronoEventDetail : public QScrollArea {
    Q_OBJECT
  public:
    ChronoEventDetail(ChronoPanelHost* host, EvPtr ev, QWidget* parent = nullptr);

    const EvPtr& event() const { return _ev; }
    // Shows another event in the same widgets, from its top, as a detail made for it would.
    void setEvent(EvPtr ev);
    // The offset of the detail this one takes the place of, once the content has its height.
    void keepOffset(int offset);
    // Scrolls `item` (inside the detail) to `alignment` of the view over `ms`, once laid out.
    void reveal(QWidget* item, double alignment, int ms);

    // The structured reference of a source line: the first "srcRefs" map whose "label" is it.
    static std::optional<nlohmann::ordered_json> _srcRefOf(const Ev& ev, const QString& source);
    // The first web address in a source line, without closing brackets after it.
    static QString webAddressIn(const QString& source);
    // A link chip's label: the host without "www.", or the link itself when it has none.
    static QString linkLabel(const QString& link);

  private:
    // A fixed space before a part that is shown only for some events.
    struct Gap {
        QSpacerItem* item = nullptr;
        int px = 0;
    };
    Gap _gap(int px);
    void _setGap(Gap& gap, bool on);
    void _build();
    void _fill();
    void _fillChips(QWidget* row, QList<QPushButton*>& pool, int count);
    QWidget* _srcLinkLine(const QString& source, const nlohmann::ordered_json& ref);
    QWidget* _sourceLine(const QString& source);
    void _openHit(const nlohmann::ordered_json& ref);

    ChronoPanelHost* _host;
    EvPtr _ev;
    int _keptOffset = -1;

    // The detail's parts, made once and filled for each event.
    QVBoxLayout* _col = nullptr;
    QToolButton* _back = nullptr;
    QToolButton* _restoreButton = nullptr;
    QBoxLayout* _header = nullptr;
    QLabel* _badge = nullptr;
    QString _badgeColour;
    QLabel* _date = nullptr;
    QLabel* _rsChip = nullptr;
    bool _rsPlus = false;
    QLabel* _track = nullptr;
    QLabel* _title = nullptr;
    QLabel* _titleEn = nullptr;
    Gap _noteGap, _noteEnGap, _tagsGap, _sourcesGap, _linksGap;
    QLabel* _note = nullptr;
    QLabel* _noteEn = nullptr;
    QWidget* _photos = nullptr;
    QStringList _shownPhotos;
    int _photoHeight = 0;
    QWidget* _tags = nullptr;
    QList<QPushButton*> _tagChips;
    QWidget* _map = nullptr;
    QLabel* _sourcesHeading = nullptr;
    QWidget* _sources = nullptr;
    QWidget* _links = nullptr;
    QList<QPushButton*> _linkChips;
};

} // namespace zelvora
