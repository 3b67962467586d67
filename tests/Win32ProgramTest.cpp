// The Windows program file and the program run from it (under Wine in CI): what Windows reads
// from the file before the program starts, and the program started as a user would, under a
// file name of its own, found and read from outside through its windows.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/WinApi.h"
#include "tests/support/WaitLimit.h"
#include "tests/support/Win32Accessible.h"
#include "tests/support/Win32TestSupport.h"

namespace korvenel {
namespace {

using testing::ClassNameOf;
using testing::PressOk;
using testing::ReadMessageBox;
using testing::TMessageBoxView;
using testing::TopLevelWindowsOf;
using testing::WaitForMessageBox;
using testing::WaitLimit;
using testing::WindowText;

std::wstring ProgramFile() {
  return Widen(KORVENEL_PROGRAM_FILE);
}

// ---- The manifest --------------------------------------------------------------------------

BOOL CALLBACK AddResourceId(HMODULE, LPCWSTR, LPWSTR Name, LONG_PTR Ids) {
  reinterpret_cast<std::vector<ULONG_PTR>*>(Ids)->push_back(
      IS_INTRESOURCE(Name) ? reinterpret_cast<ULONG_PTR>(Name) : 0);
  return TRUE;
}

// The numbers of a module's resources of type Type; 0 for one with a name.
std::vector<ULONG_PTR> ResourceIds(HMODULE Module, LPCWSTR Type) {
  std::vector<ULONG_PTR> ids;
  EnumResourceNamesW(Module, Type, AddResourceId, reinterpret_cast<LONG_PTR>(&ids));
  return ids;
}

// The loader takes a program's manifest from resource 1 of type RT_MANIFEST, and only there.
TEST(Win32ProgramManifest, IsTheOneManifestResourceNumberedOne) {
  const HMODULE program = LoadLibraryExW(ProgramFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr) << SystemErrorText(GetLastError());
  EXPECT_EQ(ResourceIds(program, reinterpret_cast<LPCWSTR>(RT_MANIFEST)),
            (std::vector<ULONG_PTR>{1}));
  FreeLibrary(program);
}

// As the registry and manifests write a GUID, in capitals.
std::wstring GuidText(const GUID& Id) {
  wchar_t text[40] = {};
  swprintf(text, 40, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
           static_cast<unsigned long>(Id.Data1), Id.Data2, Id.Data3, Id.Data4[0], Id.Data4[1],
           Id.Data4[2], Id.Data4[3], Id.Data4[4], Id.Data4[5], Id.Data4[6], Id.Data4[7]);
  return text;
}

// An activation context made from the program file is the system's own reading of its
// manifest, as the loader reads it when the program starts: the manifest must parse, and say
// what it says in the places the system looks.
class TProgramContext {
 public:
  TProgramContext() {
    const std::wstring file = ProgramFile();
    ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = file.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    FContext = CreateActCtxW(&context);
  }
  ~TProgramContext() {
    if (Valid()) ReleaseActCtx(FContext);
  }
  TProgramContext(const TProgramContext&) = delete;
  TProgramContext& operator=(const TProgramContext&) = delete;

  bool Valid() const { return FContext != INVALID_HANDLE_VALUE; }

  // A setting of the manifest's windowsSettings; empty when it has none.
  std::wstring Setting(const wchar_t* Space, const wchar_t* Name) const {
    wchar_t value[64] = {};
    SIZE_T written = 0;
    if (!QueryActCtxSettingsW(0, FContext, Space, Name, value, 64, &written)) return {};
    return value;
  }

  template <class TInfo>
  bool Query(ULONG Class, TInfo& Info) const {
    return QueryActCtxW(0, FContext, nullptr, Class, &Info, sizeof Info, nullptr);
  }

