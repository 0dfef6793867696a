/* A minimal host of zorvane.dll: runs the tasks of an INI file for some
 * seconds, prints the module's log lines and what its SEND tasks send.
 *   i686-w64-mingw32-gcc -Iinclude minimal_host.c -o minimal_host.exe -lole32 -loleaut32 -Wl,--kill-at
 *   minimal_host.exe tasks.ini [SECONDS] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "zorvane/plugin_abi.h"

static TExecutePluginCommand execute;
static TGetLogEx get_log;

/* Everything that crosses the boundary lives in the process heap; texts are
 * TqelStrRec blocks (reference count, length) followed by the characters. */
static void* New(size_t size) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size); }
static void Free(void* block) { if (block) HeapFree(GetProcessHeap(), 0, block); }
static char* NewStr(const char* text) {
  size_t length = strlen(text);
  TqelStrRec* rec = New(sizeof *rec + length + 1);
  rec->RefCount = 1, rec->Length = (int32_t)length;
  return memcpy(rec + 1, text, length);
}
static char* RefStr(char* s) { if (s) InterlockedIncrement(&((TqelStrRec*)s - 1)->RefCount); return s; }
static void FreeStr(char* s) {
  if (s && !InterlockedDecrement(&((TqelStrRec*)s - 1)->RefCount)) Free((TqelStrRec*)s - 1);
}

/* The host's classes of list and item: the module adds, copies and frees
 * items of a host's list through them. */
static void __stdcall ItemAssign(TqelParamsListItem* self, const TqelParamsListItem* from) {
  FreeStr(self->Name), FreeStr(self->Key);
  self->Name = RefStr(from->Name), self->Key = RefStr(from->Key);
  self->TypeTag = from->TypeTag, self->State = from->State;
}
static void __stdcall ItemDestroy(TqelParamsListItem* self) {
  FreeStr(self->Name), FreeStr(self->Key), VariantClear(&self->Value), Free(self);
}
static TqelParamsListItem* __stdcall ItemNew(const TqelParamsListItemClass* cls) {
  TqelParamsListItem* item = New(sizeof *item); /* zeroed: the value is VT_EMPTY */
  item->ClassRef = cls;
  return item;
}
static const TqelParamsListItemClass kItemClass = {ItemAssign, ItemDestroy, "TMinimalHostItem", NULL, ItemNew};

static void __stdcall ListGrow(TqelParamsList* self) {
  int32_t capacity = self->Capacity < 8 ? 16 : self->Capacity * 2;
  TqelParamsListItem** items = New(capacity * sizeof *items);
  if (self->Items) memcpy(items, self->Items, self->Count * sizeof *items);
  Free(self->Items);
  self->Items = items, self->Capacity = capacity;
}
static void __stdcall ListNotify(TqelParamsList* self, TqelParamsListItem* item, int32_t action) {
  (void)self, (void)item, (void)action;
}
static void __stdcall ListClear(TqelParamsList* self) {
  for (int32_t i = 0; i < self->Count; ++i) self->Items[i]->ClassRef->Destroy(self->Items[i]);
  self->Count = 0;
}
static void __stdcall ListError(TqelParamsList* self, const char* message, int32_t data) {
  (void)self, (void)data, OutputDebugStringA(message);
}
static TqelParamsListItem* Append(TqelParamsList* list, const char* name) {
  TqelParamsListItem* item = list->ItemClass->NewInstance(list->ItemClass);
  char key[256];
  CharLowerA(lstrcpynA(key, name, sizeof key)); /* names are matched by their lower-case Key */
  item->Name = NewStr(name), item->Key = NewStr(key), item->State = 2;
  if (list->Count == list->Capacity) list->ClassRef->Grow(list);
  return list->Items[list->Count++] = item;
}
static TqelParamsListItem* __stdcall ListAddCopy(TqelParamsList* self, const TqelParamsListItem* from) {
  TqelParamsListItem* item = Append(self, from->Name);
  VariantCopy(&item->Value, (VARIANT*)&from->Value);
  item->ClassRef->Assign(item, from);
  return item;
}
static void __stdcall ListDestroy(TqelParamsList* self) {
  self->Magic = 0, self->ClassRef->Clear(self), Free(self->Items), FreeStr(self->ID), Free(self);
}
static TqelParamsList* __stdcall ListCreate(const TqelParamsListClass* cls);
static const TqelParamsListClass kListClass = {ListGrow,    ListNotify,  ListClear,          ListError, ListCreate,
                                               ListAddCopy, ListDestroy, "TMinimalHostList", NULL};
static TqelParamsList* __stdcall ListCreate(const TqelParamsListClass* cls) {
  TqelParamsList* list = New(sizeof *list);
  GUID guid;
  wchar_t wide[40];
  char id[40];
  CoCreateGuid(&guid), StringFromGUID2(&guid, wide, 40);
  WideCharToMultiByte(CP_ACP, 0, wide, -1, id, sizeof id, NULL, NULL);
  list->ClassRef = cls, list->Magic = QEL_PARAMS_LIST_MAGIC, list->ItemClass = &kItemClass, list->ID = NewStr(id);
  return list;
}
static void AddText(TqelParamsList* list, const char* name, const char* text) {
  TqelParamsListItem* item = Append(list, name);
  int length = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
  item->Value.vt = VT_BSTR, item->Value.bstrVal = SysAllocStringLen(NULL, length - 1);
  MultiByteToWideChar(CP_ACP, 0, text, -1, item->Value.bstrVal, length);
}
static void AddInt(TqelParamsList* list, const char* name, int32_t value) {
  TqelParamsListItem* item = Append(list, name);
  item->Value.vt = VT_I4, item->Value.lVal = value;
}

