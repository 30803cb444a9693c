// An effect document loaded into a live host for editing (particle-edit):
// the module's emitters and factories made from the document and kept, the
// frame at any time of the effect, and the document written back with the
// settings the objects hold now.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "EffectDocument.h"
#include "EffectImages.h"
#include "ModuleLoader.h"
#include "ReferenceHost.h"
#include "XmlDom.h"

class EffectSession {
public:
    EffectSession();
    ~EffectSession();
    EffectSession(const EffectSession&) = delete;
    EffectSession& operator=(const EffectSession&) = delete;

    // Answers false with Error() set for a bad document, a missing image or
    // a module that cannot be loaded (empty modulePath: this build's).
    bool Open(const std::string& path, const std::string& modulePath = std::string());
    const std::string& Error() const { return error_; }
    const std::string& Path() const { return path_; }
    const EffectDocument& Document() const { return doc_; }
    ReferenceHost& Host();

    // The emitters in document order; each one's factories through the host.
    const std::vector<IEmitter2*>& Emitters() const { return emitters_; }
    // Called whenever an object tells the host that it changed.
    void OnChanged(std::function<void()> callback);

    // The frame at time ms (run from 0 with the document's seed, one frame
    // length at a time) as B,G,R,A rows of width x 4 bytes.
    std::vector<u8> RenderAt(int timeMs);
    // The latest frame time at or before timeMs.
    int FrameTime(int timeMs) const;

    // Writes the document to path (default: where it came from) through a
    // temporary file renamed over it; false with *error set leaves the old
    // file whole. write replaces write(2) (tests).
    bool Save(std::string* error, const std::string& path = std::string(), FileWriteFn write = nullptr);
    // The document as Save would write it.
    bool SaveText(std::string* text);

private:
    class SessionHost;

    bool Fail(const std::string& message);

    std::string path_;
    std::string error_;
    EffectDocument doc_;
    XmlDomDocument source_;  // the file as read: the root's attributes are written back
    ModuleLoader module_;    // before everything the module made
    std::unique_ptr<EffectImages> images_;  // after the module, before the host
    std::unique_ptr<SessionHost> host_;
    std::vector<IEmitter2*> emitters_;
};
