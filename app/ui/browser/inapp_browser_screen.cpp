/*
 * Shows a web page under a toolbar, in a view engine loaded at run time, and can fit the page to
 * the width, reduce it to a reading column or translate its text in place. Page events and buttons
 * change the state in _s, and _rebuild draws the widgets from it. A translation run reads the
 * page's text nodes by script, cuts them into pieces, has several workers ask the AI and writes
 * the answers back by node index. Raising the run counter ends a run: its coroutines compare their
 * id with the counter after a wait, and check that the screen still exists.
 */
#include "ui/browser/inapp_browser_screen.h"

#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/ai/deep_seek_service.h"
#include "services/glossary/glossary_fixes.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/browser/browser_text.h"
#include "ui/browser/web_view_engine.h"
#include "ui/common/feedback/screen_error_panel.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/still_shown_guard.h"
#include "ui/common/text/elided_label.h"
#include "ui/desk/desk_navigator.h"
#include "ui/shell/shared_gl_context.h"
#include "ui/icons/icon_painter.h"
#include "ui/theme/palette.h"
#include "ui/theme/scaled_font.h"
#include "util/debug_log.h"
#include "util/locale_table.h"
#include "util/state_error.h"

#include <QActionGroup>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QKeyEvent>
#include <QLabel>
#include <QLibrary>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <deque>
#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif
#include <exception>
#include <memory>

namespace zelvora {

namespace {

// The web engine's library, loaded once beside the application's; none when it is missing or
// of another build.
ZelvoraWebViewMakeFn webViewEngineMake() {
    // The static is filled by the first call, and a failure is kept as well: after one failed load
    // every later call returns null without another try.
    static const ZelvoraWebViewMakeFn make = []() -> ZelvoraWebViewMakeFn {
        QString path = QStringLiteral("libapp_web_view");
#ifdef Q_OS_UNIX
        Dl_info info{};
        // The address of this very function tells which binary holds it, and the engine's library
        // is looked for in that folder. Without an answer the bare name is left to the system's
        // library search. The file suffix is missing on purpose, as QLibrary tries the platform's
        // own.
        if (dladdr(reinterpret_cast<void*>(&webViewEngineMake), &info) && info.dli_fname)
            path = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QStringLiteral("/libapp_web_view");
#endif
        // The engine looks for the shared context when its library loads.
        ensureSharedGlContext();
        // Destroying a QLibrary does not unload what it loaded, so the function pointer returned
        // stays valid after this object is gone.
        QLibrary lib(path);
        if (!lib.load()) {
            logStepFailure(QStringLiteral("web view engine"), lib.errorString());
            return nullptr;
        }
        const auto abi = reinterpret_cast<ZelvoraWebViewAbiFn>(lib.resolve("zelvora_web_view_abi"));
        const auto made = reinterpret_cast<ZelvoraWebViewMakeFn>(lib.resolve("zelvora_web_view_make"));
        // Both symbols must be there before abi is called, and the numbers must agree before
        // anyone calls the other one: it exchanges a class with virtual methods and a struct of
        // callbacks, whose layout has to be the same on both sides.
        if (!abi || !made || abi() != kWebViewEngineAbi) {
            logStepFailure(QStringLiteral("web view engine"), QStringLiteral("%1 is not this build's engine").arg(lib.fileName()));
            return nullptr;
        }
        return made;
    }();
    return make;
}

// The answer of one script run in the page; destroyed with the page when it never comes.
class JsAnswer : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    QVariant value;
    // Tells a script that returned nothing, whose value is an invalid QVariant, from one that
    // never answered.
    bool answered = false;
  Q_SIGNALS:
    void done();
};

// Runs a script and waits for its value. An empty optional means that no answer came, because
// there is no engine or the view went first; a script without a result gives an invalid QVariant
// inside the optional instead. The script is taken by value, since the coroutine can outlast the
// caller's string.
QCoro::Task<std::optional<QVariant>> runInPage(WebViewEngine* engine, QString script) {
    if (!engine) co_return std::nullopt;
    // The answer lives with the view: a view that goes first ends the wait.
    auto* answer = new JsAnswer(engine->widget());
    QPointer<JsAnswer> guard(answer);
    // The callback may be called after the answer object has gone with the view, so it holds a
    // guarded pointer and does nothing then.
    engine->runJavaScript(script, [guard](const QVariant& value) {
        if (!guard) return;
        guard->value = value;
        guard->answered = true;
        emit guard->done();
    });
    SignalWait wait;
    wait.endOn(answer, &JsAnswer::done);
    co_await wait;
    // The wait ends by the signal or by the object's destruction, and only the guard and the flag
    // tell which it was.
    if (!guard || !guard->answered) co_return std::nullopt;
    const QVariant value = guard->value;
    guard->deleteLater();
    co_return value;
}

// One AI answer, awaited within a time limit; a late answer lands in a reply nobody reads.
class PieceReply : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    QString text;
    QString error;
  Q_SIGNALS:
    void done();
};

// Tells a run's writer, waiting out its gap, that no answer is to come after those it holds;
// and its workers, out of pieces, that the rest of the page's text is read.
class RunWake : public QObject {
    Q_OBJECT
  Q_SIGNALS:
    void allIn();
    void restRead();
};

// The worker waits for the reply's signal and not for this task, so an exception thrown here would
// not reach it: errors travel as text in the reply. The arguments are copies because the worker
// may have given up before the service answers.
QCoro::Task<> askForPiece(QPointer<PieceReply> reply, QString text, QString language, QString instructions) {
    QString answer, error;
    try {
        answer = co_await DeepSeekService::instance().translateToLanguage(text, language, instructions);
    } catch (const StateError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // After a timeout, a stop or the closing of the screen the reply is deleted, and the late
    // answer is dropped here.
    if (!reply) co_return;
    reply->text = answer.trimmed();
    reply->error = error;
    emit reply->done();
}

// Quotes, backslashes and line breaks come out escaped, so an answer stays one literal in the
// script built from it. A text of a single quote mark gives an array of 6 bytes, bracket, quote,
// backslash, quote, quote, bracket, and the 4 bytes between the brackets are returned.
QString jsonString(const QString& text) {
    // An array of one string is what QJsonDocument writes; its inside is the string's literal.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The wide elements' widths go in through an attribute and one rule in the page's first layer,
// whose !important beats every rule of the page's own: one attribute an element costs a third of
// three inline declarations. A page's own inline !important gets ours inline too (an engine that
// ranks the style attribute above every layer would keep the page's), and so does every element
// of a page whose policy refuses our sheet: a declaration set from a script is not refused.
const char* const kFitScript = R"JS((function(force){
var de=document.documentElement;if(!de)return 'ok';
var vw=de.clientWidth||window.innerWidth;
if(!force&&de.scrollWidth<=vw+4)return 'ok';
if(window.__qrvFit)return 'fit';
window.__qrvFit=1;
var head=document.head;if(!head){head=document.createElement('head');de.insertBefore(head,de.firstChild);}
var meta=document.querySelector('meta[name="viewport"]');
if(!meta){meta=document.createElement('meta');meta.setAttribute('name','viewport');head.appendChild(meta);}
meta.setAttribute('content','width=device-width, initial-scale=1');
var st=document.createElement('style');
st.textContent='html,body{max-width:100%!important;overflow-x:hidden!important}img,video,iframe,canvas,embed,object{max-width:100%!important;height:auto!important}pre{white-space:pre-wrap!important}body{overflow-wrap:anywhere}';
head.appendChild(st);
var lay=document.createElement('style');
lay.textContent='@layer zvfit{[data-zv-fit]{width:auto!important;min-width:0!important;max-width:100%!important}}';
head.insertBefore(lay,head.firstChild);
var byRule=!!(lay.sheet&&lay.sheet.cssRules.length);
function imp(el,p,v){el.style.setProperty(p,v,'important');}
function pass(){
if(!document.body)return;
var all=document.body.getElementsByTagName('*'),wide=[],i,el,cs;
for(i=0;i<all.length;i++){el=all[i];if(el.getBoundingClientRect().width>vw+2){cs=getComputedStyle(el);wide.push([el,cs.position,cs.display]);}}
for(i=0;i<wide.length;i++){el=wide[i][0];var pos=wide[i][1],disp=wide[i][2];
if(el.tagName==='TABLE'){imp(el,'display','block');imp(el,'width','auto');
var parts=el.querySelectorAll('tbody,thead,tr,td,th');for(var j=0;j<parts.length;j++){imp(parts[j],'display','block');imp(parts[j],'width','auto');}
continue;}
if(pos==='absolute'||pos==='fixed')continue;
if(disp.indexOf('flex')>=0)imp(el,'flex-wrap','wrap');
else if(disp.indexOf('grid')>=0)imp(el,'grid-template-columns','minmax(0,1fr)');
if(byRule&&!/important/i.test(el.getAttribute('style')||''))el.setAttribute('data-zv-fit','');
else{imp(el,'width','auto');imp(el,'min-width','0');imp(el,'max-width','100%');}}
}
pass();setTimeout(pass,700);setTimeout(pass,2000);
return 'fixed';
})(FORCE))JS";

