// The image files an effect document names, for a host that runs it: each
// file decoded once (by the file it is, whatever names it goes by) before
// anything is drawn, and served under every name the document gives it;
// bubble sequences checked frame by frame; the background image scaled to
// the frame. A missing or damaged file stops with a message naming it.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EffectDocument.h"
#include "ReferenceHost.h"

class EffectImages {
public:
    EffectImages();
    ~EffectImages();
    EffectImages(const EffectImages&) = delete;
    EffectImages& operator=(const EffectImages&) = delete;

    // Decodes and checks every file of doc (effectPath names it in messages).
    bool Load(const EffectDocument& doc, const std::string& effectPath, std::string* error);
    // Serves the images to the host, and has it read any other relative
    // path from the document's folder.
    void Serve(ReferenceHost& host, const EffectDocument& doc);
    int Decoded() const { return decodedCount_; }
    // The background image in the frame's format (empty: none).
    const std::vector<u32>& Background() const { return background_; }

private:
    struct Served;
    std::map<std::pair<dev_t, ino_t>, std::unique_ptr<Served>> decoded_;
    std::vector<std::pair<const EffectImageFile*, Served*>> served_;
    std::vector<u32> background_;
    int decodedCount_ = 0;
};
