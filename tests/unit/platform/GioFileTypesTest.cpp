/*
 * Checks GioFileTypes against the machine it runs on: known extensions map to shared MIME database
 * types, unknown ones still get a non-empty identifier but no MIME type, and free space is
 * reported only for folders that exist. The results depend on the MIME data installed on the host.
 */
#include <gtest/gtest.h>

#include "platform/linux/GioFileTypes.h"

namespace zarvel::platform::linux_backend {
namespace {

TEST(GioFileTypesTest, KnownExtensionsHaveTheSharedMimeDatabaseTypes)
{
    GioFileTypes types;
    struct Row {
        const char* extension;
        const char* mimeType;
    } rows[] = {
        {"jpg", "image/jpeg"}, {"png", "image/png"},   {"txt", "text/plain"},
        {"m4a", "audio/mp4"},  {"wav", "audio/x-wav"}, {"mov", "video/quicktime"},
    };
    for (const auto& row : rows) {
        auto type = types.typeForExtension(row.extension);
        ASSERT_TRUE(type) << row.extension;
        EXPECT_EQ(type->mimeType, std::optional<std::string>(row.mimeType)) << row.extension;
    }
}

TEST(GioFileTypesTest, UnknownExtensionsGetAnIdentifierWithoutAMimeType)
{
    GioFileTypes types;
    // "wave" is close to "wav" but must not match it, and even the empty extension must yield a
    // type with an identifier.
    for (const char* extension : {"wave", "zzqq", ""}) {
        auto type = types.typeForExtension(extension);
        ASSERT_TRUE(type) << extension;
        EXPECT_FALSE(type->identifier.empty()) << extension;
        EXPECT_EQ(type->mimeType, std::nullopt) << extension;
    }
}

TEST(GioFileTypesTest, FreeSpaceIsKnownForExistingFoldersOnly)
{
    GioFileTypes types;
    // The root folder always exists, so it must report a value, while a missing path gives
    // nullopt.
    EXPECT_TRUE(types.freeSpace("/"));
    EXPECT_EQ(types.freeSpace("/no/such/folder/anywhere"), std::nullopt);
}

}  // namespace
}  // namespace zarvel::platform::linux_backend