// The main text container's headings, paragraphs, lists and images, rebuilt from their text and
// addresses (never their markup) in one plain column.
const char* const kReaderScript = R"JS((function(){
if(window.__zvReader)return 'reader';
var body=document.body;if(!body)return 'none';
function textOf(el){var n=0,ps=el.getElementsByTagName('p');for(var i=0;i<ps.length;i++)n+=ps[i].textContent.length;return n;}
var root=null,best=0,c=document.querySelectorAll('article,main,[role=main]');
for(var i=0;i<c.length;i++){var s=textOf(c[i]);if(s>best){best=s;root=c[i];}}
if(!root){var ps=body.getElementsByTagName('p'),sums=new Map();
for(var k=0;k<ps.length;k++){var p=ps[k].parentElement;sums.set(p,(sums.get(p)||0)+ps[k].textContent.length);}
sums.forEach(function(v,el){if(v>best){best=v;root=el;}});}
if(!root)root=body;
var col=document.createElement('div');col.id='__zvReader';
var first=root.querySelector('h1');
if(document.title&&!(first&&first.textContent.trim()===document.title.trim())){var h=document.createElement('h1');h.textContent=document.title;col.appendChild(h);}
var items=root.querySelectorAll('h1,h2,h3,h4,h5,h6,p,ul,ol,img');
for(var m=0;m<items.length;m++){var it=items[m],tag=it.tagName.toLowerCase();
if(it.parentElement&&it.parentElement.closest('ul,ol'))continue;
if(tag==='img'){var src=it.currentSrc||it.src;if(!/^https?:/i.test(src))continue;var im=document.createElement('img');im.src=src;im.alt=it.alt||'';col.appendChild(im);continue;}
if(tag==='ul'||tag==='ol'){var list=document.createElement(tag),lis=it.children;
for(var q=0;q<lis.length;q++){if(lis[q].tagName!=='LI')continue;var t=lis[q].textContent.trim();if(!t)continue;var li=document.createElement('li');li.textContent=t;list.appendChild(li);}
if(list.children.length)col.appendChild(list);continue;}
var txt=it.textContent.trim();if(!txt)continue;var e=document.createElement(tag);e.textContent=txt;col.appendChild(e);}
var sheets=document.querySelectorAll('style,link[rel~="stylesheet"]');for(var r=0;r<sheets.length;r++)sheets[r].remove();
while(body.firstChild)body.removeChild(body.firstChild);
body.removeAttribute('style');body.removeAttribute('class');
var st=document.createElement('style');
st.textContent='body{margin:0;background:#fffdf8;color:#222}#__zvReader{max-width:40em;margin:0 auto;padding:16px 20px 48px;font:18px/1.65 serif}#__zvReader img{max-width:100%;height:auto;display:block;margin:12px auto}#__zvReader h1{font-size:1.5em;line-height:1.3}';
(document.head||document.documentElement).appendChild(st);
body.appendChild(col);window.__zvReader=1;window.scrollTo(0,0);
return 'reader';
})())JS";

// The page's visible text nodes in page order, kept in the page by index for the answers. A
// fresh read takes the first `take` nodes and keeps its place; the next read of the same run goes
// on from there to the end (take 0), so that the first pieces are asked while the rest is read.
const char* const kCollectScript = R"JS((function(run,maxNodes,maxChars,fresh,take){
var s=window.__zvTr;
if(fresh){
var skip={SCRIPT:1,STYLE:1,NOSCRIPT:1,TEMPLATE:1,CODE:1,KBD:1,SAMP:1,TEXTAREA:1,SELECT:1,OPTION:1,INPUT:1,BUTTON:0};
var body=document.body;if(!body)return JSON.stringify([]);
var w=document.createTreeWalker(body,NodeFilter.SHOW_TEXT,{acceptNode:function(n){
if(!/\S/.test(n.data))return NodeFilter.FILTER_REJECT;
for(var e=n.parentElement;e;e=e.parentElement){if(skip[e.tagName])return NodeFilter.FILTER_REJECT;if(e.isContentEditable)return NodeFilter.FILTER_REJECT;}
var p=n.parentElement;if(!p||p.getClientRects().length===0)return NodeFilter.FILTER_REJECT;
var cs=getComputedStyle(p);if(cs.visibility==='hidden'||cs.display==='none')return NodeFilter.FILTER_REJECT;
return NodeFilter.FILTER_ACCEPT;}});
s=window.__zvTr={run:run,nodes:[],orig:[],walk:w,total:0};
}else if(!s||s.run!==run||!s.walk)return JSON.stringify([]);
var end=take>0?Math.min(maxNodes,s.nodes.length+take):maxNodes,texts=[],n;
while(s.nodes.length<end&&(n=s.walk.nextNode())){if(s.total+n.data.length>maxChars)continue;s.nodes.push(n);s.orig.push(n.data);texts.push(n.data);s.total+=n.data.length;}
if(!take||s.nodes.length<end||!n)s.walk=null;
return JSON.stringify(texts);
})(RUN,MAXNODES,MAXCHARS,FRESH,TAKE))JS";

// The nodes of the first read: enough to keep the requests going while the page reads the rest.
constexpr int kFirstRead = 16;

