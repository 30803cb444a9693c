#include <gtest/gtest.h>

#include "Dialog.h"
#include "dialogs/DialogFixture.h"
#include "support/KindFixture.h"

namespace {

const DialogControlTemplate kControls[] = {
    {1, ControlKind::RadioButton, "a", CTL_GROUP},   {2, ControlKind::RadioButton, "b", 0},
    {3, ControlKind::RadioButton, "c", CTL_GROUP},   {4, ControlKind::Edit, "", 0},
    {5, ControlKind::CheckBox, "off", CTL_DISABLED}, {6, ControlKind::ListBox, "", 0},
};
const DialogTemplate kTemplate = {7, "Dialog", kControls, sizeof kControls / sizeof kControls[0]};

struct Exchanged : CDialogWindow {
    Exchanged() : CDialogWindow(7) { CreateIndirect(&kTemplate); }
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Radio(dx, 1, radio);
        DDX_Text(dx, 4, number);
        DDX_Check(dx, 5, check);
    }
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
    d.Click(5);  // disabled: neither toggled nor sent
    EXPECT_EQ(d.GetDlgItem(5)->checked, 1);
    EXPECT_EQ(d.commands, (std::vector<int>{10, 30}));
    ASSERT_TRUE(d.UpdateData(true));
    EXPECT_EQ(d.radio, 0);
}

TEST(DialogLayer, IntegerTextMustBeWholeAndInRange) {
    MessageCapture boxes;
    Exchanged d;
    for (const char* bad : {"", " ", "1.5", "x", "99999999999", "2147483648", "-2147483649", "-", "+", "+-1",
                            "- 1", "1 2", "0x10", "1e3"}) {
        d.TypeText(4, bad);
        EXPECT_FALSE(d.UpdateData(true)) << bad;
    }
    EXPECT_NE(MessageCapture::Text().find("Please enter an integer."), std::string::npos);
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

TEST(DialogLayer, ListSelectionAndDoubleClick) {
    Exchanged d;
    d.GetDlgItem(6)->items = {"one", "two"};
    d.SelectListItem(6, 5);
    EXPECT_EQ(d.GetDlgItem(6)->selection, -1);
    d.DoubleClickListItem(6, 1);
    EXPECT_EQ(d.GetDlgItem(6)->selection, 1);
    EXPECT_EQ(d.commands, (std::vector<int>{60 + LBN_SELCHANGE, 60 + LBN_SELCHANGE, 60 + LBN_DBLCLK}));
}

TEST(DialogLayer, FileChooserAnswersNameAndPath) {
    {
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
        EXPECT_EQ(choice.request.flags, 0x8800u);
        EXPECT_EQ(chooser.GetFileName(), c.name) << c.path;
        EXPECT_EQ(chooser.GetPathName(), c.path);
    }
}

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
