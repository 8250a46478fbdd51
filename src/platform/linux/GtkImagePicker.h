#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Camera.h"
#include "platform/Log.h"
#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

// The camera and the pickers on a Linux desktop or phone: the camera through the Camera
// portal and PipeWire (V4L2 nodes without a portal camera) in a capture window; the photo
// library and the saved-photos album through the file chooser (the FileChooser portal where
// there is one). The album is the user's XDG Pictures folder.
class GtkImagePicker : public ImagePicker {
public:
    // The album is the user's Pictures folder unless another is given.
    explicit GtkImagePicker(Log& log, std::filesystem::path album = defaultAlbumFolder());
    ~GtkImagePicker() override;

    bool isSourceTypeAvailable(PickerSourceType source) override;
    std::vector<std::string> availableMediaTypesForSourceType(PickerSourceType source) override;
    std::unique_ptr<PickerPresentation> present(PickerRequest request, PickerCallbacks callbacks) override;
    std::optional<std::filesystem::path> writeToSavedPhotosAlbum(const ImageBytes& bytes,
                                                                 const std::string& extension) override;

    static std::filesystem::path defaultAlbumFolder();
    const std::filesystem::path& albumFolder() const { return album_; }

private:
    static void onPortalProxy(GObject* source, GAsyncResult* result, gpointer self);
    bool portalHasCamera() const;

    Log& log_;
    std::filesystem::path album_;
    GRef<GCancellable> cancellable_;
    // The Camera portal, asked once in the background: the answer never makes anyone wait.
    GRef<GDBusProxy> cameraPortal_;
};

}  // namespace zarvel::platform::linux_backend
