// particle-host [MODULE]: loads the plug-in, prints its interface version
// and the emitter and particle types it registers, and which of them the
// module can already make for a host.
#include <cstdio>

#include "ModuleLoader.h"
#include "ReferenceHost.h"

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : DefaultModulePath();
    ModuleLoader module;
    if (!module.Load(path)) {
        std::fprintf(stderr, "particle-host: %s\n", module.Error().c_str());
        return 1;
    }
    std::printf("module: %s\ninterface version: %d\n", path, module.getVersion());
    if (!module.Register()) {
        std::fprintf(stderr, "particle-host: registration failed\n");
        return 1;
    }
    std::printf("emitter types:");
    for (const auto& t : module.emitterTypes) std::printf(" %s", t.first.c_str());
    std::printf("\nparticle types:");
    for (const auto& t : module.particleTypes) std::printf(" %s", t.first.c_str());
    std::printf("\n");

    // The host's objects are released before the module is unloaded.
    {
        ReferenceHost host;
        host.UseModule(module);
        std::printf("emitters built:");
        for (const auto& t : module.emitterTypes)
            if (host.CreateEmitter(u"Emitter", t.first.c_str())) std::printf(" %s", t.first.c_str());
        std::printf("\nparticle factories built:");
        for (const auto& t : module.particleTypes) {
            IParticleFactory2* factory = nullptr;
            host.CreateParticleFactory("Factory", t.first.c_str(), &factory);
            if (factory) std::printf(" %s", t.first.c_str());
        }
        std::printf("\n");
    }
    return 0;
}
