// The view tests' own main: GTK is opened on the display first, as a GTK
// host would have done before it shows a dialog.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // No desktop session here: GTK's settings stay in memory.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "zor_view_tests: no display (run under xvfb-run)\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