// The upper-case placeholders occur only in the script's last line, and replace is case-sensitive,
// so the parameters named alike in lower case stay. The node limit equals the piece limit because
// a node that is not blank gives at least one piece: further nodes could not be used.
QString collectScript(int run, bool fresh, int take) {
    return QString::fromLatin1(kCollectScript)
        .replace(QLatin1String("MAXNODES"), QString::number(InAppBrowserScreen::maxPieces()))
        .replace(QLatin1String("MAXCHARS"), QString::number(InAppBrowserScreen::maxPieces() * InAppBrowserScreen::kMaxPiece))
        .replace(QLatin1String("RUN"), QString::number(run))
        .replace(QLatin1String("FRESH"), fresh ? QStringLiteral("1") : QStringLiteral("0"))
        .replace(QLatin1String("TAKE"), QString::number(take));
}

// Empty when the page gave no answer, something other than a string, or text that is no JSON
// array. An empty list is a proper answer, that of a page without visible text.
std::optional<QStringList> pageTexts(const std::optional<QVariant>& answer) {
    if (!answer || answer->typeId() != QMetaType::QString) return std::nullopt;
    return webTextsFromJson(answer->toString().toUtf8());
}

// Writes texts into their nodes, when the page still holds this run; the number written.
QString setTextsScript(int run, const QList<std::pair<int, QString>>& writes) {
    // The writes become a JavaScript array of pairs: 3 with a and 5 with b give [3,"a"],[5,"b"].
    // The index is the node's place in the list the page keeps, and the text goes in as the node's
    // data, so markup in an answer shows as characters.
    QString list;
    for (const auto& [index, text] : writes) {
        if (!list.isEmpty()) list += QLatin1Char(',');
        list += QStringLiteral("[%1,%2]").arg(index).arg(jsonString(text));
    }
    // The arguments are filled in one after the other and the translated text comes last, so a
    // "%1" inside an answer is not taken for a place to fill.
    return QStringLiteral("(function(run,w){var s=window.__zvTr;if(!s||s.run!==run)return 0;var n=0;"
                          "for(var k=0;k<w.length;k++){var i=w[k][0];if(s.nodes[i]){s.nodes[i].data=w[k][1];n++;}}"
                          "return n;})(%1,[%2])")
        .arg(run)
        .arg(list);
}

// Puts the kept original texts back and gives the page's list a run number of -1, so that a write
// still on its way from the old run finds another number and changes nothing.
const char* const kRestoreScript =
    "(function(){var s=window.__zvTr;if(!s)return 0;for(var i=0;i<s.nodes.length;i++)s.nodes[i].data=s.orig[i];"
    "s.run=-1;return s.nodes.length;})()";

// drawArc counts in sixteenths of a degree and a negative start angle turns clockwise. Each frame
// is 30 degrees on, so frame 3 starts at -90 degrees and 12 frames make a full turn; the arc spans
// 270 degrees and leaves a gap that shows the motion.
QIcon spinnerIcon(int frame) {
    QPixmap pm(QSize(32, 32));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(5, 5, 22, 22), -frame * 30 * 16, 270 * 16);
    return QIcon(pm);
}

QToolButton* browserToolButton(const QString& objectName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIconSize(QSize(20, 20));
    // A click leaves the keyboard focus where it is, so keys typed afterwards still go to the
    // page.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The line family is used if it has the icon; a filled icon, or a name the line family does not
// know, comes from the glyph family.
QIcon browserIcon(const QString& name, const QColor& color, bool filled = false) {
    const IconFamily family =
        (!filled && IconPainter::knows(IconFamily::line, name)) ? IconFamily::line : IconFamily::glyph;
    return IconPainter::icon(family, name, color, 20);
}

} // namespace

// One translation run, held through shared pointers by the run's coroutine, its workers and its
// writers, so it stays whole for whichever of them wakes last, even after the screen is gone. The
// screen itself keeps a weak pointer, which _stopRun uses to reach the answers not yet written.
struct InAppBrowserScreen::Run {
    int id = 0;
    QString language;
    QString instructions;
    QList<WebTextNode> nodes;
    // The first node that no worker has taken yet.
    int next = 0;
    // The page's texts read so far, the pieces cut from them, and whether the rest is read.
    int textsRead = 0;
    int pieceCount = 0;
    bool capped = false;
    bool restRead = false;
    // The first failure of the run. Once it is set, workers take no further node.
    std::optional<QString> error;
    // Answers not yet in the page: one script writes all that came while the last one ran, so
    // the requests never wait for the page.
    QList<std::pair<int, QString>> unwritten;
    bool writing = false;
    QElapsedTimer lastWrite;
    // A deque, because writers are added while an earlier one is being awaited: push_back leaves
    // references to its elements valid, where a growing vector would move the awaited task.
    std::deque<QCoro::Task<>> writers;
    // Set when no worker is left. After a failure the pieces done may never reach the total, and
    // this is then what tells the writer to stop waiting for more.
    bool workersDone = false;
    RunWake wake;
};

QList<WebTextNode> webTextPieces(const QStringList& texts, int maxPiece, int maxPieces) {
    QList<WebTextNode> out;
    int count = 0;
    (void)addWebTextPieces(out, count, texts, 0, maxPiece, maxPieces);
    return out;
}

// Cuts each text into pieces of at most maxPiece characters and keeps the white space around it
// apart. With maxPiece 8, "  hello brave world " gives the lead of two spaces, the pieces "hello",
// "brave" and "world", and the trail of one space. Returns false at the first node whose pieces no
// longer fit; the nodes before it stay in out and no later one is tried, so the nodes kept are the
// first of the page.
bool addWebTextPieces(QList<WebTextNode>& out, int& count, const QStringList& texts, int firstIndex, int maxPiece, int maxPieces) {
    for (int i = 0; i < texts.size(); ++i) {
        const QString& text = texts[i];
        qsizetype start = 0;
        while (start < text.size() && text[start].isSpace()) ++start;
        qsizetype end = text.size();
        while (end > start && text[end - 1].isSpace()) --end;
        // A blank text adds no node but still uses up its index, so the indices after it match the
        // page's list.
        if (end <= start) continue;
        WebTextNode node;
        node.index = firstIndex + i;
        node.lead = text.left(start);
        node.trail = text.mid(end);
        qsizetype at = start;
        // Each turn moves at least one character on, provided maxPiece is at least 1.
        while (at < end) {
            qsizetype cut = std::min<qsizetype>(end, at + maxPiece);
            if (cut < end) {
                // Break after the last white space of the window; a long word is cut where it is.
                qsizetype space = cut;
                while (space > at && !text[space - 1].isSpace()) --space;
                if (space > at) cut = space;
            }
            const QString piece = text.mid(at, cut - at).trimmed();
            if (!piece.isEmpty()) node.pieces << piece;
            at = cut;
        }
        // A node goes in whole or not at all, since its answers are joined into one text. With 9
        // pieces counted and a limit of 10, a node of 3 pieces is left out and ends the adding.
        if (count + node.pieces.size() > maxPieces) return false;
        count += int(node.pieces.size());
        out << node;
    }
    return true;
}

std::optional<QStringList> webTextsFromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    QStringList texts;
    // An element that is no string becomes an empty one instead of being skipped, which would
    // shift the index of every text after it.
    for (const QJsonValue& v : doc.array()) texts << v.toString();
    return texts;
}

