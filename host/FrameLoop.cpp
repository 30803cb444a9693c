#include "FrameLoop.h"

#include <cstring>

namespace {

// A sprite as GetSpriteInfo answers it: a 32-bit tag, then the record.
struct SpriteInfo {
    u32 tag;
    DrawRecord record;
};

}  // namespace

void FrameLoop::RunFrame(int time) {
    host_.SetCurrentTime(time);
    records_.clear();
    u32 width = 0, height = 0;
    host_.GetFrameSize(&width, &height);

    // Emitters added while the frame runs wait for the next frame.
    const std::vector<IEmitter2*> emitters = host_.Emitters();
    for (IEmitter2* emitter : emitters) {
        emitter->SetOutputSize(time, width, height);
        emitter->StartFramePreload(time);
        // Sequences of zip archives load their frames on the host's thread.
        const int n = emitter->GetParticleFactoryCount();
        for (int k = 0; k < n; ++k) {
            IParticleFactory2* factory = nullptr;
            emitter->GetParticleFactory(k, &factory);
            if (factory) factory->LoadSequenceFrames();
        }
    }
    for (IEmitter2* emitter : emitters) emitter->Update(time);

    // Children spawned during the frame start living in the next one.
    const std::vector<IParticle*> particles = host_.Particles();
    for (IParticle* p : particles) {
        p->Update();
        p->ApplyLifeTracks();
        IParticleFactory2* factory = nullptr;
        p->GetFactory(&factory);
        if (factory && factory->HasChildParticles()) p->SpawnChildParticles();
        if (moveStep_ != 0) p->Move(moveStep_);
        if (p->IsDead()) continue;
        if (route_ == Route::Module) {
            p->Render(renderMode_);
            continue;
        }
        const int sprites = p->GetSpriteCount();
        for (int i = 0; i < sprites; ++i) {
            SpriteInfo info;
            std::memset(&info, 0, sizeof info);
            info.record.imageHandle = -1;
            p->GetSpriteInfo(i, &info);
            records_.push_back(info.record);
        }
    }

    host_.RemoveDeadParticles();
    for (IEmitter2* emitter : emitters) {
        const int n = emitter->GetParticleFactoryCount();
        for (int k = 0; k < n; ++k) {
            IParticleFactory2* factory = nullptr;
            emitter->GetParticleFactory(k, &factory);
            if (factory) factory->SetParticleCount(host_.LiveCount(factory));
        }
    }
    ++frames_;
}

void FrameLoop::Run(int from, int to) {
    const int step = host_.GetFrameDurationMs();
    if (step <= 0) return;
    for (long long t = from; t <= to; t += step) RunFrame(static_cast<int>(t));
}
