#pragma once
// BasicConfigStore: the configuration files of the console straight on the
// configuration store's reader and writer, without the loader's recovery
// questions (a file that does not load gives the empty text). "godlock" is the
// process-wide named semaphore of that name. Stands in for ConfigSet until the
// console is wired to it.

#include "common/platform/NamedSync.h"
#include "console/frame/ConfigStore.h"

#include <memory>
#include <string>

class BasicConfigStore : public ConfigStore {
public:
    explicit BasicConfigStore(std::string configFolder);

    std::string MainFilePath() const override;
    std::string FieldsFilePath() const override;
    std::string LoadConfigFile(const std::string& path, GodNode& tree) override;
    void SaveAllConfigTrees(bool held) override;
    void LockGod() override;
    void UnlockGod() override;

private:
    std::string m_folder;
    std::shared_ptr<NamedSemaphore> m_godlock;
};
