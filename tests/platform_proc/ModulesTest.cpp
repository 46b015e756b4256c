/*
 * Checks how Windows-style module names become shared object paths, and how loading, symbol
 * lookup, reference counting and the error text behave. The real loads take ProcTestModule from
 * the folder of the running test program. SetAppDir moves that folder for later calls too, so the
 * test that changes it sets it back. ModuleError speaks of the calling thread's latest module
 * call, so a check of it must come straight after the call it belongs to.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/Files.h"
#include "platform/Modules.h"

namespace {

std::string ExeFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink does not terminate the text, so the length comes from n; a failure gives an empty
  // string.
  std::string p(buf, n > 0 ? static_cast<size_t>(n) : 0);
  // Keeps the trailing slash. Without any slash, npos + 1 wraps to 0 and the result is empty.
  return p.substr(0, p.rfind('/') + 1);
}

TEST(Modules, NamesMapToSharedObjectsInTheProgramFolder) {
  const std::string dir = ExeFolder();
  struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"Ravelin.dll", dir + "libRavelin.so"},
      {"Ravelin", dir + "libRavelin.so"},
      {"Quenmar.DLL", dir + "libQuenmar.so"},
      {"/opt/lib/Keplin.dll", "/opt/lib/libKeplin.so"},
      {"plugins/Tolvane.dll", dir + "plugins/libTolvane.so"},
      {"plugins\\Tolvane.dll", dir + "plugins/libTolvane.so"},
      {"libVostrel.so", dir + "libVostrel.so"},
      {"my.module.dll", dir + "libmy.module.so"},
  };
  // A .dll ending is dropped in either case and "lib" goes before the last path part, so
  // plugins\Tolvane.dll ends in plugins/libTolvane.so.
  for (const auto& c : cases) EXPECT_EQ(ModuleFileName(c.name), c.file) << c.name;

  // The program folder is AppDir, wherever tests point it.
  SetAppDir("/srv/app");
  EXPECT_EQ(ModuleFileName("Ravelin.dll"), "/srv/app/libRavelin.so");
  // The module does exist in the real program folder, so this failure shows that the new folder
  // was used.
  EXPECT_EQ(LoadLibrary("ProcTestModule.dll"), nullptr);
  EXPECT_NE(ModuleError().find("/srv/app/libProcTestModule.so"), std::string::npos) << ModuleError();
  SetAppDir("");
  EXPECT_EQ(ModuleFileName("Ravelin.dll"), dir + "libRavelin.so");
}

TEST(Modules, LoadsByWindowsNameAndResolvesEntryPoints) {
  HMODULE h = LoadLibrary("ProcTestModule.dll");
  ASSERT_NE(h, nullptr) << ModuleError();
  EXPECT_EQ(ModuleError(), "");
  auto add = GetProc<int (*)(int, int)>(h, "ProcTestAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(40, 2), 42);

  // Loading again (with the folder given, as "program folder + name") gives the same handle.
  HMODULE again = LoadLibrary(ExeFolder() + "ProcTestModule.dll");
  EXPECT_EQ(again, h);
  EXPECT_TRUE(FreeLibrary(again));
  // The first reference still holds the library.
  auto name = GetProc<const char* (*)()>(h, "ProcTestName");
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name(), "ProcTestModule");
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(Modules, MissingSymbolGivesNullWithTheLoaderText) {
  TModule m("ProcTestModule");
  ASSERT_TRUE(m.Loaded()) << ModuleError();
  for (const char* sym : {"NoSuchEntryPoint", "ProcTestHidden", ""}) {
    EXPECT_EQ(m.Proc<int (*)()>(sym), nullptr) << sym;
    EXPECT_NE(ModuleError(), "") << sym;
  }
  // Asked again because the loop ended with the empty name, whose error text has replaced this
  // one.
  EXPECT_EQ(m.Proc<int (*)()>("ProcTestHidden"), nullptr);
  EXPECT_NE(ModuleError().find("ProcTestHidden"), std::string::npos) << ModuleError();
  // A success clears the text again.
  EXPECT_NE(m.Proc<int (*)(int, int)>("ProcTestAdd"), nullptr);
  EXPECT_EQ(ModuleError(), "");
}

TEST(Modules, MissingLibraryGivesNullWithTheLoaderText) {
  for (const char* name : {"NoSuchLibrary.dll", "/nonexistent/folder/X.dll", "", "folder/"}) {
    EXPECT_EQ(LoadLibrary(name), nullptr) << name;
    EXPECT_NE(ModuleError(), "") << name;
  }
  EXPECT_EQ(LoadLibrary("NoSuchLibrary.dll"), nullptr);
  EXPECT_NE(ModuleError().find("libNoSuchLibrary.so"), std::string::npos) << ModuleError();

  TModule none("NoSuchLibrary");
  EXPECT_FALSE(none.Loaded());
  EXPECT_EQ(none.Proc<int (*)()>("ProcTestAdd"), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "ProcTestAdd"), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(Modules, ErrorTextIsPerThread) {
  EXPECT_EQ(LoadLibrary("NoSuchLibrary.dll"), nullptr);
  std::string other = "unset";
  // This thread has made no module call, so the failure above must not show in it.
  std::thread([&] { other = ModuleError(); }).join();
  EXPECT_EQ(other, "");
  EXPECT_NE(ModuleError(), "");
}

}  // namespace
