#pragma once
// Driving the task editor as a host opens it: the module loaded with
// LoadLibrary, the dialog opened with ShowOptionsDialog over a host window,
// its real controls driven from a second thread with window messages, the
// task lines read back from the settings file.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../win/own_window.h"
#include "reference_host.h"

namespace zv::test::editor {

// The dialog's own way for automation to reach a control by its name.
inline HWND Control(HWND dialog, const char* name) {
  static const UINT message = RegisterWindowMessageW(L"ZorvaneFindControl");
  return reinterpret_cast<HWND>(SendMessageW(dialog, message, 0, reinterpret_cast<LPARAM>(name)));
}

inline void Click(HWND dialog, const char* name) { SendMessageW(Control(dialog, name), BM_CLICK, 0, 0); }

inline void Choose(HWND dialog, const char* name, int index) {
  const HWND box = Control(dialog, name);
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
}

inline void SelectRow(HWND dialog, int row) {
  const HWND list = Control(dialog, "lvTasks");
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

inline bool Enabled(HWND dialog, const char* name) { return IsWindowEnabled(Control(dialog, name)) != FALSE; }

inline std::vector<std::string> ComboItems(HWND dialog, const char* name) {
  const HWND box = Control(dialog, name);
  std::vector<std::string> items;
  const auto count = SendMessageA(box, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char text[256] = {};
    if (SendMessageA(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) < static_cast<LRESULT>(sizeof text)) {
      SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    }
    items.emplace_back(text);
  }
  return items;
}

inline std::string Text(HWND window) {
  char text[512] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

inline HWND WaitForDialog() {
  for (int i = 0; i < 300; ++i) {
    if (HWND dialog = zv::test::FindOwnWindow(L"Zorvane 1.0.0.0")) {
      return dialog;
    }
    Sleep(50);
  }
  return nullptr;
}

// The task lines stored in the settings file.
inline std::vector<std::string> StoredLines(const std::string& ini) {
  char value[65536] = {};
  GetPrivateProfileStringA("Zorvane", "Tasks", "", value, sizeof value, ini.c_str());
  std::string decoded;
  for (std::size_t i = 0; value[i] != '\0'; ++i) {
    if (value[i] == '%' && value[i + 1] == '%') {
      decoded += '%';
      ++i;
    } else if (value[i] == '%' && value[i + 1] != '\0' && value[i + 2] != '\0') {
      decoded += static_cast<char>(std::stoi(std::string(value + i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += value[i];
    }
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = decoded.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(decoded.substr(start, end - start));
  }
  if (start < decoded.size()) lines.push_back(decoded.substr(start));
  return lines;
}

// Item 2 onward (the identifier is new on every Add).
inline std::string WithoutId(const std::string& line) { return line.size() > 10 ? line.substr(10) : line; }

// What the settings file holds before the dialog opens.
struct EditorSetup {
  std::vector<std::string> lines;
  // More values of the module's section, e.g. "Left=2000".
  std::vector<std::string> values;
  // Whether the host passes its window as "OWNERFORM".
  bool with_owner = true;
  // Settings in the registry under this path instead of the INI file.
  std::string registry_path;
  // "LANGUAGE" sent with ShowOptionsDialog when not empty.
  std::string language;
};

// The lines stored after the dialog, the dialog's outcome for the host, and
// the position and size stored.
struct EditorRun {
  std::vector<std::string> stored;
  std::int32_t result = -1;
  int left = -1;
  int top = -1;
  int width = -1;
  int height = -1;
};

inline std::string TempIniPath() {
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + "zv_task_editor_" + std::to_string(GetCurrentProcessId()) + ".ini";
}

// Opens the dialog as a host does, runs `drive` on a second thread while
// it is up, then `afterwards` with the host (the instance still loaded).
inline EditorRun RunEditor(const EditorSetup& setup, const std::function<void(HWND)>& drive,
                           const std::function<void(zhost::ReferenceHost&)>& afterwards = {}) {
  const std::string ini = TempIniPath();
  EditorRun run;
  std::string text = zhost::TaskSettingsText(setup.lines);
  for (const std::string& value : setup.values) text += value + "\r\n";
  if (HANDLE file = CreateFileA(ini.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
  } else {
    ADD_FAILURE() << "cannot write " << ini;
    return run;
  }
  zhost::ReferenceHost host;
  if (!host.LoadModule(L"zorvane.dll")) {
    ADD_FAILURE() << "cannot load zorvane.dll";
    return run;
  }
  const auto instance = host.AddInstance();
  if (setup.registry_path.empty()) {
    host.LoadCommand(instance, "Software\\Zorvane\\Tests\\Editor", ini);
  } else {
    host.LoadCommand(instance, setup.registry_path);
  }
  const HWND owner = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 900, 600,
                                     nullptr, nullptr, nullptr, nullptr);
  std::thread driver([&] {
    const HWND dialog = WaitForDialog();
    if (dialog == nullptr) return;
    drive(dialog);
  });
  if (setup.language.empty()) {
    run.result = host.OptionsCommand(instance, setup.with_owner ? owner : nullptr);
  } else {
    zhost::ListPtr params(zhost::NewList());
    zhost::AddInt(params.get(), "OWNERFORM",
                  static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(setup.with_owner ? owner : nullptr)));
    zhost::AddText(params.get(), "INI-FILE", ini);
    zhost::AddText(params.get(), "LANGUAGE", setup.language);
    TPluginCallRec rec = host.MakeRecord(instance, params.get());
    host.ShowOptionsDialog(&rec);
    run.result = static_cast<std::int32_t>(rec.Result.Value);
  }
  driver.join();
  run.stored = StoredLines(ini);
  auto number = [&ini](const char* name) { return static_cast<int>(GetPrivateProfileIntA("Zorvane", name, -1, ini.c_str())); };
  run.left = number("Left");
  run.top = number("Top");
  run.width = number("Width");
  run.height = number("Height");
  if (afterwards) afterwards(host);
  DestroyWindow(owner);
  host.UnloadCommand(instance);
  host.Release(instance);
  host.UnloadModule();
  DeleteFileA(ini.c_str());
  return run;
}

inline EditorRun RunEditor(const std::vector<std::string>& lines, const std::function<void(HWND)>& drive,
                           const std::function<void(zhost::ReferenceHost&)>& afterwards = {}) {
  return RunEditor(EditorSetup{lines, {}, true, {}, {}}, drive, afterwards);
}

}  // namespace zv::test::editor
