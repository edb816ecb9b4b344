#include "services/mail/mail_mailbox_tree.h"

#include <algorithm>

namespace zelvora {

namespace {

QString boxDelimiter(const QString& d) { return d.isEmpty() ? QStringLiteral("/") : d; }

QList<MailboxRaw> rawsOfInfos(const QList<MailboxInfo>& boxes) {
    QList<MailboxRaw> raws;
    for (const MailboxInfo& b : boxes) raws.append({b.path, b.name, b.delimiter, {}, b.role == MailboxRole::inbox});
    return raws;
}

QString roleWord(MailboxRole role) {
    switch (role) {
    case MailboxRole::drafts: return QStringLiteral("drafts");
    case MailboxRole::sent: return QStringLiteral("sent");
    case MailboxRole::junk: return QStringLiteral("junk");
    case MailboxRole::trash: return QStringLiteral("trash");
    case MailboxRole::archive: return QStringLiteral("archive");
    case MailboxRole::inbox: return QStringLiteral("inbox");
    case MailboxRole::other: return QStringLiteral("other");
    }
    return {};
}

QString lastSegment(const QString& path, const QString& delimiter) {
    const qsizetype at = path.lastIndexOf(delimiter);
    return at < 0 ? path : path.mid(at + delimiter.size());
}

void sortLevel(QList<MailboxNode>& level) {
    std::stable_sort(level.begin(), level.end(),
                     [](const MailboxNode& a, const MailboxNode& b) { return a.label.toLower() < b.label.toLower(); });
    for (MailboxNode& n : level) sortLevel(n.children);
}

} // namespace

QString mailboxRoleText(MailboxRole role) { return QStringLiteral("MailboxRole.") + roleWord(role); }

const QList<std::pair<MailboxRole, QStringList>>& mailboxRoleNames() {
    static const QList<std::pair<MailboxRole, QStringList>> names = {
        {MailboxRole::drafts,
         {QStringLiteral("drafts"), QStringLiteral("draft"), QStringLiteral("[gmail]/drafts"), QStringLiteral("[google mail]/drafts"),
          QStringLiteral("임시보관함"), QStringLiteral("임시 보관함"), QStringLiteral("임시 보관"), QStringLiteral("brouillons"),
          QStringLiteral("entwürfe"), QStringLiteral("bozze"), QStringLiteral("borradores"), QStringLiteral("rascunhos"),
          QStringLiteral("下書き"), QStringLiteral("草稿")}},
        {MailboxRole::sent,
         {QStringLiteral("sent"), QStringLiteral("sent items"), QStringLiteral("sent messages"), QStringLiteral("sent mail"),
          QStringLiteral("[gmail]/sent mail"), QStringLiteral("[google mail]/sent mail"), QStringLiteral("보낸편지함"),
          QStringLiteral("보낸 편지함"), QStringLiteral("보낸메일함"), QStringLiteral("보낸 메일함"), QStringLiteral("envoyés"),
          QStringLiteral("éléments envoyés"), QStringLiteral("gesendet"), QStringLiteral("gesendete elemente"),
          QStringLiteral("enviados"), QStringLiteral("elementos enviados"), QStringLiteral("posta inviata"),
          QStringLiteral("inviati"), QStringLiteral("送信済み"), QStringLiteral("已发送"), QStringLiteral("已發送")}},
        {MailboxRole::junk,
         {QStringLiteral("junk"), QStringLiteral("spam"), QStringLiteral("junk e-mail"), QStringLiteral("junk email"),
          QStringLiteral("junk mail"), QStringLiteral("bulk mail"), QStringLiteral("[gmail]/spam"), QStringLiteral("[google mail]/spam"),
          QStringLiteral("스팸"), QStringLiteral("스팸메일함"), QStringLiteral("스팸 메일함"), QStringLiteral("정크"),
          QStringLiteral("정크 메일"), QStringLiteral("courrier indésirable"), QStringLiteral("indésirables"),
          QStringLiteral("junk-e-mail"), QStringLiteral("spam-verdacht"), QStringLiteral("correo no deseado"),
          QStringLiteral("posta indesiderata"), QStringLiteral("迷惑メール"), QStringLiteral("垃圾邮件")}},
        {MailboxRole::trash,
         {QStringLiteral("trash"), QStringLiteral("deleted messages"), QStringLiteral("deleted items"), QStringLiteral("deleted"),
          QStringLiteral("bin"), QStringLiteral("[gmail]/trash"), QStringLiteral("[gmail]/휴지통"), QStringLiteral("[google mail]/trash"),
          QStringLiteral("[gmail]/bin"), QStringLiteral("휴지통"), QStringLiteral("지운편지함"), QStringLiteral("지운 편지함"),
          QStringLiteral("corbeille"), QStringLiteral("éléments supprimés"), QStringLiteral("papierkorb"),
          QStringLiteral("gelöschte elemente"), QStringLiteral("cestino"), QStringLiteral("papelera"),
          QStringLiteral("elementos eliminados"), QStringLiteral("ゴミ箱"), QStringLiteral("已删除")}},
        {MailboxRole::archive,
         {QStringLiteral("archive"), QStringLiteral("archives"), QStringLiteral("archived"), QStringLiteral("보관"),
          QStringLiteral("보관함"), QStringLiteral("보관된 메일"), QStringLiteral("archiv"), QStringLiteral("archivio"),
          QStringLiteral("archivo"), QStringLiteral("アーカイブ"), QStringLiteral("归档")}},
    };
    return names;
}

bool _isInboxRaw(const MailboxRaw& raw) {
    return raw.isInbox || raw.flags.contains(QStringLiteral("inbox")) || raw.path.toUpper() == u"INBOX";
}

std::optional<QString> mailPersonalPrefix(const QList<MailboxRaw>& raws) {
    QList<const MailboxRaw*> others;
    for (const MailboxRaw& r : raws)
        if (!_isInboxRaw(r)) others.append(&r);
    if (others.isEmpty()) return std::nullopt;
    const QString candidate = QStringLiteral("INBOX") + boxDelimiter(others.first()->delimiter);
    for (const MailboxRaw* r : others)
        if (!r->path.toUpper().startsWith(candidate.toUpper())) return std::nullopt;
    return candidate;
}

QStringList _nameKeys(const MailboxRaw& raw, const std::optional<QString>& prefix) {
    QStringList keys;
    const auto add = [&keys](const QString& k) {
        if (!keys.contains(k)) keys.append(k);
    };
    const QString path = raw.path.toLower();
    add(path);
    add(raw.name.toLower());
    if (prefix && path.startsWith(prefix->toLower())) add(path.mid(prefix->size()));
    const QString d = boxDelimiter(raw.delimiter);
    if (raw.path.contains(d)) add(lastSegment(raw.path, d).toLower());
    return keys;
}

QList<MailboxInfo> assignMailboxRoles(const QList<MailboxRaw>& raws) {
    const std::optional<QString> prefix = mailPersonalPrefix(raws);
    QList<std::optional<MailboxRole>> given(raws.size());
    QList<QStringList> keys;
    for (const MailboxRaw& r : raws) keys.append(_nameKeys(r, prefix));
    const auto candidate = [&](qsizetype i) {
        const MailboxRaw& r = raws[i];
        return !_isInboxRaw(r) && !r.flags.contains(QStringLiteral("noselect")) && !r.flags.contains(QStringLiteral("nonexistent")) &&
               !given[i];
    };
    QSet<MailboxRole> placed;
    for (const auto& [role, names] : mailboxRoleNames()) {
        Q_UNUSED(names);
        for (qsizetype i = 0; i < raws.size(); ++i) {
            if (candidate(i) && raws[i].flags.contains(roleWord(role))) {
                given[i] = role;
                placed.insert(role);
                break;
            }
        }
    }
    for (const auto& [role, names] : mailboxRoleNames()) {
        if (placed.contains(role)) continue;
        bool done = false;
        for (const QString& name : names) {
            for (qsizetype i = 0; i < raws.size() && !done; ++i) {
                if (candidate(i) && keys[i].contains(name)) {
                    given[i] = role;
                    done = true;
                }
            }
            if (done) break;
        }
    }
    QList<MailboxInfo> out;
    for (qsizetype i = 0; i < raws.size(); ++i) {
        const MailboxRaw& r = raws[i];
        MailboxInfo info{r.path, r.name, r.delimiter,
                         !r.flags.contains(QStringLiteral("noselect")) && !r.flags.contains(QStringLiteral("nonexistent")),
                         MailboxRole::other};
        info.role = _isInboxRaw(r) ? MailboxRole::inbox : given[i].value_or(MailboxRole::other);
        out.append(info);
    }
    return out;
}

std::optional<MailboxInfo> MailAccountBoxes::byRole(MailboxRole role) const {
    for (const MailboxInfo& b : boxes)
        if (b.role == role) return b;
    return std::nullopt;
}

std::optional<QString> MailAccountBoxes::pathOf(MailboxRole role) const {
    const std::optional<MailboxInfo> box = byRole(role);
    if (!box) return std::nullopt;
    return box->path;
}

QList<MailboxInfo> MailAccountBoxes::selectable() const {
    QList<MailboxInfo> out;
    for (const MailboxInfo& b : boxes)
        if (b.selectable) out.append(b);
    return out;
}

QString mailboxShortName(const MailboxInfo& box) { return lastSegment(box.path, boxDelimiter(box.delimiter)); }

QList<MailboxNode> mailboxOtherTree(const QList<MailboxInfo>& boxes) {
    const std::optional<QString> prefix = mailPersonalPrefix(rawsOfInfos(boxes));
    QList<MailboxInfo> others;
    for (const MailboxInfo& b : boxes)
        if (b.role == MailboxRole::other) others.append(b);
    std::stable_sort(others.begin(), others.end(), [](const MailboxInfo& a, const MailboxInfo& b) { return a.path.toLower() < b.path.toLower(); });
    QList<MailboxNode> roots;
    for (const MailboxInfo& box : others) {
        const QString d = boxDelimiter(box.delimiter);
        QString base, rest = box.path;
        if (prefix && box.path.toUpper().startsWith(prefix->toUpper())) {
            base = box.path.left(prefix->size());
            rest = box.path.mid(prefix->size());
        }
        const QStringList segments = rest.split(d, Qt::SkipEmptyParts);
        if (segments.isEmpty()) continue;
        QList<MailboxNode>* level = &roots;
        QString key;
        for (qsizetype i = 0; i < segments.size(); ++i) {
            key = i == 0 ? base + segments[i] : key + d + segments[i];
            const bool last = i + 1 == segments.size();
            auto it = std::find_if(level->begin(), level->end(), [&key](const MailboxNode& n) { return n.path == key; });
            if (it == level->end()) {
                level->append(MailboxNode{key, segments[i], last ? std::optional(box) : std::nullopt, {}});
                it = level->end() - 1;
            } else if (!it->info && last) {
                it->info = box;
            }
            level = &it->children;
        }
    }
    sortLevel(roots);
    return roots;
}

std::optional<QString> mailRoleSuffix(const MailAccountBoxes& boxes, MailboxRole role) {
    if (role == MailboxRole::inbox || role == MailboxRole::other) return std::nullopt;
    const std::optional<MailboxInfo> roleBox = boxes.byRole(role);
    if (!roleBox) return std::nullopt;
    QStringList names;
    for (const auto& [r, list] : mailboxRoleNames())
        if (r == role) names = list;
    for (const MailboxInfo& b : boxes.boxes) {
        if (b.role != MailboxRole::other) continue;
        if (names.contains(lastSegment(b.path, boxDelimiter(b.delimiter)).toLower())) return mailboxShortName(*roleBox);
    }
    return std::nullopt;
}

QString mailNewFolderPath(const QList<MailboxInfo>& boxes, const QString& typedName) {
    const QString name = typedName.trimmed();
    const std::optional<QString> prefix = mailPersonalPrefix(rawsOfInfos(boxes));
    if (!prefix || name.toUpper().startsWith(prefix->toUpper())) return name;
    return *prefix + name;
}

QString mailSentCreatePath(const QList<MailboxRaw>& raws) {
    return mailPersonalPrefix(raws).value_or(QString()) + QStringLiteral("Sent");
}

bool mailServerAutoSavesSent(const QString& incomingHost, const QString& outgoingHost) {
    const QString joined = incomingHost.toLower() + u' ' + outgoingHost.toLower();
    static const QStringList domains = {QStringLiteral("gmail.com"),   QStringLiteral("googlemail.com"),
                                        QStringLiteral("outlook.com"), QStringLiteral("hotmail.com"),
                                        QStringLiteral("live.com"),    QStringLiteral("office365.com")};
    for (const QString& d : domains)
        if (joined.contains(d)) return true;
    return false;
}

} // namespace zelvora
