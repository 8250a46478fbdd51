/*
 * Offers the camera, the photo library and the saved-photos album to a picker request on a GTK
 * desktop, and saves images into the album. At construction, GtkImagePicker asks the session bus
 * for the Camera portal in the background. Until that proxy arrives, or if it never does, the
 * camera comes from the first V4L2 capture node. present() returns a FileChooserPresentation for
 * library and album, or a CameraPresentation that gets portal access or opens the node and then
 * shows a CaptureWindow. A presentation reports through the request's callbacks with a picked file
 * or still, a cancel, or an unavailable source. dismiss() or destruction tears it down and drops
 * late answers.
 */
#include "platform/linux/GtkImagePicker.h"

#include <gtk/gtk.h>
#include <libportal-gtk4/portal-gtk4.h>

#include <algorithm>
#include <system_error>

#include "platform/NumberedFiles.h"
#include "platform/linux/CaptureWindow.h"

namespace zarvel::platform::linux_backend {

namespace {

// The application's active window, or null when the default application is not a GtkApplication or
// has no window. Dialogs and portal requests are parented to it.
GtkWindow* applicationWindow()
{
    GApplication* application = g_application_get_default();
    return GTK_IS_APPLICATION(application) ? gtk_application_get_active_window(GTK_APPLICATION(application)) : nullptr;
}

// True when the request's mediaTypes lists this type as an exact string match.
bool offers(const PickerRequest& request, const char* type)
{
    return std::find(request.mediaTypes.begin(), request.mediaTypes.end(), type) != request.mediaTypes.end();
}

// Guesses from the file name alone, with no data read, so the extension decides. A file named
// clip.mp4 is guessed as video/mp4 and counts as a movie, while an unknown extension does not.
bool isMovie(const std::string& path)
{
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
    gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    bool movie = mime && g_str_has_prefix(mime, "video/");
    g_free(mime);
    g_free(type);
    return movie;
}

// The library or the album in the file chooser, filtered to what the request offers.
class FileChooserPresentation : public PickerPresentation {
public:
    // Opens the native chooser at once; the response handler is the only way a result comes back.
    FileChooserPresentation(const PickerRequest& request, PickerCallbacks callbacks,
                            const std::filesystem::path& albumFolder)
        : callbacks_(std::move(callbacks))
    {
        bool album = request.sourceType == PickerSourceType::SavedPhotosAlbum;
        // The title follows the source type, and the dialog is modal over the active window. The
        // native variant lets the FileChooser portal show the dialog where one runs.
        chooser_ = gtk_file_chooser_native_new(album ? "Choose from Saved Photos" : "Choose from Photo Library",
                                               applicationWindow(), GTK_FILE_CHOOSER_ACTION_OPEN, "_Choose",
                                               "_Cancel");
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser_), TRUE);
        GtkFileFilter* filter = gtk_file_filter_new();
        // The filter name follows the offered types: movie alone gives Videos, movie with image
        // gives Pictures and videos, and anything else gives Pictures.
        gtk_file_filter_set_name(filter, offers(request, kUTTypeMovie) && !offers(request, kUTTypeImage) ? "Videos"
                                 : offers(request, kUTTypeMovie)                                        ? "Pictures and videos"
                                                                                                        : "Pictures");
        if (offers(request, kUTTypeImage))
            gtk_file_filter_add_mime_type(filter, "image/*");
        if (offers(request, kUTTypeMovie))
            gtk_file_filter_add_mime_type(filter, "video/*");
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser_), filter);
        // The chooser holds its own reference to the filter, so this one is dropped.
        g_object_unref(filter);
        // Only the album starts in the album folder; the library opens wherever the chooser opens
        // by itself.
        if (album) {
            GFile* folder = g_file_new_for_path(albumFolder.c_str());
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser_), folder, nullptr);
            g_object_unref(folder);
        }
        // The handler id is kept so dismiss() can disconnect it before destroying the dialog.
        response_ = g_signal_connect(chooser_, "response", G_CALLBACK(onResponse), this);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_));
    }
    ~FileChooserPresentation() override { dismiss(); }

    // chooser_ is nulled on the first call, so the destructor's call after an explicit dismiss
    // does nothing.
    void dismiss() override
    {
        if (!chooser_)
            return;
        // Disconnecting first keeps the destroy from delivering a response to a presentation being
        // torn down.
        g_signal_handler_disconnect(chooser_, response_);
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser_));
        g_object_unref(std::exchange(chooser_, nullptr));
    }

