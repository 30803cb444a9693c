// Every property dialog and keyframe editor as a window would show it: each
// control labelled and placed by the template's layout inside the client
// area, no two controls on top of each other, group boxes around their rows.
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
#include "ObjectDialog.h"
#include "dialogs/ParticleDialogFixture.h"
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

// The keyframe buttons of every dialog.
const int kKeyframeButtons[] = {1097, 1101, 1102, 1103, 1104, 1108, 1155};

// Spans are half-open, so controls that only touch do not overlap. With a at x 0, width 10, and b
// at x 10, the test b.x < a.x + a.width is 10 < 10 and fails. Both axes must intersect.
bool Overlap(const DialogControl& a, const DialogControl& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Shared edges count as inside here, so a control flush with its frame passes, as does one of
// exactly the frame's size.
bool Inside(const DialogControl& inner, const DialogControl& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Compares vertical spans only, so a label need not be level with its control: y 10, height 8 and
// y 17, height 12 share a row because 10 < 29 and 17 < 18. With height 7 the label would end at 17
// and no longer match.
bool SameRow(const DialogControl& a, const DialogControl& b) { return a.y < b.y + b.height && b.y < a.y + a.height; }

// A static with text on the control's row, left of it.
bool HasLabel(const std::vector<DialogControl>& all, const DialogControl& c) {
    // The gap to the control is not limited, so a static at the far left of the row still counts
    // with other controls in between. A static that runs under the control's left edge does not.
    for (const DialogControl& s : all)
        if (s.kind == ControlKind::Static && !s.text.empty() && SameRow(s, c) && s.x + s.width <= c.x) return true;
    return false;
}

// Checks one open window, dialog or keyframe editor alike. A failed ASSERT here leaves only this
// function: the calling test goes on with its next step. The trace puts the given name on every
// failure reported below.
void CheckLayout(const CDialogWindow& d, const std::string& name) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(d.HasWindow());
    const std::vector<DialogControl>& all = d.GetControls();
    ASSERT_FALSE(all.empty());
    EXPECT_GT(d.GetClientWidth(), 0);
    EXPECT_LE(d.GetClientHeight(), kDialogMaxColumnHeight + 8);
    ZorRect r = {0, 0, 0, 0};
    d.GetWindowRect(&r);
    EXPECT_GE(r.right - r.left, d.GetClientWidth());
    for (size_t i = 0; i < all.size(); ++i) {
        const DialogControl& c = all[i];
        SCOPED_TRACE("control " + std::to_string(c.id) + " \"" + c.text + "\"");
        EXPECT_GT(c.width, 0);
        EXPECT_GT(c.height, 0);
        EXPECT_GE(c.x, 0);
        EXPECT_GE(c.y, 0);
        EXPECT_LE(c.x + c.width, d.GetClientWidth());
        EXPECT_LE(c.y + c.height, d.GetClientHeight());
        // These kinds show their own text, so that text is their label. Edits and trackbars,
        // tested next, need a static beside them instead.
        if (c.kind == ControlKind::CheckBox || c.kind == ControlKind::RadioButton || c.kind == ControlKind::Button ||
            c.kind == ControlKind::GroupBox) {
            EXPECT_FALSE(c.text.empty());
        }
        if (c.kind == ControlKind::Edit || c.kind == ControlKind::Trackbar) {
            EXPECT_TRUE(HasLabel(all, c));
        }
        // Starting at i + 1 visits each pair once and never compares a control with itself, which
        // would count as an overlap.
        for (size_t j = i + 1; j < all.size(); ++j) {
            const DialogControl& o = all[j];
            if (c.kind == ControlKind::GroupBox || o.kind == ControlKind::GroupBox) {
                // A frame holds its controls whole or not at all.
                const DialogControl& box = c.kind == ControlKind::GroupBox ? c : o;
                // When both are group boxes, c is taken as the frame. It comes earlier in the
                // list, so nested frames pass only if the outer one is listed first.
                const DialogControl& other = c.kind == ControlKind::GroupBox ? o : c;
                if (Overlap(box, other)) {
                    EXPECT_TRUE(Inside(other, box)) << o.id << " \"" << o.text << "\"";
                }
                // A framed control overlaps its frame by design, so the pair must not reach the
                // plain overlap check below.
                continue;
            }
            EXPECT_FALSE(Overlap(c, o)) << "with " << o.id << " \"" << o.text << "\"";
        }
    }
    // A list box is labelled or framed.
    for (const DialogControl& c : all) {
        if (c.kind != ControlKind::ListBox) continue;
        bool framed = false;
        // One group box that holds the whole list box is enough; partial overlap does not count as
        // framing.
        for (const DialogControl& g : all) framed = framed || (g.kind == ControlKind::GroupBox && Inside(c, g));
        EXPECT_TRUE(framed || HasLabel(all, c)) << c.id;
    }
}

// Matches the text exactly, so a trailing blank or colon is part of the key ("Animation Time : ").
// The first match in list order wins. The answer points into the dialog's controls and is used
// only while that dialog lives.
const DialogControl* Find(const CDialogWindow& d, ControlKind kind, const std::string& text) {
    for (const DialogControl& c : d.GetControls())
        if (c.kind == kind && c.text == text) return &c;
    return nullptr;
}

// Collects one named maker per emitter or particle kind. Nothing is opened while registering: a
// test calls make() when it wants a dialog, and owns what it gets.
class DialogTemplateTest : public ParticleDialogFixture {
protected:
    template <class Emitter>
    void AddEmitter(const char* name) {
        auto* e = new Emitter(u"E", &host);
        host.OwnEmitter(e);
        // The closure keeps a bare pointer to the emitter, which the host owns, so make() is valid
        // only while the fixture's host lives.
        made.push_back({name, [this, e]() { return e->CreatePropertyDialog(&hostWindow); }});
    }
    template <class Factory>
    void AddFactory(const char* name) {
        auto* f = new Factory(name, &host);
        host.OwnFactory(f);
        host.AttachParticleFactory(emitter, f);
        made.push_back({name, [this, f]() { return f->CreatePropertyDialog(&hostWindow); }});
    }
    // Names must be unique, because tests look dialogs up by them. The mask and rectangle
    // particles carry a "Particle" prefix since "Mask" and "Rectangle" already name emitters.
    void AddEveryKind() {
        AddEmitter<CEmitterPoint>("Point");
        AddEmitter<CEmitterLine>("Line");
        AddEmitter<CEmitterRectangle>("Rectangle");
        AddEmitter<CEmitterCircle>("Circle");
        AddEmitter<CEmitterSphere>("Sphere");
        AddEmitter<CEmitterCylinder>("Cylinder");
        AddEmitter<CEmitterMask>("Mask");
        AddEmitter<CEmitterBackMask>("BackMask");
        AddFactory<CParticleMeteorFactory>("Meteor");
        AddFactory<CParticleSpiralFactory>("Spiral");
        AddFactory<CParticleBallFactory>("Ball");
        AddFactory<CParticleSpringFactory>("Spring");
        AddFactory<CParticleStarFactory>("Star");
        AddFactory<CParticleLightningFactory>("Lightning");
        AddFactory<CParticleRippleFactory>("Ripple");
        AddFactory<CParticleBubbleFactory>("Bubble");
        AddFactory<CParticleMaskFactory>("ParticleMask");
        AddFactory<CParticleRectangleFactory>("ParticleRectangle");
    }
    struct Maker {
        const char* name;
        std::function<CDialog*()> make;
    };
    std::vector<Maker> made;
};

}  // namespace

