// CDlgParticle: what the ten particle property dialogs share. A kind's dialog
// hands the constructor its tables (direct rows, member rows, the order of the
// trackbar couplings, its image lists and its buttons); this class keeps the
// controls in memory, copies the values, runs the data exchange in both
// directions and answers the trackbars, the Apply and OK buttons, the
// immediate check boxes and the image-list buttons.
//
// Controls keep their state here (no windowing system): a test or a host
// drives them through SetEditText, SetSliderPos, SetCheck, SelectListItem and
// the handlers, as a user would.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Types.h"
#include "WideString.h"
#include "ZorWindow.h"

class CParticleFactory;

constexpr int IDOK_PARTICLE_DLG = 1063;
constexpr int IDAPPLY_PARTICLE_DLG = 1064;
constexpr int kParticleMaxCountEdit = 1038;
constexpr int kParticleZOrderEdit = 1061;

enum class DlgControlKind { Edit, Trackbar, Check, Radio, List, Static, Button, Group };

struct DlgControl {
    DlgControlKind kind = DlgControlKind::Static;
    std::string caption;             // template caption (buttons, check boxes, statics)
    std::string text;                // edit box text
    int checked = 0;                 // check and radio buttons
    int rangeMin = 0, rangeMax = 100, pos = 0;  // trackbars
    std::vector<std::string> items;  // list boxes
    int selection = -1;
    int horizontalExtent = 0;
};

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

// A button: file choice, image-list Remove, or nothing.
struct DlgButton {
    enum Kind { None, File, Remove, Keyframe } kind;
    int id;
    const char* command;  // SetData command
    int listId;           // the list for Remove
    bool fullPath;        // File: the full path instead of the name without folder
};

struct DlgTemplateControl {
    int id;
    DlgControlKind kind;
    const char* caption;
};

struct DlgParticleLayout {
    int templateId;
    const char* caption;
    std::vector<DlgTemplateControl> controls;  // beyond the rows' own
    std::vector<DlgDirectRow> direct;
    std::vector<DlgMemberRow> members;        // table order (the order of the writes)
    std::vector<const char*> bindingOrder;    // order of the trackbar couplings
    std::vector<DlgImageList> lists;
    bool listsBeforeBinder = true;            // load exchange: lists, then the binder
    std::vector<DlgButton> buttons;
    std::vector<int> listDoubleClick;         // lists whose double click replaces an image
    bool invalidateOnLoad = true;             // all but the ball dialog
};

class CDlgParticle : public CDialog {
public:
    // A file chooser that tests can answer: answers false for Cancel, else
    // fills the chosen full path.
    using FileChooser = std::function<bool(std::string& path)>;
    static void SetFileChooser(FileChooser chooser);

    ~CDlgParticle() override;

    bool HasWindow() const { return m_created; }
    int GetTemplateId() const { return m_layout.templateId; }
    const char* GetTemplateCaption() const { return m_layout.caption; }

    // UpdateData(FALSE) fills the controls; UpdateData(TRUE) reads and applies.
    BOOL UpdateData(BOOL save);

    // Handlers.
    void OnHScroll(int sliderId);
    void OnBnClickedApply();
    void OnBnClickedOk();
    // The command of a check box or a button (Apply and OK included).
    void OnCommand(int id);
    // A user's click: toggles a check box, then its command.
    void Click(int id);
    void OnListDoubleClick(int listId);

    // The controls as a user sees and changes them. Unknown ids answer null / do nothing.
    const DlgControl* Control(int id) const;
    void SetEditText(int id, const std::string& text);
    std::string GetEditText(int id) const;
    void SetSliderPos(int id, int pos);
    int GetSliderPos(int id) const;
    void SetCheck(int id, int checked);
    void SelectListItem(int id, int index);
    float MemberValue(const char* name) const;

protected:
    // Builds the dialog over the factory with the kind's layout; without a
    // factory or a host window the dialog has no window.
    CDlgParticle(CWnd* hostWindow, CParticleFactory* factory, CWnd* parent,
                 const std::function<DlgParticleLayout()>& layout);

    virtual void DoDataExchange(BOOL save);
    virtual BOOL OnInitDialog();

private:
    struct Binding {
        int sliderId, editId;
        bool autoRange;
        float* value;
        float min, max;
    };
    void Create();
    bool ExchangeFloat(int editId, float* value, BOOL save);
    bool ExchangeInt(int editId, i32* value, BOOL save);
    void SetSteps(u32 steps);
    void UpdateAutoRanges();
    void UpdateControls();
    bool OnEditChanged();
    void SetPositionFrom(const Binding& b);
    void RefillList(const DlgImageList& list);
    void SendValues();
    void ChooseFile(const DlgButton& button);
    void RemoveSelected(const DlgButton& button);

    CWnd* m_hostWindow = nullptr;
    CParticleFactory* m_factory = nullptr;
    DlgParticleLayout m_layout;
    std::vector<float> m_values;  // one per member row
    std::vector<Binding> m_bindings;
    u32 m_steps = 1000;
    std::map<int, DlgControl> m_controls;
    bool m_created = false;
    bool m_exchangeFailed = false;
};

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
