#pragma once
// An owning handle for a GLib reference kept in a member or handed on past a
// scope; a reference that ends with its scope uses g_autoptr / g_autofree.

#include <glib-object.h>

#include <memory>

namespace velmorin {

// Gives the held reference back with `Unref`.
template <auto Unref>
struct GlibUnref {
  template <class T>
  void operator()(T* pointer) const {
    Unref(pointer);
  }
};

// Owns one reference of a GObject.
template <class T>
using GObjectRef = std::unique_ptr<T, GlibUnref<g_object_unref>>;

// Owns one reference of a boxed type that `Unref` gives back.
template <class T, void (*Unref)(T*)>
using GBoxedRef = std::unique_ptr<T, GlibUnref<Unref>>;

}  // namespace velmorin
