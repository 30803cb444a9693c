// Drives a property dialog of any emitter or particle kind, and the keyframe
// editors it opens, with user actions read from the input: typing any text,
// clicks, trackbar drags and scroll messages, list selections and double
// clicks, activation, file choices (cancelled, known images, any bytes) and
// hiding and showing. Checks that the controls keep their ranges and places
// and that nothing the dialogs do crashes or leaks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EmitterBackMask.h"
#include "EmitterCircle.h"
#include "EmitterCylinder.h"
#include "EmitterLine.h"
#include "EmitterMask.h"
#include "EmitterPoint.h"
#include "EmitterRectangle.h"
#include "EmitterSphere.h"
#include "ImageHolder.h"
#include "ObjectDialog.h"
#include "ReferenceHost.h"
#include "Sinks.h"
#include "special/ParticleBubble.h"
#include "special/ParticleLightning.h"
#include "special/ParticleMask.h"
#include "special/ParticleRectangle.h"
#include "special/ParticleRipple.h"
#include "sprite/ParticleBall.h"
#include "sprite/ParticleMeteor.h"
#include "sprite/ParticleSpiral.h"
#include "sprite/ParticleSpring.h"
#include "sprite/ParticleStar.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Deals out the fuzz input byte by byte. Reads past the end answer 0, so an action that is cut
// short still completes with defined values.
class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool Empty() const { return p_ >= end_; }
    uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
    // The result lies in 0 to 65535 and is never negative; callers shift it where they want
    // negative values.
    int Int16() { return Byte() | (Byte() << 8); }
    std::string Text() {
        static const char* const kTexts[] = {"", " ", "0", "+5", " 12 ", "-0.5", "1e3", "1e39", "inf", "nan",
                                             "2147483648", "-2147483649", "0.1", "1234567", "abc", "1,5", "+-1",
                                             "3.4028235e38", "-7.9", "255", "1000000"};
        uint8_t n = Byte();
        // Half of the byte values pick a prepared text, mostly number spellings and limits. The
        // table has 21 entries, so byte 30 gives index 9, "nan".
        if (n < 128) return kTexts[n % (sizeof kTexts / sizeof kTexts[0])];
        std::string s;
        // Up to 23 raw bytes, fewer when the input runs out; byte 130 asks for 10. They need not
        // be valid UTF-8 and may include zero bytes.
        for (size_t k = n % 24; k-- > 0 && !Empty();) s.push_back(static_cast<char>(Byte()));
        return s;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// What the file chooser answers next.
std::string g_choice;
bool g_cancel = true;

int Answer(const FileDialogRequest&, std::string* path, void*) {
    // Cancelling leaves *path untouched. g_choice is read only when g_cancel is false, and the
    // file action sets the two together, so a choice from an earlier run is not used.
    if (g_cancel) return IDCANCEL;
    *path = g_choice;
    return IDOK;
}

class CountingWnd : public CWnd {
public:
    void Invalidate(BOOL) override { ++invalidations; }
    int invalidations = 0;
};

// The dialog under the actions, or one of its keyframe editors.
CDialogWindow* Target(CDialogWindow* dialog, int slot) {
    // A negative slot stands for the dialog itself; 0 and up index its keyframe editors.
    if (slot < 0) return dialog;
    CDialogWindow* editor = nullptr;
    if (auto* e = dynamic_cast<CEmitterDialog*>(dialog)) editor = e->GetKeyframeEditor(static_cast<size_t>(slot));
    if (auto* p = dynamic_cast<CParticleDialog*>(dialog)) editor = p->GetKeyframeEditor(static_cast<size_t>(slot));
    // A missing editor, or one without a window, falls back to the dialog, so the action still has
    // a target.
    return editor && editor->HasWindow() ? editor : dialog;
}

void CheckControls(const CDialogWindow& d) {
    if (!d.HasWindow()) return;
    for (const DialogControl& c : d.GetControls()) {
        Check(c.x >= 0 && c.y >= 0 && c.x + c.width <= d.GetClientWidth() && c.y + c.height <= d.GetClientHeight());
        // Has to hold whatever position a drag or scroll message asked for, since those actions
        // send values without looking at the range.
        if (c.kind == ControlKind::Trackbar) Check(c.pos >= c.rangeMin && c.pos <= c.rangeMax);
        // -1 means no selection and is the only value an empty list may have.
        if (c.kind == ControlKind::ListBox)
            Check(c.selection >= -1 && c.selection < static_cast<int>(c.items.size()));
    }
}

int ControlId(const CDialogWindow& d, uint8_t pick) {
    const std::vector<DialogControl>& all = d.GetControls();
    // The modulo maps any byte to an existing control: with 10 controls, 23 picks index 3. A
    // window without controls answers 0.
    return all.empty() ? 0 : all[pick % all.size()].id;
}

template <class Emitter>
IEmitter2* NewEmitter(ReferenceHost& host) {
    auto* e = new Emitter(u"E", &host);
    // The host is made the owner, so callers use the returned pointer without deleting it.
    host.OwnEmitter(e);
    return e;
}

template <class Factory>
CParticleFactory* NewFactory(ReferenceHost& host, IEmitter2* emitter) {
    auto* f = new Factory("F", &host);
    host.OwnFactory(f);
    host.AttachParticleFactory(emitter, f);
    return f;
}

// Makes one object and opens its property dialog. Emitter makers ignore placed; factory makers
// attach their factory to it, so the particle kinds have an emitter to work with.
typedef std::function<CDialog*(ReferenceHost&, IEmitter2* placed, CWnd* window)> Maker;

template <class Emitter>
Maker EmitterMaker() {
    return [](ReferenceHost& host, IEmitter2*, CWnd* window) {
        return NewEmitter<Emitter>(host)->CreatePropertyDialog(window);
    };
}

template <class Factory>
Maker FactoryMaker() {
    return [](ReferenceHost& host, IEmitter2* placed, CWnd* window) {
        return NewFactory<Factory>(host, placed)->CreatePropertyDialog(window);
    };
}

const std::vector<Maker>& Makers() {
    // The first input byte selects from this list by position, so inserting or reordering entries
    // changes which dialog a stored input drives. With 18 entries, byte 20 gives index 2,
    // CEmitterRectangle.
    static const std::vector<Maker> makers = {
        EmitterMaker<CEmitterPoint>(),           EmitterMaker<CEmitterLine>(),
        EmitterMaker<CEmitterRectangle>(),       EmitterMaker<CEmitterCircle>(),
        EmitterMaker<CEmitterSphere>(),          EmitterMaker<CEmitterCylinder>(),
        EmitterMaker<CEmitterMask>(),            EmitterMaker<CEmitterBackMask>(),
        FactoryMaker<CParticleMeteorFactory>(),  FactoryMaker<CParticleSpiralFactory>(),
        FactoryMaker<CParticleBallFactory>(),    FactoryMaker<CParticleSpringFactory>(),
        FactoryMaker<CParticleStarFactory>(),    FactoryMaker<CParticleLightningFactory>(),
        FactoryMaker<CParticleRippleFactory>(),  FactoryMaker<CParticleBubbleFactory>(),
        FactoryMaker<CParticleMaskFactory>(),    FactoryMaker<CParticleRectangleFactory>(),
    };
    return makers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    // Messages are swallowed and file choices answered by Answer, so no step waits for a user.
    SetMessageBoxSink([](const char*) {});
    SetFileDialogResponder(&Answer, nullptr);
    // The flag is global and survives from one run to the next; resetting it keeps a run dependent
    // on its own input alone.
    g_cancel = true;

    ReferenceHost host;
    host.AllocateFrame(32, 24);
    host.SetMediaFolder(u"/nonexistent-zor-fuzz/");
    // Two small images the chooser can name, with and without a folder.
    std::vector<u32> pixels(4 * 4, 0xFF80FF40u);
    CImageHolder image;
    image.Attach(pixels.data(), 4, 4, 16, 0);
    for (const WCHAR* path : {u"a.png", u"/pics/a.png", u"/nonexistent-zor-fuzz/a.png"})
        host.Images().ServeImage(path, &image);
    IEmitter2* placed = NewEmitter<CEmitterPoint>(host);

    CountingWnd window;
    const std::vector<Maker>& makers = Makers();
    std::unique_ptr<CDialog> owned(makers[in.Byte() % makers.size()](host, placed, &window));
    auto* dialog = dynamic_cast<CDialogWindow*>(owned.get());
    // The cast gives null for a dialog that is not a CDialogWindow, and everything below
    // dereferences it.
    Check(dialog != nullptr && dialog->HasWindow());
    CheckControls(*dialog);

    int slot = -1;
    for (int step = 0; step < 96 && !in.Empty(); ++step) {
        // Looked up anew at each step, because an action may have opened or closed the editor that
        // slot refers to.
        CDialogWindow* d = Target(dialog, slot);
        uint8_t op = in.Byte();
        switch (op % 12) {
            case 0: {
                // The control is read in its own statement because C++ does not fix the order in
                // which arguments are evaluated; in a single call the id and the text could swap
                // their input bytes.
                int id = ControlId(*d, in.Byte());
                d->TypeText(id, in.Text());
                break;
            }
            case 1:
            case 2: d->Click(ControlId(*d, in.Byte())); break;
            case 3: {
                int id = ControlId(*d, in.Byte());
                // Gives -100 to 1099, so positions below zero are tried as well: 1250 becomes 50
                // and then -50.
                d->DragTrackbar(id, in.Int16() % 1200 - 100);
                break;
            }
            case 4: {
                int id = ControlId(*d, in.Byte());
                static const int kCodes[] = {SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL, 0, 1};
                // Unlike the drag, the position is passed on unreduced, up to 65535, and with
                // codes that need not match it.
                d->ScrollTrackbar(id, kCodes[in.Byte() % 5], in.Int16());
                break;
            }
            case 5: {
                int id = ControlId(*d, in.Byte());
                // Gives -1 to 6, which covers no item as well as indices past the end of a short
                // list.
                d->SelectListItem(id, static_cast<int>(in.Byte() % 8) - 1);
                break;
            }
            case 6: {
                int id = ControlId(*d, in.Byte());
                d->DoubleClickListItem(id, static_cast<int>(in.Byte() % 8) - 1);
                break;
            }
            case 7: d->Activate(in.Byte() % 3); break;
            case 8: d->UpdateData((in.Byte() & 1) != 0); break;
            case 9: {
                uint8_t how = in.Byte();
                g_cancel = how % 4 == 0;
                // Remainder 1 names a served image, 2 a bare file name and 3 a text from the
                // input. Remainder 0 cancels but still consumes a text, so the following actions
                // start after it.
                g_choice = how % 4 == 1 ? "/pics/a.png" : how % 4 == 2 ? "fall_1.png" : in.Text();
                break;
            }
            // Gives -1 to 3: the dialog or one of its first four editors. The choice holds until
            // this action comes up again.
            case 10: slot = static_cast<int>(in.Byte() % 5) - 1; break;
            case 11:
                if (in.Byte() & 1) {
                    d->ShowWindow(SW_HIDE);
                } else {
                    d->ShowWindow(SW_SHOW);
                    d->SetFocus();
                }
                break;
        }
        // The dialog is checked even when an editor was the target, since a change in the editor
        // can reach the dialog's controls.
        CheckControls(*dialog);
        if (d != dialog) CheckControls(*d);
    }
    // The dialog goes first, while the object it edits still exists in the host and the message
    // and file hooks are in place for anything its destruction triggers.
    owned.reset();
    SetFileDialogResponder(nullptr, nullptr);
    SetMessageBoxSink(nullptr);
    host.ReleaseAll();
    return 0;
}