  // The GUIDs of the systems the manifest names as supported. The answer is a count and the
  // elements, each a GUID and a kind, which systems since Windows 10 1903 (and Wine) follow
  // with the version tested, 8-byte aligned; the size written tells the two layouts apart.
  bool CompatibleSystems(std::set<std::wstring>& Systems) const {
    alignas(8) unsigned char answer[1024] = {};
    SIZE_T written = 0;
    if (!QueryActCtxW(0, FContext, nullptr, CompatibilityInformationInActivationContext, answer,
                      sizeof answer, &written))
      return false;
    DWORD count = 0;
    std::memcpy(&count, answer, sizeof count);
    size_t first = 0, stride = 0;
    if (written == 4 + count * 20) {
      first = 4, stride = 20;
    } else if (written == 8 + count * 32) {
      first = 8, stride = 32;
    } else {
      ADD_FAILURE() << "unknown compatibility layout: " << count << " elements in " << written
                    << " bytes";
      return true;
    }
    for (DWORD i = 0; i < count; ++i) {
      GUID id;
      ACTCTX_COMPATIBILITY_ELEMENT_TYPE type;
      std::memcpy(&id, answer + first + i * stride, sizeof id);
      std::memcpy(&type, answer + first + i * stride + sizeof id, sizeof type);
      EXPECT_EQ(type, ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) << i;
      Systems.insert(GuidText(id));
    }
    return true;
  }

 private:
  HANDLE FContext = INVALID_HANDLE_VALUE;
};

TEST(Win32ProgramManifest, RunsAsInvokerOnWindows7To11SystemDpiAware) {
  const TProgramContext context;
  ASSERT_TRUE(context.Valid()) << SystemErrorText(GetLastError());

  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
  ASSERT_TRUE(context.Query(RunlevelInformationInActivationContext, level))
      << SystemErrorText(GetLastError());
  EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
  EXPECT_EQ(level.UiAccess, 0u);

  std::set<std::wstring> systems;
  ASSERT_TRUE(context.CompatibleSystems(systems)) << SystemErrorText(GetLastError());
  EXPECT_EQ(systems, (std::set<std::wstring>{
                         L"{35138B9A-5D96-4FBD-8E2D-A2440225F93A}",  // Windows 7
                         L"{4A2F28E3-53B9-4441-BA9C-D69D4A4A6E38}",  // Windows 8
                         L"{1F676C76-80E1-4239-95BB-83D0F6D0DA78}",  // Windows 8.1
                         L"{8E0F7A12-BFB3-4FE8-B9A5-48FD50A15A9A}",  // Windows 10 and 11
                     }));

  EXPECT_EQ(context.Setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"),
            L"true");
  // System awareness only: a per-monitor setting would take precedence where Windows knows it.
  EXPECT_EQ(
      context.Setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
      L"");
}

// ---- The program started -------------------------------------------------------------------

// A copy of the program file named Name, in a folder of its own, started with its standard
// output and error going to a file; ended and removed with the object.
class TProgramRun {
 public:
  explicit TProgramRun(const std::wstring& Name) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static int runs = 0;
    FFolder = std::wstring(temp) + L"korvenel-program-test-" +
              std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++runs);
    CreateDirectoryW(FFolder.c_str(), nullptr);
    FFile = FFolder + L"\\" + Name;
    FOutput = FFolder + L"\\output.txt";
    if (!CopyFileW(ProgramFile().c_str(), FFile.c_str(), TRUE)) {
      ADD_FAILURE() << "cannot copy the program: " << SystemErrorText(GetLastError());
      return;
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE output = CreateFileW(FOutput.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    std::wstring command = L"\"" + FFile + L"\"";
    PROCESS_INFORMATION process{};
    if (CreateProcessW(FFile.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       FFolder.c_str(), &startup, &process)) {
      CloseHandle(process.hThread);
      FProcess = process.hProcess;
      FProcessId = process.dwProcessId;
    } else {
      ADD_FAILURE() << "cannot start the program: " << SystemErrorText(GetLastError());
    }
    CloseHandle(output);
  }

  ~TProgramRun() {
    if (FProcess) {
      if (!Ended()) {
        TerminateProcess(FProcess, 255);
        WaitForSingleObject(FProcess, 10000);
      }
      CloseHandle(FProcess);
    }
    DeleteFileW(FFile.c_str());
    DeleteFileW(FOutput.c_str());
    RemoveDirectoryW(FFolder.c_str());
  }
  TProgramRun(const TProgramRun&) = delete;
  TProgramRun& operator=(const TProgramRun&) = delete;

  DWORD ProcessId() const { return FProcessId; }
  bool Ended() const { return !FProcess || WaitForSingleObject(FProcess, 0) == WAIT_OBJECT_0; }

  // Waits until the program shows its window; then AppWindow is the application's window,
  // which has the task bar button, and Form the window it owns. False if it did not in time.
  bool WaitForWindows() {
    const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
    while (!Ended() && std::chrono::steady_clock::now() < deadline) {
      const std::vector<HWND> windows = TopLevelWindowsOf(FProcessId);
      for (const HWND app : windows) {
        if (ClassNameOf(app) != L"KorvenelApplication") continue;
        for (const HWND form : windows) {
          if (GetWindow(form, GW_OWNER) == app && IsWindowVisible(form)) {
            AppWindow = app;
            Form = form;
            return true;
          }
        }
      }
      Sleep(20);
    }
    return false;
  }

  // The exit code once the program has ended; STILL_ACTIVE if it did not in time.
  DWORD ExitCode() const {
    DWORD code = STILL_ACTIVE;
    if (FProcess && WaitForSingleObject(FProcess, 20000) == WAIT_OBJECT_0)
      GetExitCodeProcess(FProcess, &code);
    return code;
  }

  // What the program wrote to its standard output and error, its line ends as "\n".
  std::string Output() const {
    std::string text;
    if (FILE* file = _wfopen(FOutput.c_str(), L"rb")) {
      char buffer[512];
      for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, read);
      std::fclose(file);
    }
    std::erase(text, '\r');
    return text;
  }