namespace {
// Held in a function's static, so it applies to every screen of the process; an empty value leaves
// the built-in limit in force.
std::optional<int>& aiLimitOverride() {
    static std::optional<int> limit;
    return limit;
}
} // namespace

void InAppBrowserScreen::setAiLimitForTests(std::optional<int> ms) {
    aiLimitOverride() = ms;
}

namespace {
std::optional<int>& maxPiecesOverride() {
    static std::optional<int> pieces;
    return pieces;
}
} // namespace

void InAppBrowserScreen::setMaxPiecesForTests(std::optional<int> pieces) {
    maxPiecesOverride() = pieces;
}

// Both the script that collects the texts and the cutting of the pieces take their limit from
// here, so an override reaches the two together.
int InAppBrowserScreen::maxPieces() {
    return maxPiecesOverride().value_or(kMaxPieces);
}

namespace {
std::optional<int>& writeGapOverride() {
    static std::optional<int> gap;
    return gap;
}
} // namespace

void InAppBrowserScreen::setWriteGapForTests(std::optional<int> ms) {
    writeGapOverride() = ms;
}

int InAppBrowserScreen::writeGapMs() {
    return writeGapOverride().value_or(kWriteGapMs);
}

InAppBrowserScreen::InAppBrowserScreen(QString address, QString title, QWidget* parent)
    : QWidget(parent), _address(std::move(address)), _title(std::move(title)) {
    setObjectName(QStringLiteral("inAppBrowserScreen"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground, true);
    try {
        const std::optional<QString> stored = Preferences::instance().getString(kTargetPref);
        // A stored code counts only while the locale table has it; otherwise the language follows
        // the interface, as if none had been chosen.
        if (stored && kLocaleByCode().contains(*stored)) _s.chosenTarget = *stored;
    } catch (const std::exception& e) {
        debugLog("WEB", QStringLiteral("target not read: %1").arg(QString::fromUtf8(e.what())));
    }
    // The status line can show the host before the page has reported an address of its own.
    _s.currentAddress = _address;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The body comes first because _view, set while it is built, decides whether the screen needs
    // the small bar below: the full toolbar, with its own close button, is part of the body.
    QWidget* body = buildScreenPart([this] { return _buildBrowser(); });
    if (!_view) {
        // Without a view there is no page to act on: the panel alone, left by Esc as every page.
        auto* bar = new QWidget(this);
        auto* barLayout = new QHBoxLayout(bar);
        barLayout->setContentsMargins(4, 4, 4, 4);
        QToolButton* close = browserToolButton(QStringLiteral("inAppBrowserClose"), bar);
        close->setIcon(browserIcon(QStringLiteral("close"), palette::kBrand));
        close->setToolTip(browserText(QStringLiteral("닫기"), QStringLiteral("Close")));
        connect(close, &QToolButton::clicked, this, &InAppBrowserScreen::_close);
        barLayout->addWidget(close);
        barLayout->addStretch(1);
        layout->addWidget(bar);
    }
    layout->addWidget(body, 1);
    _rebuild();
}

InAppBrowserScreen::~InAppBrowserScreen() {
    // The view goes first, and whatever its page still says on the way out reaches no one.
    _gone = true;
    // Answers still awaited end while the screen is whole: their workers wake to find the reply
    // gone and stop, instead of waking inside the widget's teardown, where the screen is no longer
    // one.
    qDeleteAll(findChildren<PieceReply*>(Qt::FindDirectChildrenOnly));
    _engine.reset();
}

std::optional<QString> InAppBrowserScreen::webViewUnavailable() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return browserText(QStringLiteral("이 화면에서는 웹 보기를 만들 수 없습니다 (%1)"),
                           QStringLiteral("No web view can be made on this display (%1)"))
            .arg(platform);
    return std::nullopt;
}

bool InAppBrowserScreen::isWebAddress(const QUrl& url) {
    return isWebUrl(url);
}

// Throws StateError when no web view can be had, before any toolbar is made. The widget pointers
// then stay null, which is why _rebuild tests each of them.
QWidget* InAppBrowserScreen::_buildBrowser() {
    if (const std::optional<QString> why = webViewUnavailable()) throw StateError(*why);
    auto* holder = new QWidget(this);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const ZelvoraWebViewMakeFn make = webViewEngineMake();
    if (!make)
        throw StateError(browserText(QStringLiteral("웹 보기 엔진을 불러오지 못했습니다"), QStringLiteral("The web view engine could not be loaded")));
    // The callbacks are handed over when the engine is made, and the first load is started at the
    // end of this method, so no event of that load is missed and the widgets are there to show it.
    _engine.reset(make(holder, StandardFolders::applicationSupport() + QStringLiteral("/web"), _pageEvents()));
    _s._c = _engine.get();
    QWidget* view = _engine->widget();
    _view = view;
    layout->addWidget(_buildToolbar());
    _progress = new QProgressBar(holder);
    _progress->setObjectName(QStringLiteral("inAppBrowserProgress"));
    _progress->setRange(0, 100);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(2);
    _progress->setStyleSheet(QStringLiteral("QProgressBar{border:0;background:transparent}"
                                            "QProgressBar::chunk{background:%1}")
                                 .arg(palette::kTeal600.name()));
    layout->addWidget(_progress);
    layout->addWidget(view, 1);

    const auto addShortcut = [this](const QKeySequence& keys, bool back) {
        auto* shortcut = new QShortcut(keys, this);
        // The shortcut works only while the focus is in this screen or one of its children, so a
        // browser screen elsewhere in the same window does not move with it.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, back] {
            if (!_engine) return;
            if (back) _engine->back();
            else _engine->forward();
        });
    };
    addShortcut(QKeySequence(Qt::META | Qt::Key_BracketLeft), true);
    addShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), true);
    addShortcut(QKeySequence(Qt::Key_Back), true);
    addShortcut(QKeySequence(Qt::META | Qt::Key_BracketRight), false);
    addShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), false);
    addShortcut(QKeySequence(Qt::Key_Forward), false);

    const QUrl url(_address);
    // Another scheme, or an address that does not parse, leaves the view empty with the toolbar
    // still usable. The log names the scheme and not the address.
    if (isWebAddress(url)) _engine->load(url);
    else debugLog("WEB", QStringLiteral("address refused: scheme=%1").arg(url.scheme()));
    return holder;
}

