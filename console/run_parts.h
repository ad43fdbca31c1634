// The state of a run kept for the layers above the console. Each subsystem
// defines its own state type (a message box's saved background, the menu's
// positions, the desk) and takes its one instance with RunPart<Type>(). The
// instances belong to the console: installing the console (a new run, or a
// test's fresh console) drops every one of them, so each starts again from
// its default-constructed value, and nothing else resets them.
#pragma once

#include <memory>

namespace morvane {
namespace detail {

struct RunPartBase {
  virtual ~RunPartBase() = default;
};

template <class T>
struct RunPartOf final : RunPartBase {
  T value = T();  // value-initialized: zeros where T leaves a member out
};

// One tag per state type; its address names the type's slot.
template <class T>
inline constexpr char kRunPartTag = 0;

// The slot of the run part named by tag (empty until first asked for).
std::unique_ptr<RunPartBase>& RunPartSlot(const void* tag);

}  // namespace detail

// This run's instance of T, made on first use.
template <class T>
T& RunPart() {
  std::unique_ptr<detail::RunPartBase>& slot = detail::RunPartSlot(&detail::kRunPartTag<T>);
  if (!slot) slot = std::make_unique<detail::RunPartOf<T>>();
  return static_cast<detail::RunPartOf<T>&>(*slot).value;
}

}  // namespace morvane