private:
    // Only an accepted response with a local path picks anything. Cancel, close, or a file with no
    // local path (g_file_get_path gives null) all end as didCancel.
    static void onResponse(GtkNativeDialog* dialog, int response, gpointer data)
    {
        auto* self = static_cast<FileChooserPresentation*>(data);
        std::string path;
        if (response == GTK_RESPONSE_ACCEPT) {
            if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
                gchar* local = g_file_get_path(file);
                path = local ? local : "";
                g_free(local);
                g_object_unref(file);
            }
        }
        // The callbacks are copied and the dialog dismissed before either callback runs, so a
        // callback that destroys this presentation leaves nothing of it to touch.
        auto callbacks = self->callbacks_;
        self->dismiss();
        if (path.empty()) {
            callbacks.didCancel();
            return;
        }
        PickedMedia media;
        // A movie goes out as a file URI in mediaUrl; anything else is an image passed as a plain
        // path in imageFile.
        if (isMovie(path)) {
            media.mediaType = kUTTypeMovie;
            gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
            media.mediaUrl = uri ? uri : "";
            g_free(uri);
        } else {
            media.mediaType = kUTTypeImage;
            media.imageFile = path;
        }
        callbacks.didFinishPicking(std::move(media));
    }

    PickerCallbacks callbacks_;
    GtkFileChooserNative* chooser_ = nullptr;
    gulong response_ = 0;
};

// The camera: asks the portal for it when the portal has one (the user answers), else opens
// the first V4L2 capture node; then the capture window.
class CameraPresentation : public PickerPresentation {
public:
    // Without a portal camera it opens the first V4L2 node straight away. With one, it asks the
    // portal and waits for onAccess.
    CameraPresentation(const PickerRequest& request, PickerCallbacks callbacks, bool viaPortal, Log& log)
        : callbacks_(std::move(callbacks)), allowsEditing_(request.allowsEditing), log_(log),
          cancellable_(GRef<GCancellable>::adopt(g_cancellable_new()))
    {
        if (!viaPortal) {
            // An origin of fd -1 with a node path means no PipeWire stream, so the node itself is
            // opened.
            auto nodes = videoCaptureNodes();
            // No node means no camera. The report is deferred so the caller does not hear of it
            // before present() returns.
            if (nodes.empty())
                unavailableLater("no camera device");
            else
                open(CameraOrigin{-1, nodes.front()});
            return;
        }
        // The portal object is kept for the presentation's life, because onAccess later uses it to
        // open the PipeWire remote.
        portal_ = GRef<XdpPortal>::adopt(xdp_portal_new());
        // Without an active window, the request goes out with no parent.
        XdpParent* parent = applicationWindow() ? xdp_parent_new_gtk(applicationWindow()) : nullptr;
        // The AccessWait lives on the heap until onAccess frees it. It holds its own reference to
        // the cancellable, so the check there still works after this presentation is destroyed.
        xdp_portal_access_camera(portal_.get(), parent, XDP_CAMERA_FLAG_NONE, cancellable_.get(), onAccess,
                                 new AccessWait{cancellable_, this});
        if (parent)
            xdp_parent_free(parent);
    }
    ~CameraPresentation() override { dismiss(); }

    // Cancelling first turns any later portal answer into a no-op. A pending unavailable report is
    // removed so it cannot fire, and resetting window_ closes the capture window. Calling this
    // again changes nothing.
    void dismiss() override
    {
        g_cancellable_cancel(cancellable_.get());
        if (idle_)
            g_source_remove(std::exchange(idle_, 0));
        window_.reset();
    }

private:
    // The portal's answer finds the presentation through this: dismissing it cancels the
    // cancellable first, so a cancelled one means the presentation may be gone.
    struct AccessWait {
        GRef<GCancellable> dismissed;
        CameraPresentation* presentation;
    };

