/*
 * Zorvane plug-in interface: everything a host needs to load and drive the
 * module. C only; 32-bit Windows (i686), stdcall, packed records.
 *
 * Lifecycle of one module instance, as the host drives it:
 *
 *   LoadLibrary("zorvane.dll"); GetPluginIntfVersion() == 4
 *   ExecutePluginCommand(rec)   COMMAND="LOAD" with HANDLE, MessagesProcessorHandle,
 *                               RegistryPath, INISectionPrefix[, INI-FILE]
 *     ... host window receives PLUGIN_MSG_LOG_WAITING  -> GetLogEx
 *                              PLUGIN_MSG_EVENTS_WAITING -> GetEvents
 *                              PLUGIN_MSG_RELOAD_SETTINGS -> COMMAND="LOAD-SETTINGS-NOW"
 *                              WM_COPYDATA tag 1 (queued lines) / tag 2 (one line)
 *     ExecutePluginCommand(rec) COMMAND="EVENT", "SAVE-SETTINGS-NOW", ...
 *     ShowOptionsDialog(rec)
 *   ExecutePluginCommand(rec)   COMMAND="UNLOAD"
 *   any export with CallKind = PLUGIN_CALL_RELEASE  frees the instance
 *   FreeLibrary
 *
 * An instance is keyed by TPluginCallRec.ModuleHandle; the first call that
 * names a new handle creates it (except GetLogEx, GetData, GetEvents).
 *
 * Memory: every object and text that crosses the boundary lives in the
 * process heap (GetProcessHeap). Either side may free what the other made:
 * lists and items through their class records, 8-bit texts by their
 * reference count, variants with VariantClear.
 */
#ifndef ZORVANE_PLUGIN_ABI_H
#define ZORVANE_PLUGIN_ABI_H

#include <stdint.h>
#include <windows.h>
#include <oaidl.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLUGIN_INTERFACE_VERSION 4

/* TPluginCallRec.CallKind */
#define PLUGIN_CALL_ORDINARY 1
#define PLUGIN_CALL_RELEASE (-1) /* free the instance named by ModuleHandle */
#define PLUGIN_CALL_FINAL (-2)   /* the host's last call; no work for the module */

/* Results of ExecutePluginCommand, GetData, GetEvents, ProcessData */
#define PLUGIN_RESULT_INVALID (-1)     /* bad record, no instance, no COMMAND, terminating */
#define PLUGIN_RESULT_NOT_HANDLED (-2) /* the command is unknown to the module */
#define PLUGIN_RESULT_EXCEPTION (-3)   /* a failure inside the module (logged) */

/* TModuleType: bit n of TPluginCallRec.ModuleTypes and of the module type word */
#define mttDataQuery 0
#define mttDataParser 1
#define mttDataExport 2
#define mttEventsHandling 3
#define mttLogging 4
#define mttFilter 5
#define mttDeviceLayer 6
#define mttMenuExt 7
/* TModuleOption: bit n of the options, kept in bits 16..18 of the type word */
#define moNoConfig 0
#define moXMLOptions 1
#define moMultiConfig 2
#define PLUGIN_MODULE_TYPE_WORD(types, options) ((uint32_t)(uint8_t)(types) | ((uint32_t)(options) << 16))

/* TPluginDataRec.DataType */
#define PLUGIN_DATA_NONE 0
#define PLUGIN_DATA_PARAMS_LIST 1 /* Value: TqelParamsList* */
#define PLUGIN_DATA_INTEGER 5     /* Value: a 32-bit integer, or a text length */
#define PLUGIN_DATA_CONTROL 6     /* Value: a control code */
#define PLUGIN_DATA_LIST 8        /* Value: a list object */
#define PLUGIN_CONTROL_ACKNOWLEDGE 0x301 /* host has taken what the last call handed out */

/* Messages to the host's message window: wParam = ModuleIndex, lParam = 0 */
#define PLUGIN_MSG_LOG_WAITING 1809    /* call GetLogEx */
#define PLUGIN_MSG_EVENTS_WAITING 1811 /* call GetEvents */
#define PLUGIN_MSG_RELOAD_SETTINGS 1812 /* send "LOAD-SETTINGS-NOW" to this instance */
/* WM_COPYDATA to the host's message window: COPYDATASTRUCT.dwData */
#define PLUGIN_COPYDATA_QUEUED_LINES 1 /* lines, each followed by CR LF */
#define PLUGIN_COPYDATA_ONE_LINE 2     /* one line, no line break */
/* Log lines start with a level code: 0x01 error, 0x02 warning, 0x03 information */

/* Parameter list integrity mark */
#define QEL_PARAMS_LIST_MAGIC 0x0FDE2E4Bu
#define QEL_NEW_ROW "$NEW_ROW$"

