#pragma once
// Owning handles for GLib objects used by the Linux backend.

#include <glib-object.h>

#include <memory>

namespace axo::platforma {

struct ZwolnijGObject {
  void operator()(gpointer obiekt) const {
    if (obiekt != nullptr) g_object_unref(obiekt);
  }
};
template <typename T>
using GObiekt = std::unique_ptr<T, ZwolnijGObject>;

struct ZwolnijGError {
  void operator()(GError* blad) const { g_error_free(blad); }
};
using GBlad = std::unique_ptr<GError, ZwolnijGError>;

struct ZwolnijGBytes {
  void operator()(GBytes* dane) const { g_bytes_unref(dane); }
};
using GDane = std::unique_ptr<GBytes, ZwolnijGBytes>;

}  // namespace axo::platforma