    // Runs once per access request and takes ownership of the AccessWait.
    static void onAccess(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<AccessWait> wait(static_cast<AccessWait*>(data));
        GError* error = nullptr;
        gboolean granted = xdp_portal_access_camera_finish(XDP_PORTAL(source), result, &error);
        // A refusal comes back as "cancelled" too (the user cancelled the portal's dialog):
        // only our own cancellable says the presentation is gone.
        if (g_cancellable_is_cancelled(wait->dismissed.get())) {
            g_clear_error(&error);
            return;
        }
        // When there is an error, its message becomes the reported reason; a refusal with no error
        // reads as "the camera was refused".
        auto* self = wait->presentation;
        std::string reason = error ? error->message : "the camera was refused";
        g_clear_error(&error);
        // Access granted but no stream fd (a negative result) is reported with its own reason.
        int fd = granted ? xdp_portal_open_pipewire_remote_for_camera(XDP_PORTAL(source)) : -1;
        if (fd < 0) {
            self->unavailable(granted ? "the portal opened no camera stream" : reason);
            return;
        }
        // The PipeWire fd goes into the origin with no node path.
        self->open(CameraOrigin{fd, {}});
    }

    // Builds the capture window around a CameraSource. A still becomes an image with originalImage
    // and the optional crop, and never imageFile.
    void open(CameraOrigin origin)
    {
        CaptureWindow::Callbacks windowCallbacks;
        // The capture lambda holds a copy of the callbacks rather than this, so a capture is
        // reported even if reporting destroys the presentation.
        auto callbacks = callbacks_;
        windowCallbacks.captured = [callbacks](Picture still, std::optional<RectF> crop) {
            PickedMedia media;
            media.mediaType = kUTTypeImage;
            media.originalImage = std::move(still);
            media.cropRect = crop;
            callbacks.didFinishPicking(std::move(media));
        };
        windowCallbacks.cancelled = callbacks.didCancel;
        // Failures from the window or the source go through unavailableLater and never reach the
        // caller directly.
        windowCallbacks.failed = [this](const std::string& reason) { unavailableLater(reason); };
        auto source = std::make_unique<CameraSource>(origin, [this](const std::string& reason) {
            unavailableLater(reason);
        });
        window_ = std::make_unique<CaptureWindow>(std::move(source), allowsEditing_, std::move(windowCallbacks));
        window_->show();
    }

