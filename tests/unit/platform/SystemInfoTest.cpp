/*
 * Checks SystemInfo lookups against a fresh temporary folder passed as the root it reads from.
 * Each test writes only the files it needs under that root. SystemInfo derives the model, the OS
 * version and the device name from those files. appSpecificId turns a machine ID into a per-app
 * UUID. deviceIdentifier uses the machine ID when one exists, and otherwise keeps a random ID in
 * the data folder.
 */
#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/SystemInfo.h"

namespace zarvel::platform::linux_backend {
namespace {

namespace fs = std::filesystem;

class SystemInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // g_dir_make_tmp creates a new uniquely named folder from the XXXXXX pattern; its path is
        // copied into root_ before the GLib string is freed.
        gchar* folder = g_dir_make_tmp("zarvel-systeminfo-XXXXXX", nullptr);
        root_ = folder;
        g_free(folder);
    }
    // Removing the whole tree keeps one test's files from reaching the next.
    void TearDown() override { fs::remove_all(root_); }

    void write(const std::string& relative, const std::string& content)
    {
        // Missing parent folders are created first, so a deep path such as the DMI product_name
        // file can be written in one call.
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << content;
    }

    fs::path root_;
};

constexpr const char* kMachineId = "0123456789abcdef0123456789abcdef";

TEST_F(SystemInfoTest, ModelComesFromDmiThenDeviceTreeThenLinux)
{
    // With nothing under the root the model is "Linux". The device-tree model's trailing NUL and
    // the DMI name's trailing newline are both stripped, and DMI wins once both exist.
    EXPECT_EQ(SystemInfo::model(root_), "Linux");
    write("proc/device-tree/model", std::string("PINE64 PinePhone\0", 17));
    EXPECT_EQ(SystemInfo::model(root_), "PINE64 PinePhone");
    write("sys/devices/virtual/dmi/id/product_name", "ThinkPad X1\n");
    EXPECT_EQ(SystemInfo::model(root_), "ThinkPad X1");
}

TEST_F(SystemInfoTest, SystemVersionPrefersVersionIdThenPrettyName)
{
    // While only usr/lib/os-release exists, its PRETTY_NAME is used. Once etc/os-release has a
    // VERSION_ID, that value is preferred.
    write("usr/lib/os-release", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    EXPECT_EQ(SystemInfo::systemVersion(root_), "Debian GNU/Linux 12 (bookworm)");
    write("etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n");
    EXPECT_EQ(SystemInfo::systemVersion(root_), "12");
}

TEST_F(SystemInfoTest, DeviceNamePrefersThePrettyHostName)
{
    // Without machine-info the name is the GLib host name; a PRETTY_HOSTNAME is used with its
    // quotes removed.
    EXPECT_EQ(SystemInfo::deviceName(root_), g_get_host_name());
    write("etc/machine-info", "PRETTY_HOSTNAME=\"Ana's phone\"\n");
    EXPECT_EQ(SystemInfo::deviceName(root_), "Ana's phone");
}

TEST_F(SystemInfoTest, AppSpecificIdIsAStableUuidPerAppThatHidesTheMachineId)
{
    // The same machine ID and app ID give the same valid UUID, and changing either one changes the
    // result.
    std::string first = SystemInfo::appSpecificId(kMachineId, "com.example.one");
    EXPECT_TRUE(g_uuid_string_is_valid(first.c_str())) << first;
    EXPECT_EQ(first, SystemInfo::appSpecificId(kMachineId, "com.example.one"));
    EXPECT_NE(first, SystemInfo::appSpecificId(kMachineId, "com.example.two"));
    EXPECT_NE(first, SystemInfo::appSpecificId("fedcba9876543210fedcba9876543210", "com.example.one"));
    // The dashes are removed so the machine ID's first 16 characters can't show up even when split
    // across UUID groups.
    std::string compact = first;
    std::erase(compact, '-');
    EXPECT_EQ(compact.find("0123456789abcdef"), std::string::npos);
}

TEST_F(SystemInfoTest, DeviceIdentifierUsesTheMachineIdWhenThereIsOne)
{
    write("etc/machine-id", std::string(kMachineId) + "\n");
    EXPECT_EQ(SystemInfo::deviceIdentifier(root_, "com.example.one", root_ / "data"),
              SystemInfo::appSpecificId(kMachineId, "com.example.one"));
    // When a machine ID exists, no device-id file is created in the data folder.
    EXPECT_FALSE(fs::exists(root_ / "data" / "device-id"));
}

TEST_F(SystemInfoTest, WithoutMachineIdARandomIdIsKeptInTheDataFolder)
{
    std::string first = SystemInfo::deviceIdentifier(root_, "com.example.one", root_ / "data");
    EXPECT_TRUE(g_uuid_string_is_valid(first.c_str())) << first;
    EXPECT_EQ(SystemInfo::deviceIdentifier(root_, "com.example.one", root_ / "data"), first);
    // The fallback file must be private to its owner, with no group or other permission bits set.
    auto permissions = fs::status(root_ / "data" / "device-id").permissions();
    EXPECT_EQ(permissions & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

}  // namespace
}  // namespace zarvel::platform::linux_backend
