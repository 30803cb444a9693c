// Drives the module's kinds through the calls a host makes that a document
// does not reach: the input is a script of named values (set and read back),
// commands with data, string answers into caller buffers of exactly the size
// given, key operations, file lists, relinking, clones and frames, on one
// emitter kind and one factory kind chosen by the first two bytes. Every
// buffer is allocated at its exact size, so a write or read past it stops
// the run under AddressSanitizer.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Creators.h"
#include "DynamicImageData.h"
#include "FrameLoop.h"
#include "ReferenceHost.h"

namespace {

const char* const kEmitters[] = {"Point", "Line", "Rectangle", "Mask", "Circle", "Sphere", "Cylinder", "BackMask"};
const char* const kFactories[] = {"Bubble", "Star",   "Ball",   "Rectangle", "Spring",
                                  "Mask",   "Ripple", "Meteor", "Spiral",    "Lightning"};

// Names the kinds take: settings, commands and string answers.
const char* const kNames[] = {
    "PosX", "PosY", "PosZ", "EmitAngle", "EmitRange", "BeginTime", "Duration", "BeginProgress", "EndProgress",
    "FadeInEnd", "FadeOutStart", "Visible", "EnableDepth", "Speed", "Segment", "IsSequential", "Radius",
    "ParticlesPerFrame", "MaskLineSegments", "ParticleDisplayMode", "Life", "LifeVariation", "EmitInterval",
    "ParticleMaxCount", "Density", "DensityMode", "EmitIntervalVariation", "AdditiveAlpha", "Size",
    "SizeVariation", "Angle", "FadeTime", "FadeTimeVariation", "WavePeriod", "WavePeriodVariation",
    "TailSparksOffset", "GetImageFromEmitter", "UseNewFormula", "FullFrame", "EdgeType", "DetailLevels",
    "ShinningTimes", "RippleDensity", "AnimationLoop", "EnableKeyframe", "AddImage", "AddImageW",
    "AddImageWExt", "RemoveImage", "AddImageGlowWExt", "RemoveGlowImage", "AddMaskImagW", "RemoveMaskImage",
    "SetColorImage", "SetColorImageW", "SetColorImageWExt", "SetMaskImage", "SetMaskImageW", "AnimationImage",
    "SetAnimationImage", "SetAnimationImageW", "DynamicImage", "AddPoint", "ModifyPoint", "RemovePoint",
    "GetPoint", "LoadImage", "LoadImageW", "LoadBackImageW", "MaskFile", "MaskFileW", "BackMaskFile",
    "BackMaskFileW", "CurrentPosX", "CurrentPosY", "CurrentPosZ",
};
const char* const kTracks[] = {"LK-Position", "LK-PositionZ", "LK-SegmentScale", "LK-Color", "LK-SizeScale",
                               "LK-Angle", "LK-SpeedScale", "TK-EmitInterval", "TK-MaxCountScale", "TK-LifeScale"};

class Script {
public:
    Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t Word() {
        uint32_t w = 0;
        for (int k = 0; k < 4; ++k) w |= uint32_t(Byte()) << (8 * k);
        return w;
    }
    float Float() {
        uint32_t w = Word();
        float f;
        std::memcpy(&f, &w, sizeof f);
        return f;
    }
    template <size_t N>
    const char* Pick(const char* const (&list)[N]) {
        return list[Byte() % N];
    }
    // A command's data: bytes of the script, the text ones from a small
    // alphabet so that no path leaves the working folder, then zeros (both a
    // narrow and a wide terminator) up to the largest record a command reads.
    std::vector<uint8_t> Data() {
        std::vector<uint8_t> buffer(1100, 0);
        const size_t n = Byte() % 64;
        const bool text = Byte() & 1;
        for (size_t k = 0; k < n; ++k) {
            uint8_t b = Byte();
            buffer[k] = text ? static_cast<uint8_t>("abcxyz._-0123"[b % 13]) : b;
        }
        return buffer;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void FileLists(IEmitter2* emitter, IParticleFactory2* factory) {
    u32 count = 0;
    emitter->GetFileList(nullptr, &count);
    if (count < 64) {
        std::unique_ptr<FilePath260[]> paths(new FilePath260[count ? count : 1]);
        emitter->GetFileList(count ? paths.get() : nullptr, &count);
    }
    count = 0;
    emitter->GetFileListEx(nullptr, &count);
    if (count < 64) {
        std::unique_ptr<FileListEntryEx[]> entries(new FileListEntryEx[count ? count : 1]);
        emitter->GetFileListEx(count ? entries.get() : nullptr, &count);
    }
    count = 0;
    factory->GetPackFile(nullptr, &count);
    if (count < 64) {
        std::unique_ptr<FilePath260[]> paths(new FilePath260[count ? count : 1]);
        factory->GetPackFile(count ? paths.get() : nullptr, &count);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Script in(data, size);
    // The pixels of the host's dynamic images: "DynamicImage" hands a factory
    // a record that refers to them for the rest of the run.
    std::vector<u32> dynamicPixels(16 * 16, 0xFF336699u);
    ReferenceHost host;
    host.SetEmitterCreator(&CreateEmitter);
    host.SetParticleCreator(&CreateParticleFactory);
    host.AllocateFrame(48, 32);
    host.SetParticleLimit(32);
    IEmitter2* emitter = host.CreateEmitter(u"E", in.Pick(kEmitters));
    IParticleFactory2* factory = nullptr;
    host.CreateParticleFactory("F", in.Pick(kFactories), &factory);
    if (!emitter || !factory) return 0;
    host.AttachParticleFactory(emitter, factory);
    auto* emitterClient = static_cast<IEmitterClient*>(emitter->GetInterface("IEmitterClient"));
    auto* factoryClient = static_cast<IParticleFactoryClient*>(factory->GetInterface("IParticleFactoryClient"));
    FrameLoop loop(host);
    int time = 0;

    for (int step = 0; step < 64 && in.More(); ++step) {
        const uint8_t op = in.Byte();
        const bool onEmitter = op & 0x80;
        switch (op % 12) {
            case 0: {  // a named value, as a float or as an integer
                const char* name = in.Pick(kNames);
                uint32_t value = in.Word();
                if (std::strcmp(name, "DynamicImage") == 0) {
                    // Its value is the record, not 4 bytes.
                    DynamicImageData image;
                    image.slot = static_cast<i32>(value % 12);
                    image.padding = 0;
                    image.pixels = dynamicPixels.data();
                    image.width = static_cast<i32>(in.Byte() % 17);
                    image.height = static_cast<i32>(in.Byte() % 17);
                    image.pitch = 16 * 4;
                    factory->SetValue(name, &image);
                    break;
                }
                if (onEmitter)
                    emitter->SetValue(name, &value);
                else
                    factory->SetValue(name, &value);
                break;
            }
            case 1: {  // a named answer into a buffer of exactly the size given
                const char* name = in.Pick(kNames);
                const int bytes = in.Byte() % 40;
                std::unique_ptr<uint8_t[]> out(new uint8_t[bytes ? bytes : 1]);
                if (onEmitter) {
                    if (bytes >= 4 || std::strstr(name, "File")) emitter->GetValue(name, out.get(), bytes);
                } else if (bytes >= 4) {
                    factory->GetValue(name, out.get());
                }
                break;
            }
            case 2: {  // a command with data
                const char* name = in.Pick(kNames);
                std::vector<uint8_t> buffer = in.Data();
                if (onEmitter)
                    emitter->SetData(name, buffer.data());
                else
                    factory->SetData(name, buffer.data());
                break;
            }
            case 3: {  // keys
                const char* track = in.Pick(kTracks);
                float value[6];
                for (float& v : value) v = in.Float();
                const float t = in.Float();
                const int index = in.Byte() % 4;
                float at = 0, got[6];
                if (onEmitter) {
                    emitterClient->AddKey(track, t, value);
                    emitterClient->GetKeyAtTime(track, t, got);
                    emitterClient->GetKeyByIndex(track, index, &at, got);
                    if (in.Byte() & 1) emitterClient->RemoveKeyByIndex(track, index);
                    emitterClient->EvaluatePosition(t, &got[0], &got[1]);
                } else {
                    factoryClient->AddKey(track, t, value);
                    factoryClient->EvaluateTrack(track, t, got);
                    factoryClient->GetKeyByIndex(track, index, &at, got);
                    if (in.Byte() & 1) factoryClient->ClearKeys(track);
                }
                break;
            }
            case 4:
                FileLists(emitter, factory);
                break;
            case 5: {  // relinking: old and new paths from the script
                const u32 n = in.Byte() % 3 + 1;
                std::unique_ptr<FileReplaceEntry[]> list(new FileReplaceEntry[n]);
                std::memset(list.get(), 0, sizeof(FileReplaceEntry) * n);
                for (u32 k = 0; k < n; ++k) {
                    std::vector<uint8_t> a = in.Data(), b = in.Data();
                    for (int c = 0; c < 8; ++c) {
                        list[k].oldPath[c] = a[c];
                        list[k].newPath[c] = b[c];
                    }
                }
                if (onEmitter)
                    emitter->ReplaceFiles(list.get(), n);
                else
                    factory->ReplaceFiles(list.get(), n);
                break;
            }
            case 6: {  // clones, released at once
                if (IEmitter2* copy = emitter->Clone()) copy->Release();
                if (IParticleFactory2* copy = factory->Clone()) copy->Release();
                break;
            }
            case 7: {  // names and image answers of the client tables
                const int bytes = in.Byte() % 24;
                std::unique_ptr<WCHAR[]> out(new WCHAR[bytes ? bytes : 1]);
                factoryClient->GetImageEntryName(out.get(), bytes, in.Byte() % 4);
                factoryClient->GetImagePath(in.Byte() % 4);
                factoryClient->GetOptionValue(in.Byte() % 4);
                u32 info[5];
                factoryClient->GetStaticParticleInfo(info);
                emitterClient->SetNameW(u"renamed");
                emitter->SetName("E");
                break;
            }
            case 8:
                loop.SetRenderMode(in.Byte() % 4);
                loop.RunFrame(time);
                time += 40;
                break;
            case 9:
                loop.SetRoute(in.Byte() & 1 ? FrameLoop::Route::Host : FrameLoop::Route::Module);
                loop.RunFrame(time);
                time += 40;
                break;
            case 10: {
                u32 w = in.Byte() % 96, h = in.Byte() % 96;
                emitter->SetOutputSize(time, w, h);
                emitter->StartFramePreload(time);
                break;
            }
            default: {
                if (IParticle* p = factory->CreateParticle()) {
                    p->Init(time, in.Byte());
                    if (IParticle* copy = p->Clone()) copy->Release();
                    p->Release();
                }
                break;
            }
        }
    }
    host.ReleaseAll();
    return 0;
}
