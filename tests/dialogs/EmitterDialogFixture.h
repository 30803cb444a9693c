// The emitter-dialog tests: emitters of the test's own on a reference host
// (which owns and releases them), each dialog made through the emitter's
// CreatePropertyDialog with a host window that counts repaints.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DialogFixture.h"
#include "Emitter.h"
#include "ReferenceHost.h"

class EmitterDialogTest : public ::testing::Test {
protected:
    template <class Emitter>
    Emitter* NewEmitter() {
        auto* e = new Emitter(u"E", &host);
        host.OwnEmitter(e);
        return e;
    }
    // The emitter's dialog as its kind makes it; deleted before the emitter.
    template <class Dialog>
    Dialog* Open(CEmitter* e) {
        dialog.reset(e->CreatePropertyDialog(&window));
        auto* d = dynamic_cast<Dialog*>(dialog.get());
        EXPECT_NE(d, nullptr);
        host.ResetNotifyCount();
        window.invalidations = 0;
        return d;
    }
    void TearDown() override { dialog.reset(); }

    ReferenceHost host;
    CountingHostWindow window;
    std::unique_ptr<CDialog> dialog;
};
