/*
 * Drives dialogs built from in-memory templates by clicks, typed text and list selections, then
 * checks their controls, members and recorded commands. UpdateData(false) loads members into the
 * controls and UpdateData(true) saves them back, both by way of the fixture's DoDataExchange, so
 * one override serves both directions. A save answers false when a text does not parse, and a
 * message then reaches MessageCapture. The later tests check where the layout puts controls, what
 * the file chooser answers, and that a dialog without a window ignores its input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Dialog.h"
#include "dialogs/DialogFixture.h"
#include "support/KindFixture.h"

namespace {

// CTL_GROUP starts a radio group: controls 1 and 2 form one, control 3 another. The exchanged
// radio value is a position within the first group, so 0 means control 1 and 1 means control 2.
const DialogControlTemplate kControls[] = {
    {1, ControlKind::RadioButton, "a", CTL_GROUP},   {2, ControlKind::RadioButton, "b", 0},
    {3, ControlKind::RadioButton, "c", CTL_GROUP},   {4, ControlKind::Edit, "", 0},
    {5, ControlKind::CheckBox, "off", CTL_DISABLED}, {6, ControlKind::ListBox, "", 0},
};
const DialogTemplate kTemplate = {7, "Dialog", kControls, sizeof kControls / sizeof kControls[0]};

// CreateIndirect has to run in this constructor's body. By then the member initialisers have set
// 1, 17 and 1, and virtual calls reach this class's DoDataExchange, so the first load shows those
// values.
struct Exchanged : CDialogWindow {
    Exchanged() : CDialogWindow(7) { CreateIndirect(&kTemplate); }
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Radio(dx, 1, radio);
        DDX_Text(dx, 4, number);
        DDX_Check(dx, 5, check);
    }
    // Packs id and code into one number: a click on control 3 with code 0 is recorded as 30.
    void OnCommand(int id, int code) override { commands.push_back(id * 10 + code); }
    int radio = 1, number = 17, check = 1;
    std::vector<int> commands;
};

TEST(DialogLayer, RadioGroupsChecksAndLoads) {
    Exchanged d;
    EXPECT_EQ(d.GetDlgItem(2)->checked, 1);  // loaded by OnInitDialog
    EXPECT_EQ(d.GetDlgItem(5)->checked, 1);
    EXPECT_EQ(d.GetDlgItemText(4), "17");
    d.Click(1);
    EXPECT_EQ(d.GetDlgItem(1)->checked, 1);
    EXPECT_EQ(d.GetDlgItem(2)->checked, 0);
    d.Click(3);  // another group: the first stays checked
    EXPECT_EQ(d.GetDlgItem(1)->checked, 1);
    // The disabled check box was still loaded with 1 by the exchange; being disabled only keeps
    // clicks out.
    d.Click(5);  // disabled: neither toggled nor sent
    EXPECT_EQ(d.GetDlgItem(5)->checked, 1);
    EXPECT_EQ(d.commands, (std::vector<int>{10, 30}));
    // Control 1 is now the checked one, the first of its group, so the save turns radio from 1
    // into 0.
    ASSERT_TRUE(d.UpdateData(true));
    EXPECT_EQ(d.radio, 0);
}

TEST(DialogLayer, IntegerTextMustBeWholeAndInRange) {
    MessageCapture boxes;
    Exchanged d;
    // 2147483648 and -2147483649 lie one step outside the 32-bit range. Blanks alone, a blank
    // after the sign and any text left over after the digits are refused too.
    for (const char* bad : {"", " ", "1.5", "x", "99999999999", "2147483648", "-2147483649", "-", "+", "+-1",
                            "- 1", "1 2", "0x10", "1e3"}) {
        d.TypeText(4, bad);
        EXPECT_FALSE(d.UpdateData(true)) << bad;
    }
    EXPECT_NE(MessageCapture::Text().find("Please enter an integer."), std::string::npos);
    // Blanks and tabs around the number and a leading plus are accepted, and "007" is read as
    // decimal. The lowest int is written as -2147483647 - 1 because 2147483648 by itself does not
    // fit an int.
    const struct {
        const char* text;
        int value;
    } good[] = {{" +42", 42}, {"+12", 12}, {" 12 ", 12}, {"\t-7\t", -7}, {"2147483647", 2147483647},
                {"-2147483648", -2147483647 - 1}, {"007", 7}};
    for (const auto& g : good) {
        d.TypeText(4, g.text);
        EXPECT_TRUE(d.UpdateData(true)) << g.text;
        EXPECT_EQ(d.number, g.value) << g.text;
    }
}

const DialogControlTemplate kFloatControls[] = {{4, ControlKind::Edit, "", 0}};
const DialogTemplate kFloatTemplate = {8, "Dialog", kFloatControls, 1};

struct FloatEdit : CDialogWindow {
    FloatEdit() : CDialogWindow(8) { CreateIndirect(&kFloatTemplate); }
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, 4, value); }
    float value = 0;
};

TEST(DialogLayer, FloatTextIsOneFiniteNumberWithSignAndBlanks) {
    MessageCapture boxes;
    FloatEdit d;
    const struct {
        const char* text;
        float value;
    } good[] = {{"+5", 5.0f},     {" 12 ", 12.0f},  {"\t-0.5\t", -0.5f}, {"1e3", 1000.0f},
                {"+.25", 0.25f},  {"-0", -0.0f},    {"007.5", 7.5f},     {"3.4028235e38", 3.4028235e38f}};
    for (const auto& g : good) {
        d.TypeText(4, g.text);
        EXPECT_TRUE(d.UpdateData(true)) << g.text;
        EXPECT_EQ(d.value, g.value) << g.text;
    }
    // "1e39" is a well-formed number but exceeds the largest finite float. A trailing newline is
    // refused although a trailing tab is accepted above.
    for (const char* bad : {"", "  ", "+", "-", "++5", "+-5", "- 5", "5 5", "5x", "x5", "1,5", "inf", "-inf", "nan",
                            "1e39", "0x10", "5\n"}) {
        // Cleared for every case, so the equality below also shows that a failed save gives its
        // message just once.
        MessageCapture::Text().clear();
        // The 9 is a marker: a refused text must leave the member as it was.
        d.value = 9;
        d.TypeText(4, bad);
        EXPECT_FALSE(d.UpdateData(true)) << bad;
        EXPECT_EQ(d.value, 9.0f) << bad;
        EXPECT_EQ(MessageCapture::Text(), "Please enter a number.") << bad;
    }
}

// A load followed by a save, as an unrelated tick does, keeps every float
// exactly; the text is the shortest that does.
TEST(DialogLayer, FloatTextReadsBackAsTheSameFloat) {
    FloatEdit d;
    const struct {
        float value;
        const char* text;
    } shown[] = {{1234567.0f, "1234567"}, {0.1f, "0.1"}, {-2.5f, "-2.5"}, {0.0f, "0"}, {1e-7f, "1e-07"},
                 {16777216.0f, "16777216"}, {3.4028235e38f, "3.4028235e+38"}};
    for (const auto& s : shown) {
        d.value = s.value;
        d.UpdateData(false);
        EXPECT_EQ(d.GetDlgItemText(4), s.text);
    }
    uint32_t bits = 0x3F800001u;  // 1 + one ulp, then spread over the range
    // The multiplication wraps modulo 2^32, which is well defined for unsigned values, so each run
    // visits the same 4000 bit patterns.
    for (int k = 0; k < 4000; ++k, bits = bits * 1664525u + 1013904223u) {
        float v;
        std::memcpy(&v, &bits, 4);
        // Infinities and NaNs are skipped because the save refuses their text; the loop header
        // still advances bits.
        if (!std::isfinite(v)) continue;
        d.value = v;
        d.UpdateData(false);
        ASSERT_TRUE(d.UpdateData(true)) << d.GetDlgItemText(4);
        uint32_t back;
        // Bits are compared rather than values, since 0 and -0 are equal as floats.
        std::memcpy(&back, &d.value, 4);
        ASSERT_EQ(back, bits) << d.GetDlgItemText(4);
    }
}

TEST(DialogLayer, LayoutRowsLabelsAndGroupBoxes) {
    const u32 R = CTL_SAMEROW;
    const DialogControlTemplate controls[] = {
        {kStaticId, ControlKind::Static, "Life", 0},  {10, ControlKind::Trackbar, "", R}, {11, ControlKind::Edit, "", R},
        {kStaticId, ControlKind::Static, "ms", R},    {kStaticId, ControlKind::Static, "Max. Count", 0},
        {12, ControlKind::Edit, "", R},               {13, ControlKind::CheckBox, "Additive Alpha", 0},
        {kStaticId, ControlKind::GroupBox, "Mode", 0}, {14, ControlKind::RadioButton, "A", CTL_GROUP},
        {15, ControlKind::RadioButton, "B", R},       {16, ControlKind::Button, "OK", 0},
    };
    const DialogTemplate tmpl = {9, "Dialog", controls, sizeof controls / sizeof controls[0]};
    CDialogWindow d(9);
    ASSERT_TRUE(d.CreateIndirect(&tmpl));
    // Controls keep the template's order, so c[k] is the k-th entry above, counted from 0: c[1] is
    // the trackbar, c[7] the group box and c[10] the OK button. Static labels share kStaticId and
    // could not be told apart by id.
    const std::vector<DialogControl>& c = d.GetControls();
    // Labels share one width, so the trackbar's and the count's edits line up.
    EXPECT_EQ(c[0].width, c[4].width);
    EXPECT_EQ(c[1].x, c[5].x);
    // These three lines check that the first row's label, trackbar, edit and unit run left to
    // right without overlapping.
    EXPECT_LT(c[0].x + c[0].width, c[1].x);
    EXPECT_LT(c[1].x + c[1].width, c[2].x);
    EXPECT_LT(c[2].x + c[2].width, c[3].x);
    EXPECT_LT(c[0].y + c[0].height, c[4].y + c[4].height);
    EXPECT_GT(c[6].y, c[4].y);
    // The group box frames its radio row and nothing else.
    const DialogControl& box = c[7];
    for (int k : {8, 9}) {
        EXPECT_GE(c[k].x, box.x);
        EXPECT_GT(c[k].y, box.y);
        EXPECT_LE(c[k].y + c[k].height, box.y + box.height);
        EXPECT_LE(c[k].x + c[k].width, box.x + box.width);
    }
    EXPECT_GE(c[10].y, box.y + box.height);
    EXPECT_EQ(c[9].y, c[8].y);
    EXPECT_GE(d.GetClientWidth(), c[3].x + c[3].width);
    EXPECT_GE(d.GetClientHeight(), c[10].y + c[10].height);
    // The window rectangle has the client area's size, so no frame or caption is added.
    ZorRect r;
    d.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, d.GetClientWidth());
    EXPECT_EQ(r.bottom - r.top, d.GetClientHeight());
    d.DestroyWindow();
    EXPECT_EQ(d.GetClientWidth(), 0);
}

TEST(DialogLayer, TallTemplatesWrapIntoColumns) {
    // Rows with a heading above every sixth, shifted through every place: a
    // heading never stays behind at the foot of a column.
    for (int offset = 0; offset < 6; ++offset) {
        SCOPED_TRACE(offset);
        std::vector<DialogControlTemplate> controls;
        // Row k has edit 100 + k, and its heading, if it has one, is 200 + k. With offset 0 the
        // headings stand above rows 0, 6, 12 and so on; with offset 1 above rows 5, 11, 17.
        for (int k = 0; k < 80; ++k) {
            if ((k + offset) % 6 == 0) controls.push_back({200 + k, ControlKind::Static, "Heading", 0});
            controls.push_back({kStaticId, ControlKind::Static, "Row", 0});
            controls.push_back({100 + k, ControlKind::Edit, "", CTL_SAMEROW});
        }
        // The pointer is taken only after the last push_back, because growth may move the vector's
        // storage.
        const DialogTemplate tmpl = {9, "Dialog", controls.data(), controls.size()};
        CDialogWindow d(9);
        ASSERT_TRUE(d.CreateIndirect(&tmpl));
        EXPECT_LE(d.GetClientHeight(), kDialogMaxColumnHeight + 8);
        const DialogControl* first = d.GetDlgItem(100);
        const DialogControl* last = d.GetDlgItem(179);
        // The last row lying to the right of the first proves that the template did wrap.
        EXPECT_GT(last->x, first->x);
        EXPECT_LE(last->x + last->width, d.GetClientWidth());
        for (int k = 0; k < 80; ++k) {
            const DialogControl* heading = d.GetDlgItem(200 + k);
            if (!heading) continue;
            const DialogControl* row = d.GetDlgItem(100 + k);
            EXPECT_LT(heading->y, row->y) << k;
            EXPECT_LT(row->x - heading->x, 100) << k;  // the same column
        }
    }
}

TEST(DialogLayer, ListSelectionAndDoubleClick) {
    Exchanged d;
    d.GetDlgItem(6)->items = {"one", "two"};
    // Index 5 is past the two items, so the selection stays at -1, meaning none.
    d.SelectListItem(6, 5);
    EXPECT_EQ(d.GetDlgItem(6)->selection, -1);
    d.DoubleClickListItem(6, 1);
    EXPECT_EQ(d.GetDlgItem(6)->selection, 1);
    // The two calls together send two selection changes, and the double click's own code comes
    // last.
    EXPECT_EQ(d.commands, (std::vector<int>{60 + LBN_SELCHANGE, 60 + LBN_SELCHANGE, 60 + LBN_DBLCLK}));
}

TEST(DialogLayer, FileChooserAnswersNameAndPath) {
    {
        // With no FileChoice alive to answer it, the chooser reports a cancel.
        CFileDialog none(true, 0, "", nullptr);
        EXPECT_EQ(none.DoModal(), IDCANCEL);
    }
    // Linux names: only '/' separates folders, a '\\' belongs to the name.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/media/sub/image.png", "image.png"},
        {"/media/odd\\name.png", "odd\\name.png"},
        {"/media/a\\b/c\\d.png", "c\\d.png"},
        {"image.png", "image.png"},
        {"/media/", ""},
    };
    for (const auto& c : cases) {
        FileChoice choice(c.path);
        CFileDialog chooser(true, OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN, "f", nullptr);
        ASSERT_EQ(chooser.DoModal(), IDOK);
        // The flags arrive unchanged: 0x800 for OFN_PATHMUSTEXIST plus 0x8000 for
        // OFN_NOREADONLYRETURN.
        EXPECT_EQ(choice.request.flags, 0x8800u);
        EXPECT_EQ(chooser.GetFileName(), c.name) << c.path;
        EXPECT_EQ(chooser.GetPathName(), c.path);
    }
}

// CreateIndirect never succeeds here, so there are no controls. The final click and drag have no
// result to compare; they only have to return.
TEST(DialogLayer, WindowlessDialogDoesNothing) {
    CDialogWindow d(9);
    EXPECT_FALSE(d.HasWindow());
    EXPECT_FALSE(d.UpdateData(true));
    EXPECT_FALSE(d.ShowWindow(SW_SHOW));
    EXPECT_FALSE(d.CreateIndirect(nullptr));
    d.Click(1);
    d.DragTrackbar(1, 3);
}

}  // namespace