/* One instance of the module: handle 0x1000, index 1. */
static void MakeRecord(TPluginCallRec* rec, TqelParamsList* params) {
  memset(rec, 0, sizeof *rec);
  rec->Size = sizeof *rec, rec->CallKind = PLUGIN_CALL_ORDINARY, rec->ModuleHandle = 0x1000, rec->ModuleIndex = 1;
  rec->ModuleTypes = 1 << mttEventsHandling, rec->Params = params;
}
static int32_t Command(const char* name, HWND window, const char* ini_file) {
  TqelParamsList* params = kListClass.Create(&kListClass);
  TPluginCallRec rec;
  int32_t result;
  AddText(params, "COMMAND", name);
  AddInt(params, "MessagesProcessorHandle", (int32_t)(INT_PTR)window);
  if (strcmp(name, "LOAD") == 0) {
    AddInt(params, "HANDLE", (int32_t)(INT_PTR)GetModuleHandleW(NULL)); /* where fSendString is */
    AddText(params, "RegistryPath", "Software\\Minimal Host\\Zorvane");
    AddText(params, "INISectionPrefix", "Zorvane/"); /* the settings are in the section [Zorvane] */
  }
  AddText(params, "INI-FILE", ini_file); /* with every command: without it the registry is used */
  MakeRecord(&rec, params);
  result = execute(&rec);
  params->ClassRef->Destroy(params);
  return result;
}

/* Log lines: a level code (1 error, 2 warning, 3 information), the text;
 * queued lines end with CR LF, a line sent on its own has no break. */
static void PrintLog(const char* text, size_t length) {
  static const char* const kLevels[] = {"error", "warning", "info"};
  while (length > 0) {
    const char* end = memchr(text, '\r', length);
    size_t line = end ? (size_t)(end - text) : length, level = (size_t)(text[0] & 0x7F) - 1;
    if (line > 0) printf("log [%s] %.*s\n", level < 3 ? kLevels[level] : "?", (int)line - 1, text + 1);
    line = end && line + 2 <= length ? line + 2 : length;
    text += line, length -= line;
  }
}
static LRESULT CALLBACK HostWindow(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  static char buffer[65536];
  if (message == PLUGIN_MSG_LOG_WAITING) { /* queued lines: collect them */
    TPluginCallRec rec;
    int32_t length;
    MakeRecord(&rec, NULL);
    rec.Data.Size = sizeof buffer, rec.Data.Value = (uint32_t)(UINT_PTR)buffer;
    length = get_log(&rec); /* 0 with the size needed in Result.Value when they do not fit */
    if (length > 0) PrintLog(buffer, (size_t)length);
    return 0;
  }
  if (message == WM_COPYDATA) { /* lines sent at once: tag 1 queued lines, tag 2 one line */
    const COPYDATASTRUCT* data = (const COPYDATASTRUCT*)lparam;
    PrintLog(data->lpData, data->cbData);
    return TRUE;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

/* The host function of the SEND action, found by its name in the executable. */
__declspec(dllexport) int32_t __stdcall fSendString(uint32_t module_index, int32_t zero1, int32_t zero2,
                                                     const char* text) {
  (void)module_index, (void)zero1, (void)zero2;
  printf("send %s\n", text);
  return 0;
}

int main(int argc, char** argv) {
  char ini_file[MAX_PATH];
  DWORD run_ms = (argc > 2 ? (DWORD)atoi(argv[2]) : 10) * 1000, start = GetTickCount(), elapsed;
  WNDCLASSA window_class = {0};
  TPluginCallRec release;
  HWND window;
  HMODULE dll;
  if (argc < 2 || !GetFullPathNameA(argv[1], MAX_PATH, ini_file, NULL)) {
    return fputs("usage: minimal_host SETTINGS.ini [SECONDS]\n", stderr), 2;
  }
  if (!(dll = LoadLibraryW(L"zorvane.dll"))) return fprintf(stderr, "zorvane.dll: error %lu\n", GetLastError()), 1;
  execute = (TExecutePluginCommand)GetProcAddress(dll, "ExecutePluginCommand");
  get_log = (TGetLogEx)GetProcAddress(dll, "GetLogEx");
  setvbuf(stdout, NULL, _IONBF, 0);

  window_class.lpfnWndProc = HostWindow, window_class.lpszClassName = "MinimalHost";
  window_class.hInstance = GetModuleHandleA(NULL);
  RegisterClassA(&window_class);
  window = CreateWindowA("MinimalHost", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, window_class.hInstance, NULL);

  printf("LOAD -> %d\n", Command("LOAD", window, ini_file));
  /* The module's schedules and hot keys run on the thread that sent LOAD. */
  while ((elapsed = GetTickCount() - start) < run_ms) {
    MSG msg;
    MsgWaitForMultipleObjects(0, NULL, FALSE, run_ms - elapsed, QS_ALLINPUT);
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) TranslateMessage(&msg), DispatchMessageA(&msg);
  }
  printf("UNLOAD -> %d\n", Command("UNLOAD", window, ini_file));
  MakeRecord(&release, NULL);
  release.CallKind = PLUGIN_CALL_RELEASE;
  printf("release -> %d (the instance is freed)\n", execute(&release));
  FreeLibrary(dll);
  DestroyWindow(window);
  return 0;
}
