// CDlgParticle: what the particle property dialogs share beyond the object
// dialog frame. A kind's dialog hands the constructor its tables (direct rows,
// member rows, the order of the trackbar couplings, its image lists and its
// buttons); this class builds the template from them, copies the values,
// exchanges the direct rows and lists, writes the member rows back in table
// order and answers the immediate check boxes and the image-list buttons.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "KeyframeTrack.h"
#include "ObjectDialog.h"
#include "Types.h"
#include "WideString.h"

class CParticleFactory;

// The edits that every particle template has.
constexpr int kParticleMaxCountEdit = 1038;
constexpr int kParticleZOrderEdit = 1061;

// How a member row copies the factory's field and hands it back.
enum class DlgValue {
    Float,         // float field, sent as float
    FromInt,       // int field shown as float, sent as float
    IntTruncated,  // int field shown as float, sent as an int truncated toward zero
    Percent,       // float field shown times 100, sent divided by 100
};

// One trackbar/edit pair over a value member (or, when `field` is set and the
// row says direct, over the factory's float field itself).
struct DlgMemberRow {
    const char* name;  // the factory's SetValue name
    DlgValue how;
    float* floatField;  // the factory's float field (Float, Percent)
    i32* intField;      // the factory's int field (FromInt, IntTruncated)
    int sliderId, editId;
    bool autoRange;
    float min, max;
};

// An int edit or check box exchanged with the factory's int field.
struct DlgDirectRow {
    int id;
    i32* field;
    bool check;      // check box (1/0) rather than an integer edit
    bool immediate;  // a click runs the whole save direction
    bool baseCopy;   // after the exchange the base maximum count follows the working one
};

// An image list the load exchange refills.
struct DlgImageList {
    int listId;
    std::function<int()> count;
    std::function<void(int index, std::string& rgb, std::string& alpha)> entry;
    bool extent;  // set the horizontal extent after refilling
};

class CDlgParticle;

// A keyframe button: opens (the first time, makes) its editor in the slot
// that is the button's place among the dialog's keyframe buttons.
struct DlgKeyframeButton {
    int id;
    std::function<void(CDlgParticle& dialog, size_t slot)> open;
};

// A radio group exchanged in both directions with an int member: the first
// checked button gives its index, none checked keeps the member; then the
// member goes to SetValue as an int.
struct DlgRadioGroup {
    const char* name;
    i32* field;                // the factory's field the member is copied from
    std::vector<int> ids;      // buttons for the values 0, 1, ...
    enum Init { CheckNone, CheckValue, CheckValueOrLast } init;  // what initialisation checks
    const char* box = nullptr; // the group box's caption
};

// The texts of a row: for an edit (alone or with its trackbar) the label
// before it, the unit after it and the label's own id where the template
// gives it one; for a check box or radio button its caption.
struct DlgCaption {
    int id;
    const char* caption;
    const char* unit = nullptr;
    int labelId = kStaticId;
};

// A static whose text every load exchange rewrites.
struct DlgStaticText {
    int id;
    std::function<std::string()> text;
};

// A button: file choice, image-list Remove, or nothing.
struct DlgButton {
    enum Kind { None, File, Remove } kind;
    int id;
    const char* command;  // SetData command
    int listId;           // the list for Remove
    bool fullPath;        // File: the full path instead of the name without folder
    int modeCheckId = 0;  // "WExt" files: ColorImageMode is this check box's state (0: always 1)
};

// A control of the kind's own, laid out by the template's rows (flags:
// CTL_SAMEROW continues the row of the control before it).
struct DlgTemplateControl {
    int id;
    ControlKind kind;
    const char* caption;
    u32 flags = 0;
};

struct DlgParticleLayout {
    const char* caption;
    std::vector<DlgTemplateControl> controls;  // beyond the rows' own
    std::vector<DlgCaption> captions;          // of the rows' controls
    std::vector<DlgDirectRow> direct;
    std::vector<DlgMemberRow> members;        // table order (the order of the writes)
    std::vector<const char*> bindingOrder;    // order of the trackbar couplings
    std::vector<DlgImageList> lists;
    std::vector<DlgButton> buttons;
    std::vector<int> listDoubleClick;         // lists whose double click replaces an image
    std::vector<DlgKeyframeButton> keyframes;
    std::vector<DlgRadioGroup> radios;
    std::vector<DlgStaticText> statics;
    bool invalidateOnLoad = true;             // all but the ball dialog
};