#pragma pack(push, 1)

/*
 * 8-bit texts shared with the host (TqelParamsListItem.Name and .Key,
 * TqelParamsList.ID) point at the first character of a process-heap block
 * laid out as TqelStrRec, the characters, then a NUL. The block is freed when
 * RefCount drops to 0. A null pointer is the empty text; a negative RefCount
 * marks a constant text that is never counted or freed.
 */
typedef struct TqelStrRec {
  volatile LONG RefCount;
  int32_t Length; /* in bytes, without the NUL */
} TqelStrRec;

typedef struct TPluginDataRec {
  uint32_t Extra;   /* carried, never interpreted */
  int32_t Size;     /* Data: capacity of the buffer at Value; Result: size of the value */
  uint8_t DataType; /* PLUGIN_DATA_* */
  uint32_t Value;   /* a pointer or a 32-bit value, as DataType says */
} TPluginDataRec;

struct TqelParamsList;

typedef struct TPluginCallRec {
  uint32_t Size;         /* must be sizeof(TPluginCallRec), 102 */
  int8_t CallKind;       /* PLUGIN_CALL_* */
  uint32_t ModuleHandle; /* the host's handle of the instance; 0 = none */
  uint32_t ModuleIndex;  /* the host's number for the instance (wParam of messages) */
  uint32_t HostData1;
  uint32_t HostData2;
  uint8_t ModuleTypes; /* set of TModuleType bits the call addresses */
  struct TqelParamsList* Params; /* required unless CallKind is -1 or -2 */
  TPluginDataRec Data;
  TPluginDataRec Result;
  uint8_t Context[50];
} TPluginCallRec;

/* The head of the buffer GetModuleInfo fills; the texts follow it. */
typedef struct TModuleInfoRec {
  uint32_t Size;            /* host: capacity of the whole buffer */
  uint32_t ModuleType;      /* the module type word */
  uint32_t InterfaceVersion;
  float MinVersion;         /* lowest host version the module works with */
  uint8_t IsMultiThreadSupported;
  uint32_t DescriptionLength; /* UTF-8 bytes, no NUL */
  const char* Description;    /* inside this buffer, or null */
  uint32_t CustomCommandsLength;
  const char* CustomCommands;
} TModuleInfoRec;

/*
 * Parameter lists. Objects are reached through explicit class records: the
 * first field of every object is its class record, whose leading function
 * slots are the object's virtual operations in a fixed order. A list makes
 * its new items through its ItemClass, so items that the module adds to a
 * host's list are of the host's class and storage.
 */
struct TqelParamsListItem;
struct TqelParamsListItemClass;
struct TqelParamsListClass;

typedef struct TqelParamsListItem {
  const struct TqelParamsListItemClass* ClassRef;
  char* Name;      /* TqelStrRec text, as given */
  char* Key;       /* Name lower-cased (ANSI case mapping); used for lookups */
  int32_t TypeTag; /* a variant type code; 0 for items the module makes */
  uint8_t State;   /* 2 once the item holds a value other than empty/null, or was added */
  uint8_t Reserved[7];
  VARIANT Value;
} TqelParamsListItem;

typedef struct TqelParamsListItemClass {
  /* virtual slots, in order */
  void(__stdcall* Assign)(TqelParamsListItem* self, const TqelParamsListItem* source); /* Name, Key, TypeTag, State */
  void(__stdcall* Destroy)(TqelParamsListItem* self); /* frees texts, clears Value, frees the item */
  /* class information */
  const char* ClassName;
  const struct TqelParamsListItemClass* Parent;
  /* a new, zeroed item of this class with ClassRef set */
  TqelParamsListItem*(__stdcall* NewInstance)(const struct TqelParamsListItemClass* cls);
} TqelParamsListItemClass;

typedef struct TqelParamsList {
  const struct TqelParamsListClass* ClassRef;
  TqelParamsListItem** Items; /* process-heap array of Capacity entries */
  int32_t Count;
  int32_t Capacity;
  uint32_t Magic;  /* QEL_PARAMS_LIST_MAGIC while alive, 0 once destroyed */
  char* ID;        /* TqelStrRec text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" */
  uint32_t Reserved;
  const TqelParamsListItemClass* ItemClass;
} TqelParamsList;

/* A list whose items form rows, each ended by an item named "$NEW_ROW$". */
typedef struct TqelRowsParamsList {
  TqelParamsList Base;
  uint32_t Reserved2;
} TqelRowsParamsList;