QWidget* InAppBrowserScreen::_buildToolbar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("inAppBrowserToolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);

    QToolButton* close = browserToolButton(QStringLiteral("inAppBrowserClose"), bar);
    close->setIcon(browserIcon(QStringLiteral("close"), palette::kBrand));
    close->setToolTip(browserText(QStringLiteral("닫기"), QStringLiteral("Close")));
    connect(close, &QToolButton::clicked, this, &InAppBrowserScreen::_close);
    row->addWidget(close);

    auto* titles = new QWidget(bar);
    auto* titlesLayout = new QVBoxLayout(titles);
    titlesLayout->setContentsMargins(4, 0, 4, 0);
    titlesLayout->setSpacing(0);
    _titleLabel = new ElidedLabel(_title, 1, titles);
    _titleLabel->setObjectName(QStringLiteral("inAppBrowserTitle"));
    QFont titleFont = _titleLabel->font();
    titleFont.setBold(true);
    _titleLabel->setFont(titleFont);
    _statusLabel = new ElidedLabel(QString(), 1, titles);
    _statusLabel->setObjectName(QStringLiteral("inAppBrowserStatus"));
    QFont statusFont = _statusLabel->font();
    scaleFontSize(statusFont, statusFont, 0.85);
    _statusLabel->setFont(statusFont);
    _statusLabel->setStyleSheet(QStringLiteral("color:%1").arg(palette::kGrey600.name()));
    titlesLayout->addWidget(_titleLabel);
    titlesLayout->addWidget(_statusLabel);
    titles->setMinimumWidth(60);
    row->addWidget(titles, 1);

    _backButton = browserToolButton(QStringLiteral("inAppBrowserBack"), bar);
    _backButton->setIcon(browserIcon(QStringLiteral("chevron_left"), palette::kBrand));
    // No test for null: the toolbar is built only after the engine has been made.
    connect(_backButton, &QToolButton::clicked, this, [this] { _engine->back(); });
    row->addWidget(_backButton);
    _forwardButton = browserToolButton(QStringLiteral("inAppBrowserForward"), bar);
    _forwardButton->setIcon(browserIcon(QStringLiteral("chevron_right"), palette::kBrand));
    connect(_forwardButton, &QToolButton::clicked, this, [this] { _engine->forward(); });
    row->addWidget(_forwardButton);

    _translateButton = new QToolButton(bar);
    _translateButton->setObjectName(QStringLiteral("inAppBrowserTranslate"));
    _translateButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _translateButton->setIconSize(QSize(16, 16));
    _translateButton->setFocusPolicy(Qt::NoFocus);
    // The task is let go and the coroutine runs on by itself; its progress shows through rebuilt
    // and its end through translationEnded.
    connect(_translateButton, &QToolButton::clicked, this, [this] { (void)_translatePage(); });
    row->addWidget(_translateButton);
    auto* spin = new QTimer(_translateButton);
    spin->setInterval(90);
    // The timer stops itself at the first tick after a run and leaves the icon alone then, because
    // _rebuild has already set the one for the new state. Twelve frames of 90 ms make a turn of
    // about 1.1 seconds.
    connect(spin, &QTimer::timeout, _translateButton, [this, spin, frame = 0]() mutable {
        if (!_s.translating) {
            spin->stop();
            return;
        }
        _translateButton->setIcon(spinnerIcon(++frame % 12));
    });
    // The timer is started from the rebuilt signal, so whatever begins a run needs to know nothing
    // of the spinner. The test for isActive keeps frequent rebuilds from restarting the interval
    // before it has run out.
    connect(this, &InAppBrowserScreen::rebuilt, spin, [this, spin] {
        if (_s.translating && !spin->isActive()) spin->start();
    });

    _targetButton = new QToolButton(bar);
    _targetButton->setObjectName(QStringLiteral("inAppBrowserTarget"));
    _targetButton->setPopupMode(QToolButton::InstantPopup);
    _targetButton->setToolTip(browserText(QStringLiteral("번역할 언어"), QStringLiteral("Translate into")));
    _targetButton->setFocusPolicy(Qt::NoFocus);
    _targetMenu = new QMenu(_targetButton);
    _targetMenu->setObjectName(QStringLiteral("inAppBrowserTargetMenu"));
    // Filled at each opening, so that the tick stands at the language in force at that moment.
    connect(_targetMenu, &QMenu::aboutToShow, this, &InAppBrowserScreen::_fillTargetMenu);
    _targetButton->setMenu(_targetMenu);
    row->addWidget(_targetButton);

    _readerButton = browserToolButton(QStringLiteral("inAppBrowserReader"), bar);
    _readerButton->setToolTip(browserText(QStringLiteral("읽기 모드"), QStringLiteral("Reader")));
    connect(_readerButton, &QToolButton::clicked, this, &InAppBrowserScreen::_toggleReader);
    row->addWidget(_readerButton);

    _moreButton = browserToolButton(QStringLiteral("inAppBrowserMore"), bar);
    _moreButton->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("more_vert"), palette::kBrand, 20));
    _moreButton->setPopupMode(QToolButton::InstantPopup);
    _moreButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none}"));
    _moreMenu = new QMenu(_moreButton);
    _moreMenu->setObjectName(QStringLiteral("inAppBrowserMoreMenu"));
    // The key, which _runMore compares, is kept apart from the two labels, so the choice does not
    // depend on the interface language.
    const struct {
        const char* key;
        const char* ko;
        const char* en;
    } entries[] = {
        {"reload", "새로고침", "Reload"},
        {"fit", "화면에 맞추기", "Fit to screen"},
        {"orig", "원래 화면으로", "Original layout"},
        {"out", "바깥 브라우저로", "Open in browser"},
    };
    for (const auto& entry : entries) {
        QAction* action = _moreMenu->addAction(browserText(QString::fromUtf8(entry.ko), QString::fromUtf8(entry.en)));
        const QString key = QString::fromLatin1(entry.key);
        action->setData(key);
        connect(action, &QAction::triggered, this, [this, key] { _runMore(key); });
    }
    _moreButton->setMenu(_moreMenu);
    row->addWidget(_moreButton);
    return bar;
}

WebViewEvents InAppBrowserScreen::_pageEvents() {
    // The view is this screen's and goes before it (see the destructor): `this` outlives every call.
    WebViewEvents events;
    events.loadStarted = [this] {
        if (_gone) return;
        // A new document: its texts, its fit and its reader form are not the old page's.
        if (_s.translating) _stopRun();
        _s.progress = 0;
        _s.readerMode = false;
        _s.fitted = false;
        _s.translated = false;
        _s.piecesApplied = 0;
        _rebuild();
    };
    events.loadProgress = [this](int progress) {
        // Each callback but the log's returns at once when the destructor has begun: destroying
        // the view can still set off page events, and the widgets must not be drawn then.
        if (_gone) return;
        _s.progress = std::clamp(progress, 0, 100);
        _rebuild();
    };
    events.urlChanged = [this](const QUrl& url) {
        if (_gone) return;
        // An empty address is passed over, so the status line and the outside browser keep the
        // last real one.
        if (!url.isEmpty()) _s.currentAddress = url.toString();
        _rebuild();
    };
    events.loadFinished = [this](bool) {
        if (_gone) return;
        // Set to 100 for a failed load too, since the progress bar is hidden only at 100.
        _s.progress = 100;
        _rebuild();
        // originalChosen is not among the fields a new document clears: the wish for the original
        // layout holds over later pages until _fitNow takes it back.
        if (!_s.originalChosen) _runFit(false);
    };
    events.refused = [this](const QString& what, const QUrl& url) {
        if (!_gone) emit refused(what, url);
    };
    events.log = [](const QString& line) { debugLog("WEB", line); };
    return events;
}

void InAppBrowserScreen::_rebuildSoon() {
    // A repaint of the window composes the web view again, which a software renderer pays for:
    // the count of a run shows a few times a second, not at every answer.
    if (!_rebuildTimer) {
        _rebuildTimer = new QTimer(this);
        _rebuildTimer->setSingleShot(true);
        _rebuildTimer->setInterval(kWriteGapMs);
        connect(_rebuildTimer, &QTimer::timeout, this, &InAppBrowserScreen::_rebuild);
    }
    // A timer already running is not started again; answers coming faster than the interval would
    // otherwise put the drawing off again and again.
    if (!_rebuildTimer->isActive()) _rebuildTimer->start();
}

