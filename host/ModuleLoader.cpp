/*
 * Opens the plug-in, looks up its entry points by name and collects the creators it registers.
 * Load must succeed before Register can do anything. Register then passes two plain callbacks to
 * the module, which find their way back to the loader through a global pointer guarded by a mutex.
 * The lookups by type name read the lists filled that way, and Unload empties them along with the
 * function pointers.
 */
#include "ModuleLoader.h"

#include <dlfcn.h>

#include <cstring>
#include <exception>
#include <mutex>

namespace {

// The registration callbacks carry no context, so registration fills the
// lists of the loader that is registering; one registration runs at a time.
std::mutex gRegisterMutex;
// Null outside Register, so a callback that arrives at another time stores nothing and answers 0.
ModuleLoader* gRegistering = nullptr;
bool gRegisterFailed = false;  // a type that could not be kept: the registration fails

// Called by the module: no exception may go back through it.
template <typename Creator>
int Keep(std::vector<std::pair<std::string, Creator>>& list, const char* typeName, Creator creator) {
    try {
        if (typeName) list.emplace_back(typeName, creator);
    } catch (const std::exception&) {
        gRegisterFailed = true;
    }
    // A dropped entry answers 0 as well; the failure reaches the caller through gRegisterFailed,
    // which Register checks at the end.
    return 0;
}

int OnEmitter(const char* typeName, ZorEmitterCreator creator) {
    return gRegistering ? Keep(gRegistering->emitterTypes, typeName, creator) : 0;
}

int OnParticle(const char* typeName, ZorParticleCreator creator) {
    return gRegistering ? Keep(gRegistering->particleTypes, typeName, creator) : 0;
}

}  // namespace

ModuleLoader::~ModuleLoader() { Unload(); }

bool ModuleLoader::Load(const std::string& path) {
    Unload();
    // RTLD_NOW resolves the module's undefined functions here, so a missing one fails the load
    // instead of a later call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = dlerror();
        error_ = e ? e : "cannot load module";
        return false;
    }
    getVersion = reinterpret_cast<ZorGetMoxVersionFn>(dlsym(handle_, "GetMoxVersion"));
    registerEmitter = reinterpret_cast<ZorRegisterEmitterFn>(dlsym(handle_, "RegisterEmitter"));
    registerParticle = reinterpret_cast<ZorRegisterParticleFn>(dlsym(handle_, "RegisterParticle"));
    if (!getVersion || !registerEmitter || !registerParticle) {
        // Unload leaves error_ alone, so the message survives the clean-up.
        error_ = "module lacks an entry point: " + path;
        Unload();
        return false;
    }
    return true;
}

void ModuleLoader::Unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
    getVersion = nullptr;
    registerEmitter = nullptr;
    registerParticle = nullptr;
    // The creators point into the module's code, so they must not outlive the handle.
    emitterTypes.clear();
    particleTypes.clear();
}

bool ModuleLoader::Register() {
    if (!registerEmitter || !registerParticle) return false;
    std::lock_guard<std::mutex> g(gRegisterMutex);
    emitterTypes.clear();
    particleTypes.clear();
    gRegistering = this;
    gRegisterFailed = false;
    // Both registrations run even when the first one fails, and the lists then keep whatever was
    // added.
    HRESULT a = registerEmitter(&OnEmitter);
    HRESULT b = registerParticle(&OnParticle);
    gRegistering = nullptr;
    return a == S_OK && b == S_OK && !gRegisterFailed;
}

// Names match exactly. When a type was registered twice the first entry wins; a null or unknown
// type gives null.
ZorEmitterCreator ModuleLoader::EmitterCreator(const char* type) const {
    for (const auto& t : emitterTypes)
        if (type && t.first == type) return t.second;
    return nullptr;
}

ZorParticleCreator ModuleLoader::ParticleCreator(const char* type) const {
    for (const auto& t : particleTypes)
        if (type && t.first == type) return t.second;
    return nullptr;
}

const char* DefaultModulePath() {
#ifdef ZOR_MODULE_PATH
    return ZOR_MODULE_PATH;
#else
    return "./ZOR_ParticlePlugin.so";
#endif
}
