/*
 * Queues a one-time fill of Korean correction dictionaries on the application's event loop. The
 * built-in texts are parsed into entries, matched by name against the dictionaries already
 * present, and saved only where a dictionary is absent or has no entries, so a list that already
 * holds words stays as it is. A marker in the preferences is written after the last dictionary,
 * which makes later runs end early and lets a run that threw halfway be repeated.
 */
#include "services/glossary/kr_user_dict_seed.h"

#include "platform/preferences.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/glossary/user_term_dict.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <algorithm>
#include <QCoreApplication>
#include <QHash>
#include <QThread>

namespace zelvora {

namespace {
struct SeedDict {
    const char* name;
    const char* lines;
};

// Each text is read with parseTermBulk: one "wrong>right" pair per line.
const SeedDict kSeeds[] = {
    {"바른말_겹말군더더기",
     "매일마다>날마다\n매주마다>매주\n매달마다>매달\n매년마다>해마다\n해변가>바닷가\n그날 이후부터>그날부터\n"
     "문틈 사이로>문틈으로\n상황하에서>상황에서\n상태하에서>상태에서\n전제 하에서>전제에서\n"
     "전제하에서>전제에서\n욕조통>목욕통\n손뼘>뼘\n가끔씩>가끔\n기대감>기대\n낡은 기존문화>낡은 문화\n"
     "밤마다 거의 매일>거의 밤마다\n마리 수가>마리가\n책자>책\n"},
    {"바른말_일본식한자어",
     "수속>절차\n취입>녹음\n지분>몫\n할증료>웃돈\n차입금>꾼 돈\n민초>백성\n발발>일어남\n왕왕>가끔\n"
     "옥내>실내\n옥외>바깥\n일응>우선\n수순>차례\n해후>만남\n필히>반드시\n공히>모두\n기히>이미\n"
     "낭하>복도\n소제>청소\n흑판>칠판\n도비라>속표지\n차세대>다음 세대\n차기 대통령>다음 대통령\n"
     "신세대>새 세대\n신도시>새도시\n신천지>새천지\n타대학>다른 대학\n타지방>다른 지방\n예취기>풀깎기\n"
     "대두유>콩기름\n적두>팥\n전정>가지치기\n개소>곳\n"},
    {"바른말_쉬운우리말",
     "냉수>찬물\n계곡>골짜기\n미래>앞날\n추후>이다음\n이유>까닭\n장소>곳\n위치>자리\n주위>둘레\n"
     "시선>눈길\n미소>웃음\n음성>목소리\n회색>잿빛\n식탁>밥상\n간식>샛참\n횡단보도>건널목\n"
     "출입구>나들문\n투입구>넣는 곳\n상황>형편\n오자>틀린 글자\n하자>흠\n본질>본바탕\n괴뢰>꼭두각시\n"
     "백합>나리\n점토>찰흙\n면봉>솜방망이\n확대경>돋보기\n여운>울림\n항상>언제나\n특히>더구나\n"
     "과연>정말\n시급히>하루빨리\n무수히>수없이\n다양한>여러 가지\n적절한>알맞은\n유일한>단 하나인\n"
     "이외에도>말고도\n좌측>왼쪽\n우측>오른쪽\n종으로>세로로\n횡으로>가로로\n수영>헤엄\n휴식>쉼\n"
     "입 주변>입가\n다섯 시경>다섯 시쯤\n와해>무너짐\n붕괴>무너짐\n애로 사항>어려운 일\n"
     "회원님>회원 여러분\n"},
    {"바른말_외래어",
     "일러스트레이션>삽화\n레이아웃>편집 설계\n티슈>화장지\n텐트>천막\n하드보드지>판지\n캘린더>달력\n"
     "랭킹>순위\n캠퍼스>교정\n마이카 시대>자가용차 시대\n캠핑족>야영 마을\n올스톱>모두 멈춤\n"
     "아웃드라인>테두리선\n밴딩 작업>구부림 작업\n포플러>미루나무\n"},
    {"바른말_일본말낱말",
     "와리바시>나무젓가락\n사라>접시\n오봉>쟁반\n시보리>물수건\n야끼이모>군고구마\n우와기>윗옷\n"
     "아까징끼>빨간약\n쇼부 치다>결판내다\n쇼부>결판\n진검승부>정면 승부\n노가다>막일\n아시바>발판\n"
     "가꾸자이>각재\n가꾸목>각목\n도끼다시>갈고 닦기\n빠루>노루발못뽑이\n함마>큰 망치\n이빠이>가득\n"
     "시마이>끝내기\n시야기>마무리\n반생이>철사\n야리끼리>물량 떼기\n데메지>긁힌 자국\n혼스리>본인쇄\n"
     "구로마루>검은 동그라미\n"},
    {"어린이책_낱말",
     "유아>어린이\n아동>어린이\n영아반>아기반\n역할놀이>연극놀이\n대집단>큰 모둠\n소집단>작은 모둠\n"
     "집단 활동>모둠 활동\n신체>몸\n촉감>닿는 느낌\n소근육>작은 힘살\n등하원>오고 가기\n실외>바깥\n"
     "간식>샛참\n귀가>집에 가기\n세면>세수\n적목>쌓기 나무\n회전판>돌림판\n색지>색종이\n점토>찰흙\n"
     "면봉>솜방망이\n확대경>돋보기\n게임판>놀이판\n순서>차례\n항상>언제나\n이유>까닭\n위치>자리\n"
     "주위>둘레\n적절한>알맞은\n다양한>여러 가지\n"},
};

// A store that holds "1" under this key is not seeded again, so edits to kSeeds reach it only
// under a new key, and then only into absent or empty dictionaries.
const QString kMarker = QStringLiteral("kr_userdict_seed_v2");
const QString kLang = QStringLiteral("ko");

// Dictionary ids are creation milliseconds, so consecutive creations keep 3 ms apart.
void pauseAfterCreation(qint64 createdAtMs) {
    // With a creation time of 1000 the loop ends once the clock shows 1003.
    while (nowMs() < createdAtMs + 3)
        QThread::msleep(1);
}

void seedNow() {
    // Qt does not support exceptions leaving code that its event loop runs, so both handlers end
    // in a log line and the marker stays unset.
    try {
        auto& store = ListDbSyncService::instance();
        // Leaves without setting the marker, so a later call can still do the work.
        if (!store.isReady()) return;
        Preferences& prefs = Preferences::instance();
        if (_dictGet(prefs, kMarker) == QStringLiteral("1")) return;

        QHash<QString, QString> idByName;
        for (const UserTermDict& d : listUserTermDicts(kLang))
            idByName.insert(d.name, d.id);

        for (const SeedDict& seed : kSeeds) {
            const QString name = QString::fromUtf8(seed.name);
            const QList<RewriteEntry> entries = parseTermBulk(QString::fromUtf8(seed.lines));
            const auto found = idByName.constFind(name);
            if (found == idByName.constEnd()) {
                // The pause below drops the id's first character and reads the rest as
                // milliseconds: 1005 at clock time 1002 waits until 1008.
                const UserTermDict created = createUserTermDict(kLang, name);
                // The iterator `found` must not be used after this insert, which may rehash the
                // table.
                idByName.insert(name, created.id);
                // The id carries the creation time; a busy machine may have passed it already.
                pauseAfterCreation(std::max(created.id.mid(1).toLongLong(), nowMs()));
                saveUserTermEntries(entries, created.id, kLang);
            } else if (loadUserTermEntries(*found, kLang).isEmpty()) {
                saveUserTermEntries(entries, *found, kLang);
            }
        }
        _dictPut(prefs, kMarker, QStringLiteral("1"));
    } catch (const std::exception& e) {
        debugLog("KRSEED", QStringLiteral("seed failed: error=%1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        debugLog("KRSEED", QStringLiteral("seed failed"));
    }
}
} // namespace

// Does nothing without an application object. Otherwise seedNow runs in the thread that object
// lives in, whichever thread calls this.
void seedKrUserDictsOnce() {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app, [] { seedNow(); }, Qt::QueuedConnection);
}

} // namespace zelvora
