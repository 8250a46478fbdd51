#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace zarvel::platform::linux_backend {

// Owns one reference to a GObject. adopt() takes over a reference the caller already
// holds (what a *_new() function returns); retain() adds one of its own.
template <typename T>
class GRef {
public:
    GRef() = default;
    static GRef adopt(T* object) { return GRef(object); }
    static GRef retain(T* object) { return GRef(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }

    GRef(const GRef& other) : object_(other.object_) { if (object_) g_object_ref(object_); }
    GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GRef& operator=(GRef other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GRef()
    {
        if (object_)
            g_object_unref(object_);
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() { GRef().swap(*this); }
    void swap(GRef& other) noexcept { std::swap(object_, other.object_); }

private:
    explicit GRef(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// Owners for the plain GLib allocations that come back from GObject APIs.
struct GFreeDeleter {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

}  // namespace zarvel::platform::linux_backend
