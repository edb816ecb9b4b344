#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// One node of the My Research outline: a title ("group") or a research writing ("research").
struct MrNode {
    QString id;
    QString title;
    QString kind = QStringLiteral("group");
    // As stored: on another device this is that device's path (see MyResearchStore::localPath).
    std::optional<QString> path;
    QList<std::shared_ptr<MrNode>> children;

    MrNode(QString id, QString title, QString kind = QStringLiteral("group"), std::optional<QString> path = std::nullopt,
           QList<std::shared_ptr<MrNode>> children = {});

    bool isResearch() const { return kind == QLatin1String("research"); }
    // Throws std::invalid_argument for a node that is not an object or a path that is not text.
    static std::shared_ptr<MrNode> fromJson(const nlohmann::ordered_json& object);
    nlohmann::ordered_json toJson() const;
};
using MrNodePtr = std::shared_ptr<MrNode>;

// The user's outline, kept in the preferences and mirrored to the synced list store.
class MyResearchStore : public QObject {
    Q_OBJECT
  public:
    static inline const QString storeKey = QStringLiteral("my_research_tree_v1");
    static inline const QString badCopyKey = QStringLiteral("my_research_tree_v1_bad");

    static MyResearchStore& instance();

    QList<MrNodePtr> roots;
    std::optional<QString> selectedRootId;
    bool loaded = false;

    // The first call reads the stored tree; later calls return at once.
    QCoro::Task<> load();
    // Notifies, then writes the whole tree to both stores; write errors are logged.
    QCoro::Task<> save();
    // Listeners rebuild without anything being written.
    void notify() { Q_EMIT changed(); }

    static QString encode(const QList<MrNodePtr>& roots);
    // Throws std::invalid_argument for text that is not an array of node objects.
    static QList<MrNodePtr> decode(const QString& text);

    // The parent holding `node`, or none for a root or a node not in the tree.
    MrNodePtr parentOf(const MrNode* node) const;
    bool contains(const MrNode* node) const;
    // Takes `node` out of its parent's children or the roots; false when it is not in the tree.
    bool detach(const MrNode* node);

    // The file of `node` on this device: its stored path when that lies directly in the research
    // folder, else the file of the same name there when the name is one plain component; none
    // otherwise. `researchDir` is the folder's path as _researchDir gives it.
    static std::optional<QString> localPath(const MrNode& node, const QString& researchDir);
    // localPath, and only when it is a regular file there now.
    static std::optional<QString> localFile(const MrNode& node, const QString& researchDir);

    // Test hook: forget the loaded tree.
    void _reset();

  Q_SIGNALS:
    void changed();

  private:
    MyResearchStore() = default;
};

// The research folder "나의 리서치" under the writings root, made when missing. Throws StateError.
QString _researchDir();
// `wanted` when `parent` holds a folder of that path, else a new research folder in `parent`.
QString _ensureDir(const QString& parent, const QString& wanted);
// Moves the files of `node` and everything below it to the writings trash, parents first; a file
// outside the research folder is never touched and a failed move is passed over.
void _deleteTree(const MrNode& node);
// A fresh node id: microseconds since 1970 in base 36, never the same twice in a process.
QString mrNewId();

// The Korean text in a Korean interface, else the English one in the interface language.
QString mrText(const QString& ko, const QString& en);

// Requests from other screens to open one of the tree's side panels.
class MyResearchGo : public QObject {
    Q_OBJECT
  public:
    static MyResearchGo& instance();
    int tick() const { return _tick; }
    bool pending() const { return _pending; }
    QString panel() const { return _panel; }
    void request(const QString& panel);
    // True once for each request; the panel name stays.
    bool take();

  Q_SIGNALS:
    void tickChanged(int tick);

  private:
    MyResearchGo() = default;
    int _tick = 0;
    bool _pending = false;
    QString _panel;
};

// A research-board card as the tree's reference panel sees it.
struct MrCard {
    QString id;
    QString title;
    QString note;
    QString dateTrack;
    QString dateLabel;
    QString kind = QStringLiteral("event");
    QString kindLabel;
    QColor kindColor;
    QString trackLabel;
    QColor trackColor;
    QString group;
    int year = 0;
    QStringList sources, people, places, links;
    std::function<QStringList()> images;

    // Search text: title, note, dateTrack, kindLabel, people and places, lower-cased.
    const QString& hay() const;

    // The kind's label in the interface language (the kind itself when unknown) and colour
    // (that of "event" when unknown).
    static QString kindLabelOf(const QString& kind);
    static QColor kindColorOf(const QString& kind);

  private:
    mutable std::optional<QString> _hay;
};

} // namespace zelvora
