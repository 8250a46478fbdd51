#include "platform/linux/GioFileTypes.h"

#include <gio/gio.h>
#include <sys/statvfs.h>

#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

std::optional<FileType> GioFileTypes::typeForExtension(std::string_view extension)
{
    // Guessed from a name alone: no file is read, so the answer depends on the extension only.
    std::string name = "file." + std::string(extension);
    gboolean uncertain = FALSE;
    GCharPtr contentType(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
    if (!contentType)
        return std::nullopt;
    // The database answers "application/octet-stream" for what it does not know, with the
    // guess marked uncertain; that is an identifier without a MIME type of its own.
    FileType type{contentType.get(), std::nullopt};
    if (!uncertain) {
        if (GCharPtr mime{g_content_type_get_mime_type(contentType.get())})
            type.mimeType = mime.get();
    }
    return type;
}

std::optional<uint64_t> GioFileTypes::freeSpace(const std::string& path)
{
    struct statvfs volume {};
    if (statvfs(path.c_str(), &volume) != 0)
        return std::nullopt;
    // The blocks an unprivileged process may still use, not those kept for root.
    return static_cast<uint64_t>(volume.f_bavail) * static_cast<uint64_t>(volume.f_frsize);
}

}  // namespace zarvel::platform::linux_backend