class CDlgParticle : public CParticleDialog {
public:
    // The value member of a setting (what its edit box and trackbar show).
    float MemberValue(const char* name) const;

    // The keyframe button that opens an Editor over track.
    template <class Editor, class Track>
    static DlgKeyframeButton Keyframe(int id, Track* track, const char* title,
                                      std::vector<KeyframeChannel> channels) {
        return {id, [track, title, channels](CDlgParticle& dialog, size_t slot) {
                    dialog.template OpenKeyframeEditor<Editor>(slot, track, title, channels);
                }};
    }
    // The buttons most particle dialogs share: "Color" 1101 over "LK-Color" and
    // "Size" 1102 over "LK-SizeScale".
    static DlgKeyframeButton ColorKeyframe(CKeyframeTrackFloat4* track);
    static DlgKeyframeButton SizeKeyframe(CKeyframeTrackFloat* track);
    // "Speed" 1103 over "LK-SpeedScale", automatic range.
    static DlgKeyframeButton SpeedKeyframe(CKeyframeTrackFloat* track);
    // "Angle" 1108 over "LK-Angle", -3.14 to 3.14.
    static DlgKeyframeButton AngleKeyframe(CKeyframeTrackFloat* track);
    // "Position" 1104 over "LK-Position", X and Y each -1 to 1.
    static DlgKeyframeButton PositionKeyframe(CKeyframeTrackFloat2* track);
    // "R", "G", "B", "A", each 0 to 255.
    static std::vector<KeyframeChannel> ColorChannels();

protected:
    // Builds the dialog over the factory with the kind's template id and
    // layout; without a factory or a host window the dialog has no window
    // (and still its template id).
    CDlgParticle(int templateId, CWnd* hostWindow, CParticleFactory* factory, CWnd* parent,
                 const std::function<DlgParticleLayout()>& layout);

    void ExchangeControls(CDataExchange* dx) override;
    void WriteObject() override;
    bool HandleCommand(int id, int code) override;
    BOOL OnInitDialog() override;

private:
    void BuildTemplate();
    void RefillList(const DlgImageList& list);
    void LoadImage(const DlgButton& button);

    DlgParticleLayout m_layout;
    std::vector<float> m_values;  // one per member row
    std::vector<i32> m_radioValues;  // one per radio group
    std::vector<DialogControlTemplate> m_templateControls;
    DialogTemplate m_template = {0, nullptr, nullptr, 0};
};

// Rows and buttons that stand in many particle dialogs with the same ids.
DlgDirectRow MaxCountRow(CParticleFactory* f, bool baseCopy);
DlgDirectRow ZOrderRow(CParticleFactory* f);
DlgMemberRow LifeRow(CParticleFactory* f);
DlgMemberRow LifeVariationRow(CParticleFactory* f);
DlgMemberRow EmitIntervalRow(CParticleFactory* f);
DlgMemberRow SizeRow(float* field);
DlgMemberRow SizeVariationRow(float* field);
DlgMemberRow SpeedRow(float* field);
DlgMemberRow SpeedVariationRow(float* field);
DlgMemberRow FadeInEndRow(float* field);
DlgMemberRow FadeOutStartRow(float* field);

// An image list over any list with Count() and Entry(k).rgbPath / .alphaPath.
template <class List>
DlgImageList EntryImageList(int listId, List& list, bool extent) {
    DlgImageList out;
    out.listId = listId;
    out.count = [&list]() { return static_cast<int>(list.Count()); };
    out.entry = [&list](int k, std::string& rgb, std::string& alpha) {
        rgb = WideToUtf8String(list.Entry(k).rgbPath.c_str());
        alpha = WideToUtf8String(list.Entry(k).alphaPath.c_str());
    };
    out.extent = extent;
    return out;
}