// Brings every widget in line with _s and asks the engine anew whether it can go back or forward.
// It may be called at any time, also before the toolbar exists, and it cancels a pending
// _rebuildSoon, whose drawing it does itself.
void InAppBrowserScreen::_rebuild() {
    if (_rebuildTimer) _rebuildTimer->stop();
    if (_s._c) {
        _s.canGoBack = _s._c->canGoBack();
        _s.canGoForward = _s._c->canGoForward();
    }
    if (_statusLabel) _statusLabel->setFullText(statusText());
    if (_backButton) _backButton->setEnabled(_s.canGoBack);
    if (_forwardButton) _forwardButton->setEnabled(_s.canGoForward);
    if (_translateButton) {
        _translateButton->setText(translateButtonText());
        // Restyling is dear and a run rebuilds at every piece: only when the look changes.
        const int look = _s.translating ? 2 : _s.translated ? 1 : 0;
        if (look != _translateLook) {
            _translateLook = look;
            const QColor colour = look == 1 ? palette::kBlueGrey700 : palette::kTeal600;
            _translateButton->setStyleSheet(
                QStringLiteral("QToolButton{background:%1;color:white;border-radius:12px;padding:3px 10px}").arg(colour.name()));
            // The first frame is set here so that the button changes with the state and not only
            // at the timer's first tick.
            if (look == 2) _translateButton->setIcon(spinnerIcon(0));
            else if (look == 1)
                _translateButton->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("settings_backup_restore"), Qt::white, 16));
            else _translateButton->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("translate"), Qt::white, 16));
        }
    }
    if (_targetButton) {
        const QString target = _trTarget();
        _targetButton->setText(localeFlag(target) + QLatin1Char(' ') + target.toUpper());
    }
    if (_readerButton)
        _readerButton->setIcon(_s.readerMode ? browserIcon(QStringLiteral("chrome_reader_mode"), palette::kGold, true)
                                             : browserIcon(QStringLiteral("chrome_reader_mode"), palette::kBrand));
    if (_progress) {
        _progress->setValue(_s.progress);
        _progress->setVisible(_s.progress < 100);
    }
    // Sent last, so that a listener finds the widgets already up to date.
    emit rebuilt();
}

QString InAppBrowserScreen::statusText() const {
    const QUrl url(_s.currentAddress);
    QString status = url.isValid() && !url.host().isEmpty() ? url.host() : _s.currentAddress;
    if (_s.readerMode) status += browserText(QStringLiteral(" · 읽기 모드"), QStringLiteral(" · reader"));
    else if (_s.fitted) status += browserText(QStringLiteral(" · 화면 맞춤"), QStringLiteral(" · fitted"));
    return status;
}

// The label tells what a click will do, in the same order of cases as _translatePage: with 3 of 12
// pieces answered it reads "Translating 3/12 · Stop" in English.
QString InAppBrowserScreen::translateButtonText() const {
    if (_s.translating)
        return browserText(QStringLiteral("번역 중"), QStringLiteral("Translating")) + QLatin1Char(' ') +
               QString::number(_s.piecesDone) + QLatin1Char('/') + QString::number(_s.piecesTotal) +
               QStringLiteral(" · ") + browserText(QStringLiteral("멈춤"), QStringLiteral("Stop"));
    if (_s.translated) return browserText(QStringLiteral("원문 보기"), QStringLiteral("Show original"));
    return browserText(QStringLiteral("EI 번역"), QStringLiteral("EI translate"));
}

// Without a choice the page is translated into the interface language, except that an English
// interface gives Korean.
QString InAppBrowserScreen::_trTarget() const {
    if (_s.chosenTarget) return *_s.chosenTarget;
    const QString ui = L10nService::instance().uiLanguage();
    return ui == QLatin1String("en") ? QStringLiteral("ko") : ui;
}

void InAppBrowserScreen::_fillTargetMenu() {
    _targetMenu->clear();
    auto* group = new QActionGroup(_targetMenu);
    const QString current = _trTarget();
    for (const LocaleInfo& info : kLocaleByCode()) {
        const QString name = info.nativeName.isEmpty() ? info.code : info.nativeName;
        QAction* action = _targetMenu->addAction(localeFlag(info.code) + QStringLiteral("  ") + name);
        action->setData(info.code);
        action->setCheckable(true);
        action->setChecked(info.code == current);
        group->addAction(action);
        const QString code = info.code;
        connect(action, &QAction::triggered, this, [this, code] { (void)_chooseTarget(code); });
    }
}

// Takes the language, stores it, and translates again if the page is showing a finished
// translation. A failure to store is only logged, so the choice still holds for this screen.
QCoro::Task<> InAppBrowserScreen::_chooseTarget(QString code) {
    _s.chosenTarget = code;
    _rebuild();
    try {
        Preferences::instance().setString(kTargetPref, code);
    } catch (const std::exception& e) {
        debugLog("WEB", QStringLiteral("target not stored: %1").arg(QString::fromUtf8(e.what())));
    }
    // A run under way keeps the language it started with; the new one counts from the next run on.
    if (!_s.translated || _s.translating) co_return;
    QPointer<InAppBrowserScreen> self(this);
    // The first call finds the page translated and puts the original back, the second then starts
    // a run in the new language. The run has to read the original texts, or it would translate the
    // old translation.
    co_await _translatePage();
    if (!self) co_return;
    co_await _translatePage();
}

// Ends the run by raising the counter, which its coroutines compare with their own id after each
// wait. It cancels no request: answers still to come are ignored when they arrive.
void InAppBrowserScreen::_stopRun() {
    // Answers that came before the stop still go into the page, ahead of any later script: the
    // writer may be waiting out its gap with them.
    if (const std::shared_ptr<Run> run = _liveRun.lock(); run && run->id == _s.runCounter && !run->unwritten.isEmpty())
        run->writers.push_back(_writeLastAnswers(run, std::exchange(run->unwritten, {})));
    _s.stopRequested = true;
    _s.translating = false;
    ++_s.runCounter;
    // With nothing written there is no translation to take back, and the button returns to its
    // first label. _writeLastAnswers sets the flag again if its answers still get in.
    if (_s.piecesApplied == 0) _s.translated = false;
}

// One button with three meanings: stop a run, put the original back, or start a run. A run sets
// translated as well from its beginning, so translating has to be tested first.
QCoro::Task<> InAppBrowserScreen::_translatePage() {
    if (_s.translating) {
        _stopRun();
        _rebuild();
        emit translationEnded();
        co_return;
    }
    if (_s.translated) {
        co_await _showOriginal();
        co_return;
    }
    co_await _translateRun(_trTarget());
}

QCoro::Task<> InAppBrowserScreen::_showOriginal() {
    QPointer<InAppBrowserScreen> self(this);
    co_await runInPage(_s._c, QString::fromLatin1(kRestoreScript));
    if (!self) co_return;
    _s.translated = false;
    _s.piecesApplied = 0;
    _rebuild();
    emit translationEnded();
}