  HWND AppWindow = nullptr;
  HWND Form = nullptr;

 private:
  std::wstring FFolder;
  std::wstring FFile;
  std::wstring FOutput;
  HANDLE FProcess = nullptr;
  DWORD FProcessId = 0;
};

struct TNameCase {
  const char* Name;
  const wchar_t* File;
  const wchar_t* Title;
};

void PrintTo(const TNameCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class TProgramNameTest : public ::testing::TestWithParam<TNameCase> {};

// The application's title, which the task bar shows, is the program file's name as it is
// spelt, whatever the ANSI code page can spell: letters of Latin-1 (which a Western code page
// has, but not as UTF-8), letters beyond it, and one outside the 16-bit plane. Letters beyond
// ASCII keep their case, as on Linux. The window class is named after it; the caption is the
// form's own.
TEST_P(TProgramNameTest, FileNameGivesTheApplicationsTitle) {
  const TNameCase name = GetParam();
  TProgramRun run(name.File);
  ASSERT_TRUE(run.WaitForWindows()) << "the program showed no window";
  EXPECT_EQ(WindowText(run.AppWindow), name.Title);
  EXPECT_EQ(ClassNameOf(run.Form), name.Title);
  EXPECT_EQ(WindowText(run.Form), L"Korvenel");
  PostMessageW(run.Form, WM_CLOSE, 0, 0);
  EXPECT_EQ(run.ExitCode(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TProgramNameTest,
    ::testing::Values(TNameCase{"Latin1", L"K\u00F6rvenel.exe", L"K\u00F6rvenel"},
                      TNameCase{"Capitals", L"K\u00D6RVENEL.exe", L"K\u00D6rvenel"},
                      TNameCase{"Greek", L"\u0393\u03B5\u03B9\u03AC.exe",
                                L"\u0393\u03B5\u03B9\u03AC"},
                      TNameCase{"Astral", L"Sort\U0001F4CA.EXE", L"Sort\U0001F4CA"}),
    [](const ::testing::TestParamInfo<TNameCase>& Info) { return Info.param.Name; });

// A fatal error of the running program (here the quit message, which ends its loop) shows in
// an error box captioned with the application's title, after the program's windows are gone,
// and on standard error, the program's own name before it in both; the program ends with code
// 1 once the box is closed.
TEST(Win32ProgramFatalError, ShowsInABoxUnderTheTitleAndOnStandardError) {
  TProgramRun run(L"K\u00D6RVENEL.exe");
  ASSERT_TRUE(run.WaitForWindows()) << "the program showed no window";
  const DWORD thread = GetWindowThreadProcessId(run.Form, nullptr);
  ASSERT_TRUE(PostThreadMessageW(thread, WM_QUIT, 0, 0)) << SystemErrorText(GetLastError());
  const HWND box = WaitForMessageBox(
      run.ProcessId(), [&] { return run.Ended(); }, WaitLimit);
  ASSERT_NE(box, nullptr) << "no box showed; exit code " << run.ExitCode();
  const TMessageBoxView view = ReadMessageBox(box);
  const bool windowsLeft = IsWindow(run.Form) || IsWindow(run.AppWindow);
  EXPECT_FALSE(run.Ended());
  PressOk(box);
  EXPECT_EQ(view.Caption, L"K\u00D6rvenel");
  EXPECT_EQ(view.Text, L"korvenel: the quit message was posted");
  EXPECT_NE(view.Icon, nullptr);
  EXPECT_FALSE(windowsLeft);
  EXPECT_EQ(run.ExitCode(), 1u);
  EXPECT_EQ(run.Output(), "korvenel: the quit message was posted\n");
}

// A screen reader's view from another process, through COM's proxy of the program's MSAA
// object: the push button, named, where the window shows it, available; pressed through its
// default action, the race runs (the button unavailable, the panels "sorting") and ends (the
// panels "sorted", the button available again); the WinEvents tell each change.
TEST(Win32ProgramAccessibility, AnotherProcessFindsStartPressesItAndHearsTheRace) {
  const testing::TComScope com;
  TProgramRun run(L"korvenel.exe");
  ASSERT_TRUE(run.WaitForWindows()) << "the program showed no window";
  const testing::TAccessibleClient client(run.Form);
  ASSERT_EQ(client.Result, S_OK);
  ASSERT_NE(client.Object(), nullptr);
  EXPECT_EQ(client.Name(CHILDID_SELF), L"Korvenel");
  const LONG button = client.FindRole(ROLE_SYSTEM_PUSHBUTTON);
  ASSERT_GT(button, 0);
  EXPECT_EQ(client.Name(button), L"Start Sorting");
  EXPECT_EQ(client.DefaultAction(button), L"Press");
  EXPECT_EQ(client.State(button) & (STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_FOCUSABLE),
            STATE_SYSTEM_FOCUSABLE);
  // Inside the client area, on the screen; found there by a point.
  RECT area;
  GetClientRect(run.Form, &area);
  MapWindowPoints(run.Form, nullptr, reinterpret_cast<POINT*>(&area), 2);
  const testing::TAccessibleRect at = client.Location(button);
  EXPECT_GT(at.Width, 0);
  EXPECT_GT(at.Height, 0);
  EXPECT_GE(at.Left, area.left);
  EXPECT_GE(at.Top, area.top);
  EXPECT_LE(at.Left + at.Width, area.right);
  EXPECT_LE(at.Top + at.Height, area.bottom);
  EXPECT_EQ(client.HitTest(at.Left + at.Width / 2, at.Top + at.Height / 2), button);
  const LONG panel = client.FindRole(ROLE_SYSTEM_GRAPHIC);
  ASSERT_GT(panel, 0);
  EXPECT_EQ(client.Description(panel), L"unsorted");

  testing::TWinEventRecorder events(run.Form, run.ProcessId());
  ASSERT_TRUE(events.Hooked());
  bool sawRunning = false;
  ASSERT_EQ(client.DoDefaultAction(button), S_OK);
  const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
  const auto described = [&](const wchar_t* Text) {
    for (LONG id = panel; id < panel + 3; ++id)
      if (client.Description(id) != Text) return false;
    return true;
  };
  while (std::chrono::steady_clock::now() < deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&message);
    if (client.State(button) & STATE_SYSTEM_UNAVAILABLE) sawRunning = true;
    if (events.ChildrenOf(EVENT_OBJECT_STATECHANGE).size() >= 3 && described(L"sorted") &&
        !(client.State(button) & STATE_SYSTEM_UNAVAILABLE))
      break;
  }
  EXPECT_TRUE(described(L"sorted"));
  EXPECT_EQ(client.State(button) & STATE_SYSTEM_UNAVAILABLE, 0);
  // Disabled (and its focus lost) and enabled again: told as three state changes of the
  // button, and the panels' descriptions twice each.
  const std::vector<LONG> states = events.ChildrenOf(EVENT_OBJECT_STATECHANGE);
  EXPECT_EQ(std::count(states.begin(), states.end(), button), 3);
  EXPECT_EQ(events.ChildrenOf(EVENT_OBJECT_DESCRIPTIONCHANGE).size(), 6u);
  // A race lasts hundreds of polls' worth (a poll is a few cross-process calls).
  EXPECT_TRUE(sawRunning) << "the button was never seen unavailable";
  PostMessageW(run.Form, WM_CLOSE, 0, 0);
  EXPECT_EQ(run.ExitCode(), 0u);
}

}  // namespace
}  // namespace korvenel
