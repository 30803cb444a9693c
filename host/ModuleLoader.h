// Loads the plug-in with dlopen and resolves its three entry points.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ZorPlugin.h"

class ModuleLoader {
public:
    ModuleLoader() = default;
    ~ModuleLoader();
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    // Answers false with a message in Error() when the file cannot be loaded
    // or lacks an entry point.
    bool Load(const std::string& path);
    void Unload();
    const std::string& Error() const { return error_; }

    ZorGetMoxVersionFn getVersion = nullptr;
    ZorRegisterEmitterFn registerEmitter = nullptr;
    ZorRegisterParticleFn registerParticle = nullptr;

    // Registration results: type names with their creators, in the order the
    // module registered them.
    std::vector<std::pair<std::string, ZorEmitterCreator>> emitterTypes;
    std::vector<std::pair<std::string, ZorParticleCreator>> particleTypes;

    // Runs both registrations and fills the two lists.
    bool Register();

    ZorEmitterCreator EmitterCreator(const char* type) const;
    ZorParticleCreator ParticleCreator(const char* type) const;

private:
    void* handle_ = nullptr;
    std::string error_;
};

// The path of the module that this build made.
const char* DefaultModulePath();