TEST_F(DialogTemplateTest, EveryDialogAndEditorIsLabelledAndLaidOut) {
    AddEveryKind();
    size_t editors = 0;
    for (const Maker& m : made) {
        // Owned by the loop body, so each dialog is deleted before the next kind is opened, and
        // before the host gives up the emitter or factory behind it.
        std::unique_ptr<CDialog> dialog(m.make());
        auto* d = dynamic_cast<CDialogWindow*>(dialog.get());
        ASSERT_NE(d, nullptr) << m.name;
        CheckLayout(*d, m.name);
        // The clicks come before the slots are read, so that the editors these buttons open are
        // there to be checked.
        for (int id : kKeyframeButtons) d->Click(id);
        for (size_t slot = 0; slot < 4; ++slot) {
            CDialogWindow* editor = nullptr;
            // Emitter and particle dialogs each have their own GetKeyframeEditor, hence the two
            // casts. A slot without an editor stays null and is skipped.
            if (auto* e = dynamic_cast<CEmitterDialog*>(d)) editor = e->GetKeyframeEditor(slot);
            if (auto* p = dynamic_cast<CParticleDialog*>(d)) editor = p->GetKeyframeEditor(slot);
            if (!editor) continue;
            ++editors;
            CheckLayout(*editor, std::string(m.name) + " editor " + std::to_string(slot) + " " + editor->GetTitle());
        }
    }
    // Every editor class: one, two and four channels, and the curve.
    EXPECT_GE(editors, 4u);
}

