// The browser plug-in NPBRASK: claims the download file types, hands the address of each embedded
// object to the main program and refuses every data stream, so the browser downloads nothing
// itself. It shows nothing.
#include <cstring>
#include <new>

#include "plugin/NpTypes.h"
#include "plugin/SrcHandOver.h"

#define NP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The types the plug-in claims, each with its file extent, as browsers read them at
// registration ("type:extents:description", separated by ";").
constexpr const char* kMimeDescription =
    "application/zip:zip:;"
    "application/x-gtar:tar:;"
    "application/x-tar:tar:;"
    "application/x-msdownload:exe:;"
    "application/x-zip-compressed:zip:;"
    "application/x-arj:arj:;"
    "application/x-rar-compressed:rar:";

constexpr uint16_t kPluginTableVersion = 9;

// What the plug-in keeps per instance. This platform has no window procedures to replace, so the
// window and the saved procedure stay empty; they are cleared when the instance ends.
struct TInstanceRecord {
  void* Window;
  uint16_t Mode;
  void* SavedWindowProc;
  void* Reserved;
};

// The browser's table, from NP_Initialize until NP_Shutdown.
NPNetscapeFuncs* g_browser = nullptr;
// The stream whose destruction the plug-in has asked for: when the browser reports that very
// destruction back through NPP_DestroyStream, it is not asked again.
thread_local NPStream* t_destroying = nullptr;

int BrowserMinor() { return g_browser ? (g_browser->version & 0xFF) : 0; }

NPError BrowserDestroyStream(NPP instance, NPStream* stream, NPReason reason) {
  if (!g_browser || BrowserMinor() < 8) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  if (!NpTableHolds(g_browser->size, offsetof(NPNetscapeFuncs, destroystream) + sizeof(void*)) ||
      !g_browser->destroystream)
    return NPERR_INCOMPATIBLE_VERSION_ERROR;
  NPStream* outer = t_destroying;
  t_destroying = stream;
  NPError r = g_browser->destroystream(instance, stream, reason);
  t_destroying = outer;
  return r;
}

void* BrowserMemAlloc(uint32_t size) {
  if (!g_browser || !NpTableHolds(g_browser->size, offsetof(NPNetscapeFuncs, memalloc) + sizeof(void*)) ||
      !g_browser->memalloc)
    return nullptr;
  return g_browser->memalloc(size);
}

void BrowserMemFree(void* p) {
  if (!p || !g_browser || !NpTableHolds(g_browser->size, offsetof(NPNetscapeFuncs, memfree) + sizeof(void*)) ||
      !g_browser->memfree)
    return;
  g_browser->memfree(p);
}

NPError PluginNew(NPMIMEType, NPP instance, uint16_t mode, int16_t argc, char* argn[], char* argv[], NPSavedData*) {
  const std::string folder = MainProgramFolder();
  OpenBackPage(folder);
  HandOverSrcUrl(folder, argc, argn, argv);
  if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
  void* memory = BrowserMemAlloc(sizeof(TInstanceRecord));
  if (!memory) return NPERR_OUT_OF_MEMORY_ERROR;
  auto* record = new (memory) TInstanceRecord{nullptr, mode, nullptr, nullptr};
  instance->pdata = record;
  return NPERR_NO_ERROR;
}

NPError PluginDestroy(NPP instance, NPSavedData**) {
  if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
  if (auto* record = static_cast<TInstanceRecord*>(instance->pdata)) {
    if (record->Window) {
      record->Window = nullptr;
      record->SavedWindowProc = nullptr;
    }
    // The record goes back to the browser with its instance.
    BrowserMemFree(record);
    instance->pdata = nullptr;
  }
  return NPERR_NO_ERROR;
}

NPError PluginSetWindow(NPP, NPWindow* window) {
  return window ? NPERR_NO_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

NPError PluginNewStream(NPP instance, NPMIMEType, NPStream* stream, NPBool, uint16_t*) {
  if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
  return BrowserDestroyStream(instance, stream, NPRES_USER_BREAK);
}

NPError PluginDestroyStream(NPP instance, NPStream* stream, NPReason reason) {
  if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
  if (stream && stream == t_destroying) return NPERR_NO_ERROR;
  return BrowserDestroyStream(instance, stream, reason);
}

void PluginUrlNotify(NPP, const char*, NPReason, void*) {}

// Fills the plug-in's table; 3 when the browser's table is too small for the slots filled.
NPError FillEntryPoints(NPPluginFuncs* funcs) {
  if (!funcs || !NpTableHolds(funcs->size, offsetof(NPPluginFuncs, javaClass) + sizeof(void*)))
    return NPERR_INVALID_FUNCTABLE_ERROR;
  funcs->version = kPluginTableVersion;
  funcs->newp = PluginNew;
  funcs->destroy = PluginDestroy;
  funcs->setwindow = PluginSetWindow;
  funcs->newstream = PluginNewStream;
  funcs->destroystream = PluginDestroyStream;
  funcs->asfile = nullptr;
  funcs->writeready = nullptr;
  funcs->write = nullptr;
  funcs->print = nullptr;
  funcs->event = nullptr;
  return NPERR_NO_ERROR;
}

}  // namespace

NP_EXPORT const char* NP_GetMIMEDescription(void) { return kMimeDescription; }

NP_EXPORT NPError NP_Initialize(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs) {
  if (!browserFuncs) return NPERR_INVALID_FUNCTABLE_ERROR;
  if (NPError r = FillEntryPoints(pluginFuncs); r != NPERR_NO_ERROR) return r;
  g_browser = browserFuncs;
  if ((browserFuncs->version >> 8) > 0) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  if ((browserFuncs->version & 0xFF) >= 9) {
    pluginFuncs->urlnotify = PluginUrlNotify;
    pluginFuncs->javaClass = nullptr;
  }
  return NPERR_NO_ERROR;
}

NP_EXPORT NPError NP_Shutdown(void) {
  g_browser = nullptr;
  return NPERR_NO_ERROR;
}
