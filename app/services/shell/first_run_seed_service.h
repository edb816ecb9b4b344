#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <functional>

namespace zelvora {

// What a first start brings in, in its fixed order: the seed workspace (from
// "assets/seed/mobile_seed.sqlite"; at later starts it is made active again and its paragraph
// times repaired), the settings seed with the glossary fixes, a wait for an active workspace,
// the English writings package, two folder-title repairs and, on a first start only, the sample
// research databases copied into the research folder and attached. Each seed is remembered by a
// preference flag and runs again at the next start until it succeeded; each step catches and
// logs its own failure, so the steps after it still run.
class FirstRunSeedService {
  public:
    enum class Step { seedWorkspace, settings, englishWritings, titleRepairs, researchSample };

    struct Hooks {
        // Asked before every step after the first; false ends the run there. Empty: go on.
        std::function<bool(Step next)> goOn;
        // The English writings came in; whatever shows the library builds it again.
        std::function<void()> booksAdded;
        // Whoever started the run. Once it is destroyed the run ends, unfinished, at once when it
        // is pausing and else after the step under way, without asking the hooks again.
        const QObject* owner = nullptr;
    };

    struct Report {
        bool finished = false; // every step ran: the files shared in meanwhile can be taken
        QList<Step> failed;    // in the order they ran
    };

    static FirstRunSeedService& instance();

    QCoro::Task<Report> run(Hooks hooks);

    // The steps on their own; each answers false when it failed.
    QCoro::Task<bool> ensureSeedWorkspace();
    bool ensureSettingsSeed();
    QCoro::Task<bool> ensureEnglishWritings(std::function<void()> booksAdded = {});
    // Folder titles that older seed data spelled differently; the first failure ends the repairs.
    void repairSeedFolderTitles();
    // Attaches the sample research databases once, when the first start asked for them; the user
    // may detach or remove them like any other, and no later start brings them back.
    QCoro::Task<bool> ensureResearchSample();

    static inline const char* seedInstalledKey = "wqm_seed_installed_v3";
    static inline const char* settingsSeededKey = "wqm_settings_seed_v3";
    static inline const char* englishWritingsKey = "pubseed_en_v1";
    // false from the first start until the samples are attached, then true; absent on a home that
    // was already set up before the samples shipped.
    static inline const char* researchSampleKey = "research_sample_v1";

  private:
    FirstRunSeedService() = default;
};

} // namespace zelvora
