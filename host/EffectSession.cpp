/*
 * Keeps one effect document live in a host, draws it at a requested time and writes it back as
 * XML. Opening reads the file twice, once as a parsed effect and once as a plain tree whose root
 * attributes are copied on saving, then builds the emitters in the host. Drawing replays the
 * effect from time 0, while saving asks the same live emitters for their current settings. Open
 * must have succeeded before either is used.
 */
#include "EffectSession.h"

#include "EffectHostSetup.h"
#include "EffectImages.h"
#include "FrameLoop.h"
#include "FramePixels.h"
#include "IEmitter.h"
#include "ImageFiles.h"
#include "ImageHolder.h"
#include "WideString.h"

// Passes change notices on to the session's callback, after the base host has handled them.
class EffectSession::SessionHost : public ReferenceHost {
public:
    void NotifyChanged(int flag) override {
        ReferenceHost::NotifyChanged(flag);
        if (changed) changed();
    }
    std::function<void()> changed;
};

// Images and host exist from the start, so a callback can be set before Open.
EffectSession::EffectSession() : images_(new EffectImages), host_(new SessionHost) {}

// The host goes before the images it was served. module_ is declared ahead of both, so it is
// destroyed after this body has run.
EffectSession::~EffectSession() {
    // The module's objects go while its code is loaded.
    if (host_) host_->ReleaseAll();
    host_.reset();
    images_.reset();
}

ReferenceHost& EffectSession::Host() { return *host_; }

void EffectSession::OnChanged(std::function<void()> callback) { host_->changed = std::move(callback); }

// Returns false so that a caller can store the message and leave in one statement.
bool EffectSession::Fail(const std::string& message) {
    error_ = message;
    return false;
}

bool EffectSession::Open(const std::string& path, const std::string& modulePath) {
    path_ = path;
    if (!doc_.Load(path)) return Fail(doc_.Error());
    if (source_.LoadFile(path.c_str()) != S_OK) return Fail(path + " cannot be read again");
    images_.reset(new EffectImages);
    std::string error;
    if (!images_->Load(doc_, path, &error)) return Fail(error);
    std::string module = modulePath.empty() ? DefaultModulePath() : modulePath;
    if (!module_.Load(module) || !module_.Register())
        return Fail("cannot load the module " + module + ": " + module_.Error());

    ReferenceHost& host = *host_;
    host.UseModule(module_);
    if (!host.AllocateFrame(doc_.width, doc_.height, 0, doc_.pixelFormat)) return Fail("cannot make a frame of that size");
    ApplyEffectSettings(host, doc_);
    images_->Serve(host, doc_);
    if (!CreateEffectEmitters(host, module_, doc_, path, &emitters_, &error)) return Fail(error);
    return true;
}

// Rounds down to a frame and stops at the last one. With 10 frames of 33 ms, 100 gives frame 3,
// time 99, and 1000 gives frame 30, cut to 9, time 297. Negative times give 0.
int EffectSession::FrameTime(int timeMs) const {
    int last = doc_.FrameCount() - 1;
    int frame = timeMs <= 0 ? 0 : timeMs / doc_.frameLengthMs;
    return (frame > last ? last : frame) * doc_.frameLengthMs;
}

// A frame depends on the particles left by earlier ones, so old particles are dropped, the random
// sequence is started over and the frames up to the requested one are run. The cost therefore
// grows with timeMs.
std::vector<u8> EffectSession::RenderAt(int timeMs) {
    ReferenceHost& host = *host_;
    bool ayuv = doc_.pixelFormat >= 2;
    host.ReleaseAllParticles();
    host.Random().Seed(doc_.seed);
    FrameLoop loop(host);
    loop.SetRenderMode(doc_.renderMode);
    int until = FrameTime(timeMs);
    // until is a multiple of the frame length, so the last pass lands exactly on it.
    for (int t = 0; t <= until; t += doc_.frameLengthMs) {
        FramePixels::FillBackground(host.Frame(), images_->Background(), FramePixels::FromArgb(doc_.background, ayuv));
        loop.RunFrame(t);
    }
    return FramePixels::AsBGRA(host.Frame(), ayuv);
}

// Builds a new tree instead of editing source_. After sourceRoot is obtained, failures are
// recorded in ok rather than returned at once, so that the releases further down still run.
bool EffectSession::SaveText(std::string* text) {
    IXMLDOMElement* sourceRoot = nullptr;
    if (source_.GetDocumentElement(&sourceRoot) != S_OK || !sourceRoot) return false;
    XmlDomDocument out;
    IXMLDOMElement* root = nullptr;
    bool ok = out.CreateElement(u"Effect", &root) == S_OK && root && out.AppendChild(root, nullptr) == S_OK;
    // The effect's own attributes as the file had them.
    IXMLDOMNamedNodeMap* attributes = nullptr;
    u32 count = 0;
    if (ok && sourceRoot->GetAttributes(&attributes) == S_OK && attributes) attributes->GetLength(&count);
    for (u32 k = 0; ok && k < count; ++k) {
        IXMLDOMNode* a = nullptr;
        // An attribute that cannot be fetched is skipped and does not fail the save.
        if (attributes->GetItem(k, &a) != S_OK || !a) continue;
        WString name, value;
        a->GetNodeName(&name);
        a->GetNodeValue(&value);
        root->SetAttribute(name.c_str(), value.c_str());
        a->Release();
    }
    if (attributes) attributes->Release();
    sourceRoot->Release();
    for (size_t k = 0; ok && k < emitters_.size(); ++k) {
        IXMLDOMElement* element = nullptr;
        ok = out.CreateElement(u"Emitter", &element) == S_OK && element;
        if (!ok) break;
        // Type and name come from the document as read, the remaining settings from the live
        // object. Both are looked up by k, so emitters_ must keep the order of doc_.emitters.
        element->SetAttribute(u"Type", Utf8ToWideString(doc_.emitters[k].type.c_str()).c_str());
        element->SetAttribute(u"Name", doc_.emitters[k].name.c_str());
        ok = root->AppendChild(element, nullptr) == S_OK;
        if (ok) emitters_[k]->SaveSettings(element);
        element->Release();
    }
    if (root) root->Release();
    return ok && out.SaveXmlUtf8(text) == S_OK;
}

// The text is complete before the target is touched. Saving to another path leaves path_ as it
// was.
bool EffectSession::Save(std::string* error, const std::string& path, FileWriteFn write) {
    const std::string& target = path.empty() ? path_ : path;
    std::string text;
    if (!SaveText(&text)) {
        if (error) *error = "cannot save " + target + ": the settings could not be written out; the file on disk is unchanged";
        return false;
    }
    return ReplaceFileContents(target, text, error, write);
}