typedef struct TqelParamsListClass {
  /* virtual slots, in order */
  void(__stdcall* Grow)(TqelParamsList* self);  /* makes room for at least one more item */
  void(__stdcall* Notify)(TqelParamsList* self, TqelParamsListItem* item, int32_t action);
  void(__stdcall* Clear)(TqelParamsList* self); /* frees every item, then empties the list */
  void(__stdcall* Error)(TqelParamsList* self, const char* message, int32_t data);
  TqelParamsList*(__stdcall* Create)(const struct TqelParamsListClass* cls); /* constructor */
  /* dynamic operation (index -1): appends a copy of `item` made through ItemClass */
  TqelParamsListItem*(__stdcall* AddCopy)(TqelParamsList* self, const TqelParamsListItem* item);
  void(__stdcall* Destroy)(TqelParamsList* self); /* Magic := 0, frees the items and the list */
  /* class information */
  const char* ClassName; /* "TqelParamsList", "TqelRowsParamsList", ... */
  const struct TqelParamsListClass* Parent;
} TqelParamsListClass;

#pragma pack(pop)

/* Host functions the module looks up by name in the host module. */
typedef int32_t(__stdcall* TfSendString)(uint32_t module_index, int32_t reserved1, int32_t reserved2,
                                         const char* text);
typedef int32_t(__stdcall* TDorvell_GetConfigID)(const wchar_t* configuration_name);
typedef int32_t(__stdcall* TDorvell_StartPause)(int32_t configuration_id, int32_t start);
typedef int32_t(__stdcall* TDorvell_SetOption)(int32_t configuration_id, const wchar_t* option_code, VARIANT value);
typedef int32_t(__stdcall* TDorvell_GetConfigurations)(BSTR* configurations);

/* The module's exports. Boolean results are one byte (0 or 1). */
typedef int32_t(__stdcall* TGetPluginIntfVersion)(void);
typedef uint8_t(__stdcall* TGetModuleInfo)(TPluginCallRec* rec, TModuleInfoRec* info, uint32_t* size);
typedef float(__stdcall* TGetAppMinVersion)(TPluginCallRec* rec);
typedef const char*(__stdcall* TGetModuleDescription)(TPluginCallRec* rec);
typedef uint32_t(__stdcall* TGetModuleType)(TPluginCallRec* rec);
typedef uint8_t(__stdcall* TMultiThreadSupport)(TPluginCallRec* rec);
typedef int32_t(__stdcall* TGetCustomCommands)(TPluginCallRec* rec);
typedef int32_t(__stdcall* TGetLogEx)(TPluginCallRec* rec);
typedef void(__stdcall* TShowOptionsDialog)(TPluginCallRec* rec);
typedef int32_t(__stdcall* TExecutePluginCommand)(TPluginCallRec* rec);
typedef int32_t(__stdcall* TGetData)(TPluginCallRec* rec);
typedef int32_t(__stdcall* TGetEvents)(TPluginCallRec* rec);
typedef int32_t(__stdcall* TProcessData)(TPluginCallRec* rec);

#ifdef __cplusplus
}
#endif

