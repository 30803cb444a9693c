/*
 * The steps that place a newly made property dialog and bring one to the front.
 */
#include "PropertyDialog.h"

#include "Sinks.h"

bool PlaceNewPropertyDialog(CDialog* dialog, int x, int y) {
    if (!dialog) {
        MessageBoxA("No property setting dialog for this particle.");
        return false;
    }
    ZorRect r = {0, 0, 0, 0};
    dialog->GetWindowRect(&r);
    // Width and height come from the current rectangle: left 100 and right 400 keep a width of
    // 300.
    dialog->MoveWindow(x, y, r.right - r.left, r.bottom - r.top, TRUE);
    return true;
}

void ShowTitledPropertyDialog(CDialog* dialog, const std::string& title) {
    if (!dialog) return;
    dialog->SetWindowTextA(title.c_str());
    dialog->ShowWindow(SW_SHOW);
    dialog->BringWindowToTop();
    dialog->SetFocus();
}