    // From the main loop, so that no one hears of it from inside present() or a GStreamer call.
    void unavailableLater(const std::string& reason)
    {
        // Only one report waits at a time: while one is pending, a second reason is dropped and
        // the first is reported.
        if (idle_)
            return;
        reason_ = reason;
        idle_ = g_idle_add(
            [](gpointer data) -> gboolean {
                auto* self = static_cast<CameraPresentation*>(data);
                // idle_ is cleared before reporting because unavailable() may destroy this
                // presentation. Returning G_SOURCE_REMOVE ends the source without it being touched
                // again.
                self->idle_ = 0;
                self->unavailable(self->reason_);
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // Logs, closes any capture window, then tells the caller. The callbacks are copied first
    // because the call may destroy this presentation.
    void unavailable(const std::string& reason)
    {
        log_.write("Camera: " + reason);
        auto callbacks = callbacks_;
        window_.reset();
        callbacks.sourceUnavailable();
    }

    PickerCallbacks callbacks_;
    bool allowsEditing_;
    Log& log_;
    GRef<GCancellable> cancellable_;
    GRef<XdpPortal> portal_;
    std::unique_ptr<CaptureWindow> window_;
    guint idle_ = 0;
    std::string reason_;
};

}  // namespace

GtkImagePicker::GtkImagePicker(Log& log, std::filesystem::path album)
    : log_(log), album_(std::move(album)), cancellable_(GRef<GCancellable>::adopt(g_cancellable_new()))
{
    // Not started for this: a running portal answers (and one that starts later is noticed), an
    // absent one costs nothing.
    auto flags = GDBusProxyFlags(G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS | G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START);
    // The proxy arrives later in onPortalProxy. cancellable_ lets the destructor turn a late
    // arrival into a cancelled result.
    g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, flags, nullptr,
                             "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                             "org.freedesktop.portal.Camera", cancellable_.get(), onPortalProxy, this);
}

GtkImagePicker::~GtkImagePicker()
{
    // A proxy still being built then finishes as cancelled, so onPortalProxy returns without
    // touching the destroyed picker.
    g_cancellable_cancel(cancellable_.get());
}

// Stores the proxy only on success. On failure, including cancellation after destruction, data is
// never read.
void GtkImagePicker::onPortalProxy(GObject*, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, &error);
    if (!proxy) {
        // Cancelled (the picker is gone) or no session bus: no portal camera either way.
        g_error_free(error);
        return;
    }
    static_cast<GtkImagePicker*>(data)->cameraPortal_ = GRef<GDBusProxy>::adopt(proxy);
}

// Reads IsCameraPresent from the proxy's property cache, with no bus call. The answer is false
// until the proxy has arrived, when the property is absent, and when it is not a boolean.
bool GtkImagePicker::portalHasCamera() const
{
    if (!cameraPortal_)
        return false;
    GVariant* present = g_dbus_proxy_get_cached_property(cameraPortal_.get(), "IsCameraPresent");
    bool has = present && g_variant_is_of_type(present, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(present);
    if (present)
        g_variant_unref(present);
    return has;
}

// Every source needs a display. Library and album then always count; the camera counts only with a
// portal camera or a V4L2 node.
bool GtkImagePicker::isSourceTypeAvailable(PickerSourceType source)
{
    if (!gdk_display_get_default())
        return false;
    if (source != PickerSourceType::Camera)
        return true;
    return portalHasCamera() || !videoCaptureNodes().empty();
}

// The camera offers images only, since the capture window delivers stills; library and album offer
// images and movies. An unavailable source gives an empty list.
std::vector<std::string> GtkImagePicker::availableMediaTypesForSourceType(PickerSourceType source)
{
    if (!isSourceTypeAvailable(source))
        return {};
    if (source == PickerSourceType::Camera)
        return {kUTTypeImage};
    return {kUTTypeImage, kUTTypeMovie};
}

// The camera's choice between portal and node is made here, from whatever portalHasCamera() says
// at this moment.
std::unique_ptr<PickerPresentation> GtkImagePicker::present(PickerRequest request, PickerCallbacks callbacks)
{
    // A desktop has no popover for a file chooser: library and album show as a dialog either way.
    if (request.sourceType == PickerSourceType::Camera)
        return std::make_unique<CameraPresentation>(request, std::move(callbacks), portalHasCamera(), log_);
    return std::make_unique<FileChooserPresentation>(request, std::move(callbacks), album_);
}

std::filesystem::path GtkImagePicker::defaultAlbumFolder()
{
    // Uses the XDG Pictures directory, or Pictures under the home directory when none is
    // configured.
    const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    return pictures ? std::filesystem::path(pictures) : std::filesystem::path(g_get_home_dir()) / "Pictures";
}

std::optional<std::filesystem::path> GtkImagePicker::writeToSavedPhotosAlbum(const ImageBytes& bytes,
                                                                             const std::string& extension)
{
    const auto& folder = album_;
    std::error_code error;
    // Missing parent folders are created too. Success is judged by the write below, not by this
    // call.
    std::filesystem::create_directories(folder, error);
    // Writes a file named with the IMG_ prefix and the given extension, with mode 0644. The result
    // holds either the written path or an error message; an error is logged and turned into
    // nullopt.
    auto written = writeNumberedFile(folder, "IMG_", extension, bytes, 0644);
    if (auto* path = std::get_if<std::filesystem::path>(&written))
        return *path;
    log_.write("Could not save to photo album: " + std::get<std::string>(written));
    return std::nullopt;
}

}  // namespace zarvel::platform::linux_backend