/* The layout is the contract: checked for the 32-bit target. */
#if defined(_WIN32) && !defined(_WIN64)
#ifdef __cplusplus
#define ZV_ABI_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ZV_ABI_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
#include <stddef.h>
ZV_ABI_ASSERT(sizeof(TPluginDataRec) == 13, "TPluginDataRec is 13 bytes");
ZV_ABI_ASSERT(offsetof(TPluginDataRec, Size) == 4, "TPluginDataRec.Size");
ZV_ABI_ASSERT(offsetof(TPluginDataRec, DataType) == 8, "TPluginDataRec.DataType");
ZV_ABI_ASSERT(offsetof(TPluginDataRec, Value) == 9, "TPluginDataRec.Value");
ZV_ABI_ASSERT(sizeof(TPluginCallRec) == 102, "TPluginCallRec is 102 bytes");
ZV_ABI_ASSERT(offsetof(TPluginCallRec, CallKind) == 4, "TPluginCallRec.CallKind");
ZV_ABI_ASSERT(offsetof(TPluginCallRec, ModuleHandle) == 5, "TPluginCallRec.ModuleHandle");
ZV_ABI_ASSERT(offsetof(TPluginCallRec, ModuleIndex) == 9, "TPluginCallRec.ModuleIndex");
ZV_ABI_ASSERT(offsetof(TPluginCallRec, HostData1) == 13, "TPluginCallRec.HostData1");
ZV_ABI_ASSERT(offsetof(TPluginCallRec, HostData2) == 17, "TPluginCallRec.HostData2");
ZV_ABI_ASSERT(offsetof(TPluginCallRec, ModuleTypes) == 21, "TPluginCallRec.ModuleTypes");
ZV_ABI_ASSERT(offsetof(TPluginCallRec, Params) == 22, "TPluginCallRec.Params");
ZV_ABI_ASSERT(offsetof(TPluginCallRec, Data) == 26, "TPluginCallRec.Data");
ZV_ABI_ASSERT(offsetof(TPluginCallRec, Result) == 39, "TPluginCallRec.Result");
ZV_ABI_ASSERT(offsetof(TPluginCallRec, Context) == 52, "TPluginCallRec.Context");
ZV_ABI_ASSERT(sizeof(TModuleInfoRec) == 33, "TModuleInfoRec head is 33 bytes");
ZV_ABI_ASSERT(offsetof(TModuleInfoRec, ModuleType) == 4, "TModuleInfoRec type word");
ZV_ABI_ASSERT(offsetof(TModuleInfoRec, InterfaceVersion) == 8, "TModuleInfoRec version");
ZV_ABI_ASSERT(offsetof(TModuleInfoRec, MinVersion) == 12, "TModuleInfoRec.MinVersion");
ZV_ABI_ASSERT(offsetof(TModuleInfoRec, IsMultiThreadSupported) == 16, "TModuleInfoRec multi-thread");
ZV_ABI_ASSERT(offsetof(TModuleInfoRec, DescriptionLength) == 17, "TModuleInfoRec description length");
ZV_ABI_ASSERT(offsetof(TModuleInfoRec, Description) == 21, "TModuleInfoRec description address");
ZV_ABI_ASSERT(offsetof(TModuleInfoRec, CustomCommandsLength) == 25, "TModuleInfoRec commands length");
ZV_ABI_ASSERT(offsetof(TModuleInfoRec, CustomCommands) == 29, "TModuleInfoRec commands address");
ZV_ABI_ASSERT(sizeof(TqelStrRec) == 8, "TqelStrRec is 8 bytes");
ZV_ABI_ASSERT(offsetof(TqelParamsListItem, Name) == 4, "TqelParamsListItem.Name");
ZV_ABI_ASSERT(offsetof(TqelParamsListItem, Key) == 8, "TqelParamsListItem.Key");
ZV_ABI_ASSERT(offsetof(TqelParamsListItem, TypeTag) == 12, "TqelParamsListItem.TypeTag");
ZV_ABI_ASSERT(offsetof(TqelParamsListItem, State) == 16, "TqelParamsListItem.State");
ZV_ABI_ASSERT(offsetof(TqelParamsListItem, Value) == 24, "TqelParamsListItem.Value");
ZV_ABI_ASSERT(sizeof(VARIANT) == 16, "VARIANT is 16 bytes");
ZV_ABI_ASSERT(sizeof(TqelParamsListItem) == 40, "TqelParamsListItem is 40 bytes");
ZV_ABI_ASSERT(offsetof(TqelParamsList, Items) == 4, "TqelParamsList item array");
ZV_ABI_ASSERT(offsetof(TqelParamsList, Count) == 8, "TqelParamsList.Count");
ZV_ABI_ASSERT(offsetof(TqelParamsList, Capacity) == 12, "TqelParamsList.Capacity");
ZV_ABI_ASSERT(offsetof(TqelParamsList, Magic) == 16, "TqelParamsList.Magic");
ZV_ABI_ASSERT(offsetof(TqelParamsList, ID) == 20, "TqelParamsList.ID");
ZV_ABI_ASSERT(offsetof(TqelParamsList, ItemClass) == 28, "TqelParamsList.ItemClass");
ZV_ABI_ASSERT(sizeof(TqelParamsList) == 32, "TqelParamsList is 32 bytes");
ZV_ABI_ASSERT(sizeof(TqelRowsParamsList) == 36, "TqelRowsParamsList is 36 bytes");
ZV_ABI_ASSERT(offsetof(TqelParamsListItemClass, Assign) == 0, "item slot 0: Assign");
ZV_ABI_ASSERT(offsetof(TqelParamsListItemClass, Destroy) == 4, "item slot 1: destructor");
ZV_ABI_ASSERT(offsetof(TqelParamsListClass, Grow) == 0, "list slot 0: Grow");
ZV_ABI_ASSERT(offsetof(TqelParamsListClass, Notify) == 4, "list slot 1: Notify");
ZV_ABI_ASSERT(offsetof(TqelParamsListClass, Clear) == 8, "list slot 2: Clear");
ZV_ABI_ASSERT(offsetof(TqelParamsListClass, Error) == 12, "list slot 3: Error");
ZV_ABI_ASSERT(offsetof(TqelParamsListClass, Create) == 16, "list slot 4: constructor");
#undef ZV_ABI_ASSERT
#endif

#endif /* ZORVANE_PLUGIN_ABI_H */
