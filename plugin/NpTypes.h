// The parts of the Netscape plug-in interface (Unix flavour, as browsers on this platform load it)
// that the plug-in uses: the instance and stream records, the two function tables and the
// result codes. The tables keep the browsers' slot order; slots this plug-in never calls or fills
// are plain pointers.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

using NPError = int16_t;
using NPReason = int16_t;
using NPBool = uint8_t;
using NPMIMEType = char*;

constexpr NPError NPERR_NO_ERROR = 0;
constexpr NPError NPERR_GENERIC_ERROR = 1;
constexpr NPError NPERR_INVALID_INSTANCE_ERROR = 2;
constexpr NPError NPERR_INVALID_FUNCTABLE_ERROR = 3;
constexpr NPError NPERR_OUT_OF_MEMORY_ERROR = 5;
constexpr NPError NPERR_INCOMPATIBLE_VERSION_ERROR = 8;

constexpr NPReason NPRES_DONE = 0;
constexpr NPReason NPRES_NETWORK_ERR = 1;
constexpr NPReason NPRES_USER_BREAK = 2;

// An instance: pdata belongs to the plug-in, ndata to the browser.
struct NPP_t {
  void* pdata;
  void* ndata;
};
using NPP = NPP_t*;

struct NPStream {
  void* pdata;
  void* ndata;
  const char* url;
  uint32_t end;
  uint32_t lastmodified;
  void* notifyData;
  const char* headers;
};

struct NPSavedData {
  int32_t len;
  void* buf;
};

struct NPRect {
  uint16_t top;
  uint16_t left;
  uint16_t bottom;
  uint16_t right;
};

struct NPWindow {
  void* window;
  int32_t x;
  int32_t y;
  uint32_t width;
  uint32_t height;
  NPRect clipRect;
  void* ws_info;
  int32_t type;
};

// The plug-in's entry points, called by the browser.
using NPP_NewProcPtr = NPError (*)(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc, char* argn[],
                                   char* argv[], NPSavedData* saved);
using NPP_DestroyProcPtr = NPError (*)(NPP instance, NPSavedData** save);
using NPP_SetWindowProcPtr = NPError (*)(NPP instance, NPWindow* window);
using NPP_NewStreamProcPtr = NPError (*)(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable,
                                         uint16_t* stype);
using NPP_DestroyStreamProcPtr = NPError (*)(NPP instance, NPStream* stream, NPReason reason);
using NPP_URLNotifyProcPtr = void (*)(NPP instance, const char* url, NPReason reason, void* notifyData);

struct NPPluginFuncs {
  uint16_t size;
  uint16_t version;
  NPP_NewProcPtr newp;
  NPP_DestroyProcPtr destroy;
  NPP_SetWindowProcPtr setwindow;
  NPP_NewStreamProcPtr newstream;
  NPP_DestroyStreamProcPtr destroystream;
  void* asfile;
  void* writeready;
  void* write;
  void* print;
  void* event;
  NPP_URLNotifyProcPtr urlnotify;
  void* javaClass;
  void* getvalue;
  void* setvalue;
};

// The browser's services, called by the plug-in.
using NPN_DestroyStreamProcPtr = NPError (*)(NPP instance, NPStream* stream, NPReason reason);
using NPN_MemAllocProcPtr = void* (*)(uint32_t size);
using NPN_MemFreeProcPtr = void (*)(void* ptr);

struct NPNetscapeFuncs {
  uint16_t size;
  uint16_t version;  // major in the high byte, minor in the low byte
  void* geturl;
  void* posturl;
  void* requestread;
  void* newstream;
  void* write;
  NPN_DestroyStreamProcPtr destroystream;
  void* status;
  void* uagent;
  NPN_MemAllocProcPtr memalloc;
  NPN_MemFreeProcPtr memfree;
  void* memflush;
  void* reloadplugins;
  void* getJavaEnv;
  void* getJavaPeer;
  void* geturlnotify;
  void* posturlnotify;
  void* getvalue;
  void* setvalue;
};

// True when a table of the given size holds the slot that ends at end.
constexpr bool NpTableHolds(uint16_t size, size_t end) { return size >= end; }

}  // extern "C"