TEST_F(DialogTemplateTest, RowsCarryTheirLabelsAndUnits) {
    AddEveryKind();
    const struct {
        const char* dialog;
        ControlKind kind;
        const char* text;
        int id;  // the control that must stand right of the label (0: none)
    } cases[] = {
        {"Meteor", ControlKind::Static, "Life", 1012},
        {"Meteor", ControlKind::Static, "Max. Count", 1038},
        {"Meteor", ControlKind::CheckBox, "Additive Alpha", 0},
        {"Meteor", ControlKind::Static, "Image :", 1021},
        {"Spiral", ControlKind::Static, "Start Radian", 1120},
        {"Spiral", ControlKind::GroupBox, "Billboard Images", 0},
        {"Star", ControlKind::RadioButton, "SM_Stretch", 0},
        {"Star", ControlKind::GroupBox, "Stretch Mode", 0},
        {"ParticleRectangle", ControlKind::RadioButton, "SM_Crop", 0},
        {"Bubble", ControlKind::Static, "Animation Time : ", 1132},
        {"Bubble", ControlKind::RadioButton, "First Frame", 0},
        {"Bubble", ControlKind::GroupBox, "Animation Tail Type", 0},
        {"Bubble", ControlKind::GroupBox, "Life Keyframe", 0},
        {"Point", ControlKind::Static, "Begin Time", 1077},
        {"Line", ControlKind::Static, "Point List", 1044},
    };
    // Holds every opened dialog to the end of the test, one per case even when the kind repeats;
    // the check after the loop uses the first of them again.
    std::vector<std::unique_ptr<CDialog>> open;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + ": " + c.text);
        CDialogWindow* d = nullptr;
        for (const Maker& m : made)
            if (std::string(m.name) == c.dialog) {
                open.emplace_back(m.make());
                d = dynamic_cast<CDialogWindow*>(open.back().get());
            }
        ASSERT_NE(d, nullptr);
        const DialogControl* label = Find(*d, c.kind, c.text);
        ASSERT_NE(label, nullptr);
        // With id 0 the text belongs to the control itself or to a frame, so finding it is the
        // whole check.
        if (!c.id) continue;
        const DialogControl* control = d->GetDlgItem(c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(SameRow(*label, *control));
        EXPECT_LT(label->x, control->x);
    }
    // The unit stands right of its edit: "Life" ... "ms".
    CDialogWindow* meteor = dynamic_cast<CDialogWindow*>(open[0].get());
    // open[0] is the dialog of the first case, so a Meteor row has to stay at the top of the
    // table.
    const DialogControl* edit = meteor->GetDlgItem(1056);
    bool unit = false;
    for (const DialogControl& c : meteor->GetControls())
        unit = unit || (c.text == "ms" && SameRow(c, *edit) && c.x > edit->x);
    EXPECT_TRUE(unit);
}

namespace {

// A factory asked for its dialog without a host window answers a dialog
// without a window, built on its kind's template all the same.
TEST_F(DialogTemplateTest, WindowlessParticleDialogsKeepTheirTemplateIds) {
    const struct {
        // Takes the host as an argument because a factory needs it when constructed; the lambdas
        // capture nothing.
        std::function<CParticleFactory*(IEffectHost*)> make;
        int templateId;
    } kinds[] = {
        {[](IEffectHost* h) { return new CParticleMeteorFactory("Meteor", h); }, 120},
        {[](IEffectHost* h) { return new CParticleSpiralFactory("Spiral", h); }, 125},
        {[](IEffectHost* h) { return new CParticleBallFactory("Ball", h); }, 107},
        {[](IEffectHost* h) { return new CParticleSpringFactory("Spring", h); }, 114},
        {[](IEffectHost* h) { return new CParticleStarFactory("Star", h); }, 106},
        {[](IEffectHost* h) { return new CParticleLightningFactory("Lightning", h); }, 126},
        {[](IEffectHost* h) { return new CParticleRippleFactory("Ripple", h); }, 119},
        {[](IEffectHost* h) { return new CParticleBubbleFactory("Bubble", h); }, 101},
        {[](IEffectHost* h) { return new CParticleMaskFactory("Mask", h); }, 116},
        {[](IEffectHost* h) { return new CParticleRectangleFactory("Rectangle", h); }, 110},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.templateId);
        CParticleFactory* f = kind.make(&host);
        // Handing over the factory before any assertion means a failed ASSERT below cannot leak
        // it.
        host.OwnFactory(f);
        std::unique_ptr<CDialog> dialog(f->CreatePropertyDialog(nullptr));
        auto* d = dynamic_cast<CDialogWindow*>(dialog.get());
        // A failure here ends the whole test, since the loop is in the test body; the two EXPECTs
        // below let the remaining kinds run.
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->HasWindow());
        EXPECT_EQ(d->GetTemplateId(), kind.templateId);
    }
}

}  // namespace