// Conducts one run from reading the texts to the last write. It starts the two reads, feeds the
// workers, and then waits in order for the workers, which may still start writers, and for the
// writers, before it settles the state and reports the end.
QCoro::Task<> InAppBrowserScreen::_translateRun(QString target) {
    if (!_s._c) co_return;
    QPointer<InAppBrowserScreen> self(this);
    auto run = std::make_shared<Run>();
    _liveRun = run;
    // The counter is raised by a stop and not by a normal end, so a run that follows a finished
    // one has the same id. The first read is a fresh one and replaces the page's whole list, which
    // keeps the two apart.
    run->id = _s.runCounter;
    run->language = localeEnglishName(target);
    _s.translating = true;
    _s.stopRequested = false;
    // Set ahead of the first answer; each way out that leaves nothing in the page sets it back.
    _s.translated = true;
    _s.piecesDone = 0;
    _s.piecesTotal = 0;
    _s.piecesApplied = 0;
    // Drawn after the screen's usual gap, with the count, and not at once: each repaint composes
    // the web view again on this thread, a frame a software renderer pays for while the first
    // answers come. A run over within the gap draws once, at its end.
    _rebuildSoon();

    webTermLandWarm();
    run->instructions = webTermLandText();
    // Both reads go to the page at once and it runs them in turn: the first pieces are asked
    // while it reads the rest.
    QCoro::Task<std::optional<QVariant>> first = runInPage(_s._c, collectScript(run->id, true, kFirstRead));
    // This read depends on the first, which leaves its place in the page under the same run id;
    // without it the script returns an empty list. A task starts running when it is made, so both
    // scripts are sent before the first co_await.
    QCoro::Task<std::optional<QVariant>> rest = runInPage(_s._c, collectScript(run->id, false, 0));
    const std::optional<QStringList> texts = pageTexts(co_await first);
    if (!self || run->id != _s.runCounter) co_return;
    // Only a missing or unreadable answer is an error. A page without text gives an empty list,
    // goes through the steps below and ends quietly with nothing applied.
    if (!texts) {
        _s.translating = false;
        _s.translated = false;
        _rebuild();
        _failed(browserText(QStringLiteral("글을 읽지 못했습니다"), QStringLiteral("the page gave no text")));
        emit translationEnded();
        co_return;
    }
    _addTexts(*run, *texts);
    // The gap counts from the start too: a page whose answers all come within it draws once.
    run->lastWrite.start();

    std::vector<QCoro::Task<>> workers;
    // Each worker starts at once and runs to its first wait, so the nodes of the first read have
    // to be in the run by now.
    for (int i = 0; i < kParallel; ++i) workers.push_back(_translateWorker(run));
    const std::optional<QStringList> restTexts = pageTexts(co_await rest);
    if (self && run->id == _s.runCounter) {
        if (restTexts) _addTexts(*run, *restTexts);
        else if (!run->error) run->error = browserText(QStringLiteral("글을 읽지 못했습니다"), QStringLiteral("the page gave no text"));
        // A run already drawn with the first part's count shows the whole one within the gap.
        _rebuildSoon();
    }
    // Also after a stop: workers out of pieces wait for this.
    run->restRead = true;
    // The flag is set before the signal: a waiting worker wakes and reads it, and a busy one finds
    // it when it next runs out of nodes.
    emit run->wake.restRead();
    for (QCoro::Task<>& worker : workers) co_await worker;
    // Also set before its signal, because the writer that wakes looks at the flag again before it
    // decides to wait further.
    run->workersDone = true;
    emit run->wake.allIn();
    // A writer may start while an earlier one is awaited: each is awaited in its turn.
    for (size_t i = 0; i < run->writers.size(); ++i) co_await run->writers[i];
    // Each finished writer's frame holds the run: letting them go lets the run go.
    run->writers.clear();
    // A run whose last worker stopped as the screen is being closed shows nothing more.
    if (!self || _gone || run->id != _s.runCounter) co_return;
    _s.translating = false;
    // A run that failed halfway keeps what it wrote: with answers in the page the button offers
    // the original, and the failure is reported as well.
    if (_s.piecesApplied == 0) _s.translated = false;
    _rebuild();
    if (run->error) _failed(*run->error);
    emit translationEnded();
}

// Cuts the texts of one read and adds them to the run. textsRead grows by every text, used or not,
// so the second read's indices go on where the first stopped: after 16 texts the next one has
// index 16, as in the page's list. Once the limit has been met, nothing more is added.
void InAppBrowserScreen::_addTexts(Run& run, const QStringList& texts) {
    if (!run.capped)
        run.capped = !addWebTextPieces(run.nodes, run.pieceCount, texts, run.textsRead, kMaxPiece, maxPieces());
    run.textsRead += int(texts.size());
    _s.piecesTotal = run.pieceCount;
}

// Takes one node after another until none is left, the run is stopped or an error is set. The
// workers share the run's next index; between the test and the step forward there is no wait, so
// no two of them take the same node.
QCoro::Task<> InAppBrowserScreen::_translateWorker(std::shared_ptr<Run> run) {
    QPointer<InAppBrowserScreen> self(this);
    while (self && run->id == _s.runCounter && !run->error) {
        if (run->next >= run->nodes.size()) {
            if (run->restRead) break;
            SignalWait more;
            more.endOn(&run->wake, &RunWake::restRead);
            more.endWhenGone(this);
            (void)co_await more;
            // Back to the loop's test after the wait: the screen may be gone, the run stopped, or
            // new nodes added.
            continue;
        }
        // A copy, since _addTexts may append to the list while this worker waits for an answer.
        const WebTextNode node = run->nodes[run->next++];
        QStringList answers;
        // The pieces of one node are asked in turn, which keeps the answers in order for the join
        // below; the requests that run side by side belong to different nodes.
        for (const QString& piece : node.pieces) {
            auto* reply = new PieceReply(this);
            QPointer<PieceReply> replyGuard(reply);
            // The time limit holds for each piece and starts afresh with the next, so a long node
            // may take several times as long.
            SignalWait wait{std::chrono::milliseconds(aiLimitOverride().value_or(kAiLimitMs))};
            wait.endOn(reply, &PieceReply::done);
            // The wait is tied to the reply before the question goes out, so that an answer that
            // comes at once still ends it.
            QCoro::Task<> ask = askForPiece(replyGuard, piece, run->language, run->instructions);
            const SignalWait::End end = co_await wait;
            // The destructor deletes the replies while the screen still exists, so a null reply
            // alone also means that this worker has to stop.
            if (!self || !replyGuard) co_return;
            const QString text = reply->text;
            const QString error = reply->error;
            reply->deleteLater();
            if (run->id != _s.runCounter) co_return;
            // Counted before the outcome is known: a piece that failed or came too late is done as
            // well.
            ++_s.piecesDone;
            _rebuildSoon();
            if (end == SignalWait::End::timeout) {
                // The first error is kept. The other workers notice it when they come back for
                // another node and finish the one they hold, so their answers may still reach the
                // page.
                if (!run->error)
                    run->error = browserText(QStringLiteral("AI 응답이 너무 늦습니다"), QStringLiteral("the AI answer came too late"));
                co_return;
            }
            if (!error.isEmpty()) {
                if (!run->error) run->error = error;
                co_return;
            }
            answers << text;
        }
        const QString joined = answers.join(QLatin1Char(' ')).trimmed();
        if (joined.isEmpty()) continue; // an empty answer leaves the original text
        // The white space cut off before goes back around the answer, so words in neighbouring
        // nodes do not run together. The pieces "Hallo" and "Welt" with a lead of one space become
        // " Hallo Welt".
        run->unwritten.append({node.index, node.lead + joined + node.trail});
        // At most one such writer runs at a time. It sets writing before its first wait, so the
        // next worker to get here sees it and only leaves its answer in the list; if that was the
        // last one, the signal ends the writer's gap early.
        if (!run->writing) run->writers.push_back(_writeAnswers(run));
        else if (run->restRead && _s.piecesDone >= _s.piecesTotal) emit run->wake.allIn();
    }
}

