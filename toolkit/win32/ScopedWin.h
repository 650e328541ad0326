/*
 * Each class takes one handle in its constructor and gives it back in its destructor with the
 * matching call: ReleaseDC for GetDC, DeleteDC for CreateCompatibleDC, DeleteObject for a GDI
 * object, EndPaint for BeginPaint. None can be copied, and only ScopedGdiObj can be moved. Locals
 * are destroyed in reverse order, so a ScopedSelectObject declared after its DC puts the old
 * object back before that DC is released.
 */
#pragma once
// Ten-line owners of GDI and USER handles, so that every path out of a paint
// handler (an exception included) gives back what it took.
#include <windows.h>

namespace velmor::vcl::win32 {

class ScopedGetDC {
 public:
  // GetDC(nullptr) gives the screen's DC, as MeasureText uses it; a failed GetDC leaves hdc_ null,
  // and the destructor then releases nothing.
  explicit ScopedGetDC(HWND hwnd) : hwnd_(hwnd), hdc_(::GetDC(hwnd)) {}
  ~ScopedGetDC() {
    if (hdc_ != nullptr) ::ReleaseDC(hwnd_, hdc_);
  }
  ScopedGetDC(const ScopedGetDC&) = delete;
  ScopedGetDC& operator=(const ScopedGetDC&) = delete;
  operator HDC() const { return hdc_; }

 private:
  HWND hwnd_;
  HDC hdc_;
};

class ScopedCompatibleDC {
 public:
  explicit ScopedCompatibleDC(HDC like) : hdc_(::CreateCompatibleDC(like)) {}
  ~ScopedCompatibleDC() {
    if (hdc_ != nullptr) ::DeleteDC(hdc_);
  }
  ScopedCompatibleDC(const ScopedCompatibleDC&) = delete;
  ScopedCompatibleDC& operator=(const ScopedCompatibleDC&) = delete;
  operator HDC() const { return hdc_; }

 private:
  HDC hdc_;
};

// Selects an object into a DC and puts the previous one back.
class ScopedSelectObject {
 public:
  ScopedSelectObject(HDC hdc, HGDIOBJ object) : hdc_(hdc), previous_(::SelectObject(hdc, object)) {}
  ~ScopedSelectObject() {
    // SelectObject returns null or HGDI_ERROR when it fails; then nothing was swapped, so nothing
    // is put back.
    if (previous_ != nullptr && previous_ != HGDI_ERROR) ::SelectObject(hdc_, previous_);
  }
  ScopedSelectObject(const ScopedSelectObject&) = delete;
  ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

 private:
  HDC hdc_;
  HGDIOBJ previous_;
};

template <class T>
class ScopedGdiObj {
 public:
  explicit ScopedGdiObj(T object = nullptr) : object_(object) {}
  ~ScopedGdiObj() {
    if (object_ != nullptr) ::DeleteObject(object_);
  }
  // Moving empties the source, so exactly one owner deletes the object; this is what lets a
  // std::map hold brushes by value.
  ScopedGdiObj(ScopedGdiObj&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  ScopedGdiObj& operator=(ScopedGdiObj&&) = delete;
  ScopedGdiObj(const ScopedGdiObj&) = delete;
  ScopedGdiObj& operator=(const ScopedGdiObj&) = delete;
  T get() const { return object_; }
  operator T() const { return object_; }

 private:
  T object_;
};

class ScopedPaint {
 public:
  explicit ScopedPaint(HWND hwnd) : hwnd_(hwnd), hdc_(::BeginPaint(hwnd, &ps_)) {}
  ~ScopedPaint() { ::EndPaint(hwnd_, &ps_); }
  ScopedPaint(const ScopedPaint&) = delete;
  ScopedPaint& operator=(const ScopedPaint&) = delete;
  operator HDC() const { return hdc_; }
  // The update rectangle that BeginPaint filled in, in client coordinates.
  const RECT& Area() const { return ps_.rcPaint; }

 private:
  HWND hwnd_;
  PAINTSTRUCT ps_{};
  HDC hdc_;
};

}  // namespace velmor::vcl::win32
