// The window steps of ShowPropertyDialog, shared by emitters and factories.
#pragma once

#include <string>

#include "ZorWindow.h"

// A dialog just made: moves it to (x, y) at its own size and answers true;
// without one shows "No property setting dialog for this particle." and
// answers false.
bool PlaceNewPropertyDialog(CDialog* dialog, int x, int y);
// Titles the dialog, shows it, brings it to the top and gives it the focus.
void ShowTitledPropertyDialog(CDialog* dialog, const std::string& title);
