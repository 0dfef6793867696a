#pragma once
// Event properties ("OnLoad", "OnChange", "OnClick"): a handler of a fixed
// signature, plus the name it was bound by when it came from a form
// description (so that the form writer can write the binding back). A
// handler assigned in code has no name and is not written.
//
//   NotifyEvent OnChange;                              // declaration
//   OnChange = [this](TObject* sender) { ... };        // bound in code
//   if (OnChange) OnChange(this);                      // raised

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/object.h"

namespace zv {

template <typename Signature>
class Event;

template <typename R, typename... Args>
class Event<R(Args...)> {
 public:
  using Signature = R(Args...);
  using Function = std::function<R(Args...)>;

  Event() = default;
  Event(std::nullptr_t) {}
  template <typename F>
    requires(!std::is_same_v<std::decay_t<F>, Event> && !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
             std::is_invocable_r_v<R, F&, Args...>)
  Event(F&& function) : function_(std::forward<F>(function)) {}
  Event(Function function, std::string handler_name)
      : function_(std::move(function)), handler_name_(std::move(handler_name)) {}

  explicit operator bool() const { return static_cast<bool>(function_); }
  R operator()(Args... args) const { return function_(std::forward<Args>(args)...); }

  const Function& Target() const { return function_; }
  // The handler's name when it was bound by name; empty otherwise.
  const std::string& HandlerName() const { return handler_name_; }
  void Clear() {
    function_ = nullptr;
    handler_name_.clear();
  }

 private:
  Function function_;
  std::string handler_name_;
};

// Notification (Sender).
using NotifyEvent = Event<void(TObject* sender)>;

}  // namespace zv