// Writes the collected answers into the page in batches until the list is empty. Answers that
// arrive while a script runs or the gap is waited out gather in the run's list and go with a later
// batch.
QCoro::Task<> InAppBrowserScreen::_writeAnswers(std::shared_ptr<Run> run) {
    QPointer<InAppBrowserScreen> self(this);
    run->writing = true;
    while (self && run->id == _s.runCounter && !run->unwritten.isEmpty()) {
        // Each write makes the page draw a frame, and on a software renderer a frame holds this
        // thread for tens of milliseconds: the answers go in a few times a second, together.
        // The last answers go in at once, also when they come while the gap is waited out.
        const bool allIn = run->workersDone || (run->restRead && _s.piecesDone >= _s.piecesTotal);
        if (!allIn && run->lastWrite.isValid() && run->lastWrite.elapsed() < writeGapMs()) {
            // Only the rest of the gap is waited for: with a gap of 300 ms and the last write 120
            // ms ago, that is 180 ms.
            SignalWait gap{std::chrono::milliseconds(writeGapMs() - run->lastWrite.elapsed())};
            gap.endOn(&run->wake, &RunWake::allIn);
            gap.endWhenGone(this);
            (void)co_await gap;
            if (!self) co_return;
            if (run->id != _s.runCounter) break;
        }
        run->lastWrite.start();
        // Taken after the gap, so the batch includes what came during it. The exchange leaves an
        // empty list for the answers that arrive while the script runs.
        const QList<std::pair<int, QString>> writes = std::exchange(run->unwritten, {});
        const std::optional<QVariant> written = co_await runInPage(_s._c, setTextsScript(run->id, writes));
        if (!self) co_return;
        if (run->id != _s.runCounter) break;
        // The script counts nodes and not pieces, and answers 0 when the page holds another run's
        // list. piecesApplied therefore tells how many nodes were changed and is mainly tested
        // against 0.
        if (written && written->toInt() > 0) {
            _s.piecesApplied += written->toInt();
            _rebuildSoon();
        }
    }
    // There is no wait between the loop's last look at the list and this line, so an answer cannot
    // slip in unseen: a worker that comes later finds writing false and starts a new writer.
    run->writing = false;
}

// Writes what a stopped run still held. It gets the answers as an argument because the run's own
// list has been emptied, and it does not wait for the gap, so its script reaches the page before
// those of a later run.
QCoro::Task<> InAppBrowserScreen::_writeLastAnswers(std::shared_ptr<Run> run, QList<std::pair<int, QString>> writes) {
    QPointer<InAppBrowserScreen> self(this);
    const std::optional<QVariant> written = co_await runInPage(_s._c, setTextsScript(run->id, writes));
    // Counted only while no other run has begun; the page refuses them once one has.
    if (!self || _s.translating || _s.runCounter != run->id + 1 || !written || written->toInt() <= 0) co_return;
    _s.piecesApplied += written->toInt();
    _s.translated = true;
    _rebuild();
}

void InAppBrowserScreen::_failed(const QString& error) {
    debugLog("WEB", QStringLiteral("translation failed: %1").arg(error));
    // The log line is written in any case; the message appears only if the guard lets it through.
    if (!StillShownGuard(this)) return;
    TimedSnackBar::showIn(this, browserText(QStringLiteral("이 쪽의 글을 읽지 못했습니다"), QStringLiteral("Could not read this page")) +
                                    QStringLiteral(": ") + error);
}

// Without force the script leaves a page alone that is at most 4 pixels wider than the view: at a
// width of 1000, a page of 1004 is left and one of 1005 is fitted. With force it skips that test,
// for a page that measures well but still reads badly.
QString InAppBrowserScreen::fitScript(bool force) {
    return QString::fromLatin1(kFitScript).replace(QLatin1String("FORCE"), force ? QStringLiteral("1") : QStringLiteral("0"));
}

void InAppBrowserScreen::_runFit(bool force) {
    if (!_s._c) return;
    QPointer<InAppBrowserScreen> self(this);
    _s._c->runJavaScript(fitScript(force), [self](const QVariant& answer) {
        if (!self) return;
        const QString word = answer.toString();
        // "fixed" means that the page has just been fitted, "fit" that this document already was.
        // "ok", for a page narrow enough, leaves the flag as it is, and so does a missing word
        // from a script that failed.
        if (word == QLatin1String("fixed") || word == QLatin1String("fit")) {
            self->_s.fitted = true;
            self->_rebuild();
        }
        emit self->fitAnswered(word);
    });
}

void InAppBrowserScreen::_fitNow() {
    // Cleared before the script runs, so that the pages loaded from now on are fitted by
    // themselves again.
    _s.originalChosen = false;
    _rebuild();
    _runFit(true);
}

void InAppBrowserScreen::_fitOriginal() {
    // Set before the reload, or the end of that load would fit the page again. The reload is what
    // undoes the fit: the script changed the document and kept nothing to go back to.
    _s.originalChosen = true;
    _s.readerMode = false;
    _rebuild();
    if (_s._c) _s._c->reload();
}

// The reader script removes the page's own content, so the way back is a reload, whose loadStarted
// also clears the remaining state. On the way in the button changes at once, before the page has
// been rebuilt.
void InAppBrowserScreen::_toggleReader() {
    _s.readerMode = !_s.readerMode;
    _rebuild();
    if (!_s._c) return;
    if (!_s.readerMode) {
        _s._c->reload();
        return;
    }
    _s._c->runJavaScript(QString::fromLatin1(kReaderScript), [](const QVariant&) {});
}

void InAppBrowserScreen::_runMore(const QString& key) {
    if (key == QLatin1String("reload")) {
        if (_s._c) _s._c->reload();
    } else if (key == QLatin1String("fit")) {
        _fitNow();
    } else if (key == QLatin1String("orig")) {
        _fitOriginal();
    } else if (key == QLatin1String("out")) {
        // The address the page has reached goes out, not the one the screen was opened with, and
        // only http and https are handed to the desktop; for the rest the scheme is logged.
        const QUrl url(_s.currentAddress);
        if (isWebAddress(url)) QDesktopServices::openUrl(url);
        else debugLog("WEB", QStringLiteral("outside browser refused: scheme=%1").arg(url.scheme()));
    }
}

void InAppBrowserScreen::_close() {
    // The navigator decides whether the page may go. Outside a navigator nothing happens.
    if (DeskNavigator* nav = DeskNavigator::of(this)) (void)nav->maybePop();
}

void InAppBrowserScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        _close();
        // Accepted, so that the same Esc does not travel on to a parent widget and close something
        // there too.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zelvora

#include "inapp_browser_screen.moc"
