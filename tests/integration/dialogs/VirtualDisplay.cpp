#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cli/HeadlessSession.h"

namespace {

// A virtual X server for the whole program. Whichever of it and the private bus sets up
// first, the bus the program connects to (lazily, in a test) is a private one.
class VirtualDisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_setenv("GSK_RENDERER", "cairo", TRUE);
        g_unsetenv("WAYLAND_DISPLAY");
        if (auto problem = session_.start())
            FAIL() << "no virtual display: " << *problem;
        ASSERT_TRUE(gtk_init_check()) << "GTK cannot open the virtual display";
    }
    void TearDown() override { session_.stop(); }

private:
    zarvel::cli::HeadlessSession session_;
};

::testing::Environment* const virtualDisplay = ::testing::AddGlobalTestEnvironment(new VirtualDisplayEnvironment);

}  // namespace
