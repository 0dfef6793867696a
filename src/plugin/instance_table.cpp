/*
 * Keeps every plug-in instance in one locked list keyed by host module handle. FindPlugin looks up
 * under the read lock and upgrades to the write lock to insert or remove, searching again when
 * another writer may have run meanwhile. Callers get counted references; the table's own reference
 * is dropped only after the locks are left.
 */
#include "plugin/instance_table.h"

#include <atomic>
#include <vector>

#include "plugin/plugin_object.h"
#include "plugin/thread_object.h"

namespace zv {
namespace {

// Null selects the base TqelPlugin class.
std::atomic<PluginFactory> g_factory{nullptr};
std::atomic<TThreadObjectList*> g_table{nullptr};

TqelPlugin* Scan(const TObjectList& list, std::uint32_t handle) {
  for (TObject* object : list) {
    auto* plugin = static_cast<TqelPlugin*>(object);
    if (plugin->ModuleHandle() == handle) return plugin;
  }
  return nullptr;
}

TqelPlugin* CreateBasePlugin(const TPluginCallRec* rec) { return CreatePlugin<TqelPlugin>(rec); }

}  // namespace

void RegisterPluginClass(PluginFactory factory) { g_factory = factory; }

PluginRef::PluginRef(TqelPlugin* plugin) : plugin_(plugin) {}

PluginRef& PluginRef::operator=(PluginRef&& other) noexcept {
  if (this != &other) {
    if (plugin_ != nullptr) plugin_->Release();
    plugin_ = std::exchange(other.plugin_, nullptr);
  }
  return *this;
}

PluginRef::~PluginRef() {
  if (plugin_ != nullptr) plugin_->Release();
}

PluginRef FindPlugin(const TPluginCallRec* rec, bool create) {
  // A final call never resolves to an instance.
  if (rec == nullptr || rec->CallKind == PLUGIN_CALL_FINAL) return {};
  TThreadObjectList* table = g_table.load(std::memory_order_acquire);
  const std::uint32_t handle = rec->ModuleHandle;
  // A null table means the library has not started or has begun shutdown.
  if (handle == 0 || table == nullptr) return {};

  PluginRef result;
  TqelPlugin* dropped = nullptr;  // the table's reference, released outside the lock
  {
    ReadLockedList list(*table);
    TqelPlugin* found = Scan(*list, handle);
    // The write lock is taken while the read lock is still held, which MrewLock permits as an
    // upgrade.
    if (found != nullptr && rec->CallKind == PLUGIN_CALL_RELEASE) {
      LockedList writer(*table);
      // While this thread waited for the write lock another one may have
      // released the same instance: look again rather than trust `found`.
      if (!writer.Undisturbed()) found = Scan(*writer, handle);
      if (found != nullptr) {
        writer->Extract(static_cast<std::size_t>(writer->IndexOf(found)));
        dropped = found;
      }
    } else if (found != nullptr) {
      // Counted before the read lock is left, so a concurrent release cannot destroy the instance
      // before the caller holds it.
      found->AddRef();
      result = PluginRef(found);
    } else if (rec->CallKind != PLUGIN_CALL_RELEASE && create) {
      const PluginFactory factory = g_factory.load();
      TqelPlugin* fresh = factory != nullptr ? factory(rec) : CreateBasePlugin(rec);
      fresh->SetModuleHandle(handle);
      LockedList writer(*table);
      // Another first call for the same handle may have inserted its
      // instance while this one waited: then that one is the instance.
      TqelPlugin* winner = writer.Undisturbed() ? nullptr : Scan(*writer, handle);
      if (winner != nullptr) {
        winner->AddRef();
        result = PluginRef(winner);
        // The losing instance never entered the table; its creation reference is released below.
        dropped = fresh;
      } else {
        writer->Add(fresh);
        // The table keeps the creation reference and the caller gets its own.
        fresh->AddRef();
        result = PluginRef(fresh);
      }
    }
  }
  // Released outside the locks, so destroying an instance does not block other table users.
  if (dropped != nullptr) dropped->Release();
  return result;
}

void ForEachPlugin(const std::function<void(TqelPlugin&)>& visit) {
  TThreadObjectList* table = g_table.load(std::memory_order_acquire);
  if (table == nullptr) return;
  ReadLockedList list(*table);
  for (TObject* object : *list) visit(*static_cast<TqelPlugin*>(object));
}

bool InstanceTableAlive() { return g_table.load(std::memory_order_acquire) != nullptr; }

void CreateInstanceTable() {
  if (g_table.load() == nullptr) g_table.store(new TThreadObjectList(false));
}

void DestroyInstanceTable() {
  // Out of use first, so that late calls find no instance.
  TThreadObjectList* table = g_table.exchange(nullptr);
  if (table == nullptr) return;
  std::vector<TqelPlugin*> remaining;
  {
    LockedList list(*table);
    while (list->Count() > 0) remaining.push_back(static_cast<TqelPlugin*>(list->Extract(list->Count() - 1)));
  }
  // An instance still held by a running call survives until that call's PluginRef goes away.
  for (TqelPlugin* plugin : remaining) plugin->Release();
  delete table;
}

}  // namespace zv
