#pragma once
// The module-wide table of plug-in instances, one per host module handle.
//
// FindPlugin hands out a counted reference: an instance released by one
// host thread (CallKind -1) while another thread is still inside a call for
// it is destroyed only when that call has returned.

#include <functional>
#include <utility>

#include "zorvane/plugin_abi.h"

namespace zv {

class TqelPlugin;

// Makes a new, fully initialised instance for a call record.
using PluginFactory = TqelPlugin* (*)(const TPluginCallRec* rec);
void RegisterPluginClass(PluginFactory factory);

// A counted reference to an instance; empty when there is none.
class PluginRef {
 public:
  PluginRef() = default;
  explicit PluginRef(TqelPlugin* plugin);  // takes a reference already counted
  PluginRef(const PluginRef&) = delete;
  PluginRef& operator=(const PluginRef&) = delete;
  PluginRef(PluginRef&& other) noexcept : plugin_(std::exchange(other.plugin_, nullptr)) {}
  PluginRef& operator=(PluginRef&& other) noexcept;
  ~PluginRef();

  TqelPlugin* get() const { return plugin_; }
  TqelPlugin* operator->() const { return plugin_; }
  TqelPlugin& operator*() const { return *plugin_; }
  explicit operator bool() const { return plugin_ != nullptr; }

 private:
  TqelPlugin* plugin_ = nullptr;
};

// Finds the instance the record names, creates it when `create` is set, or
// releases it for CallKind -1 (then the result is empty).
PluginRef FindPlugin(const TPluginCallRec* rec, bool create);

// Runs `visit` for every live instance under the table's read lock.
void ForEachPlugin(const std::function<void(TqelPlugin&)>& visit);

// False once library shutdown has begun.
bool InstanceTableAlive();

// Library start and shutdown.
void CreateInstanceTable();
void DestroyInstanceTable();

}  // namespace zv
