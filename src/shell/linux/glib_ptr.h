// Small owning handles for GLib-family objects, so that no unref is written by hand.
#pragma once

#include <glib-object.h>

#include <memory>

namespace shell {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFreeDeleter {
    void operator()(gpointer data) const { g_free(data); }
};
struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GBytesDeleter {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct GVariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};

// Owns one reference to a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return).
template <class T>
GObjectPtr<T> adopt(T* object) { return GObjectPtr<T>(object); }

// Adds a reference to an object owned elsewhere (a "transfer none" return).
template <class T>
GObjectPtr<T> retain(T* object) { return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }

using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

}  // namespace shell
