// What the non-visual code asks of the user interface: message boxes, tray notices, the
// clipboard, repaints and the folder chooser. The windows install their implementation at start-up; tests install a
// recording fake. Without one, a safe default stands in that needs no display: message boxes are
// written to standard error and answered with their default button, notices go to standard
// error, the clipboard is a text in memory, repaints do nothing and the folder chooser is
// cancelled.
//
// The calls may come from any thread; an implementation passes them to its own UI thread as it
// needs. Install and uninstall only while no call is in progress (at start-up and shut-down).
#pragma once

#include <string>

#include "platform/Types.h"

// Buttons (the low four bits of the flags).
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
// Which button is the default one.
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;
// Modality and placement.
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

// Results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The button a box of these flags answers when it is just confirmed (MB_DEFBUTTONn picks the
// n-th button; one past the last button means the first).
int DefaultMessageBoxButton(UINT flags);

// The icon of a tray notice.
enum class TNoticeKind { None, Info, Warning, Error };

class IMessageBoxUi {
 public:
  virtual ~IMessageBoxUi() = default;
  // Shows text with caption (empty: the program's title), modal over owner (0 = the main window);
  // returns IDOK, IDYES ...
  virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) = 0;
};

class ITrayUi {
 public:
  virtual ~ITrayUi() = default;
  // A balloon of the tray icon, shown for seconds.
  virtual void ShowNotice(const std::string& title, const std::string& text, TNoticeKind kind, int seconds) = 0;
};

class IClipboardUi {
 public:
  virtual ~IClipboardUi() = default;
  virtual std::string GetClipboardText() = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
};

class IRepaintUi {
 public:
  virtual ~IRepaintUi() = default;
  // Redraw the window of a handle.
  virtual void Repaint(HWND window) = 0;
  // Redraw a named view ("TaskTree", "CategoryTree" ...); item names a row in it, -1 the whole view.
  virtual void RepaintView(const std::string& view, int item) = 0;
};

class IFolderUi {
 public:
  virtual ~IFolderUi() = default;
  // Lets the user choose a folder, modal over owner (0 = the main window). folder is where the
  // chooser starts (root when folder is empty); true with the chosen folder in it, false when the
  // user cancelled. Without a display nothing can be chosen: cancelled.
  virtual bool ChooseFolder(HWND owner, std::string& folder, const std::string& title, const std::string& root) {
    return false;
  }
};

class IUiHooks : public IMessageBoxUi, public ITrayUi, public IClipboardUi, public IRepaintUi, public IFolderUi {};

// Installs hooks for the whole process (null restores the default) and returns the ones that were
// installed before (null for the default). The object must outlive its installation.
IUiHooks* InstallUiHooks(IUiHooks* hooks);
// The installed hooks, or the default.
IUiHooks& UiHooks();

// The calls that the non-visual code makes.
int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags);
// A box with an OK button and the program's title as caption.
void ShowMessage(const std::string& text);
void ShowTrayNotice(const std::string& title, const std::string& text, TNoticeKind kind, int seconds);
std::string GetClipboardText();
void SetClipboardText(const std::string& text);
void RequestRepaint(HWND window);
void RequestRepaintView(const std::string& view, int item = -1);
bool ChooseFolder(HWND owner, std::string& folder, const std::string& title, const std::string& root);
