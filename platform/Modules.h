// Loading of the system's shared libraries by their Windows-style names. "X.dll" and "X" name the
// file libX.so in the program folder (a name with a folder keeps its folder and only the file
// name is mapped). A library or entry point that is missing gives a null result: callers leave
// the features that need it off. The loader's text for the last failure on this thread is kept.
#pragma once

#include <string>
#include <string_view>

using HMODULE = void*;

// The file that LoadLibrary opens for a name: "Ravelin.dll" → <AppDir>/libRavelin.so,
// "dir/Keplin.DLL" → dir/libKeplin.so (relative folders count from the program folder); a name
// that already ends in ".so" is used as it stands.
std::string ModuleFileName(std::string_view name);

// Opens the library (or takes one more reference to it when it is already loaded, giving the same
// handle). Null when the file is missing or cannot be loaded.
HMODULE LoadLibrary(std::string_view name);
// The address of an exported entry point; null when the module or the symbol is missing.
void* GetProcAddress(HMODULE module, std::string_view symbol);
// Drops one reference; false for a null handle or when the loader refuses.
bool FreeLibrary(HMODULE module);
// The loader's text for the last failure of LoadLibrary, GetProcAddress or FreeLibrary on this
// thread ("" after a success).
std::string ModuleError();

// Fetches an entry point as a typed function pointer:
//   auto fn = GetProc<int (*)(HWND)>(module, "MonitorRtmpSocket"); if (fn) fn(wnd);
template <typename Fn>
Fn GetProc(HMODULE module, std::string_view symbol) {
  return reinterpret_cast<Fn>(GetProcAddress(module, symbol));
}

// Owns one reference to a library for its lifetime.
class TModule {
 public:
  TModule() = default;
  explicit TModule(std::string_view name) : handle_(LoadLibrary(name)) {}
  ~TModule() { Reset(); }
  TModule(const TModule&) = delete;
  TModule& operator=(const TModule&) = delete;
  TModule(TModule&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
  TModule& operator=(TModule&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = o.handle_;
      o.handle_ = nullptr;
    }
    return *this;
  }

  bool Loaded() const { return handle_ != nullptr; }
  explicit operator bool() const { return Loaded(); }
  HMODULE Handle() const { return handle_; }
  template <typename Fn>
  Fn Proc(std::string_view symbol) const {
    return GetProc<Fn>(handle_, symbol);
  }
  void Reset() {
    if (handle_) FreeLibrary(handle_);
    handle_ = nullptr;
  }

 private:
  HMODULE handle_ = nullptr;
};
