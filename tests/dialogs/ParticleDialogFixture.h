// What the particle dialog tests share: the host window that counts its
// repaints, factories built in this process that record every SetValue and
// SetData they receive, a file chooser the test answers, and the message box
// captured.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "ParticleDialog.h"
#include "dialogs/DialogFixture.h"
#include "Sinks.h"
#include "particles/SpriteFixture.h"

using CountingWnd = CountingHostWindow;

struct RecordedCall {
    std::string name;
    float f;
    i32 i;
};

// A kind's factory that records what reaches it before doing as it would.
template <class Factory>
class Recording : public Factory {
public:
    using Factory::Factory;
    std::vector<RecordedCall> values;
    std::vector<std::string> commands;
    std::vector<i32> commandInts;
    std::vector<std::string> commandTexts;
    std::vector<i32> commandModes;  // ColorImageMode of the "WExt" records
    BOOL SetValue(const char* name, const void* value) override {
        RecordedCall call{name, 0, 0};
        std::memcpy(&call.f, value, 4);
        std::memcpy(&call.i, value, 4);
        values.push_back(call);
        return Factory::SetValue(name, value);
    }
    BOOL SetData(const char* name, void* data) override {
        commands.push_back(name);
        if (std::strcmp(name, "EnableKeyframe") == 0) {
            // A keyframe editor's Add: a byte, no text.
        } else if (std::strncmp(name, "Remove", 6) == 0) commandInts.push_back(*static_cast<i32*>(data));
        else if (std::strstr(name, "WExt")) {
            commandTexts.push_back(WideToUtf8String(static_cast<WCHAR*>(data)));
            i32 mode = 0;
            std::memcpy(&mode, static_cast<char*>(data) + ZOR_MAX_PATH * sizeof(WCHAR), 4);
            commandModes.push_back(mode);
        }
        else commandTexts.push_back(static_cast<const char*>(data));
        return Factory::SetData(name, data);
    }
    const RecordedCall* Last(const char* name) const {
        for (size_t k = values.size(); k-- > 0;)
            if (values[k].name == name) return &values[k];
        return nullptr;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const RecordedCall& c : values) out.push_back(c.name);
        return out;
    }
};

inline std::vector<std::string>& CapturedMessages() {
    static std::vector<std::string> messages;
    return messages;
}

class ParticleDialogFixture : public SpriteFixture {
protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        CapturedMessages().clear();
        SetMessageBoxSink([](const char* text) { CapturedMessages().push_back(text ? text : ""); });
        chosen.clear();
        SetFileDialogResponder(&Answer, this);
    }
    void TearDown() override {
        SetFileDialogResponder(nullptr, nullptr);
        SetMessageBoxSink(nullptr);
        SpriteFixture::TearDown();
    }
    // A recording factory of the kind, owned by the host.
    template <class Factory>
    Recording<Factory>* Local(const char* id = "Local") {
        auto* f = new Recording<Factory>(id, &host);
        host.OwnFactory(f);
        host.AttachParticleFactory(emitter, f);
        return f;
    }

    static int Answer(const FileDialogRequest&, std::string* path, void* context) {
        auto* self = static_cast<ParticleDialogFixture*>(context);
        if (self->chosen.empty()) return IDCANCEL;
        *path = self->chosen;
        return IDOK;
    }

    CountingWnd hostWindow;
    std::string chosen;  // the chooser's answer; empty: Cancel
};
