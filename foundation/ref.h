// The one reference count and the one reference holder of the engine.
//
// `RefCounted<Interfaces...>` implements AddRef/Release once for every class that is handed out by
// counted reference: it fills the AddRef/Release slots of the interfaces it derives from (their
// slot order stays as each interface declares it) and destroys the object in one place when the
// last reference goes. The count starts at 1, the creator's reference, and is atomic, so objects
// shared with worker threads need nothing of their own. With no interface it is a plain counted
// object.
//
// `Ref<T>` owns one reference: `Ref<T>::Adopt(p)` (or `AdoptRef(p)`) takes over a reference the
// caller already holds (a fresh object, a getter that hands out an added reference),
// `Ref<T>::Retain(p)` (or `RetainRef(p)`) adds one of its own. It moves without touching the count,
// copies with an AddRef and releases on reset and destruction. It works for any type with
// AddRef/Release, counted here or not.
//
// `RefCountOf(p)` reads the count of an object counted by `RefCounted`, reached through any of its
// interfaces (for copy on write and caches that drop what only they hold).
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace common {

// The count of every `RefCounted`, whatever its interfaces: one base that `RefCountOf` can reach.
class RefCountBase {
 public:
  // The references held now (for tests and debugger texts; stale as soon as it is read when other
  // threads hold references).
  int32_t RefCount() const { return count_.load(std::memory_order_relaxed); }

 protected:
  RefCountBase() = default;
  ~RefCountBase() = default;

  std::atomic<int32_t> count_{1};
};

template <class... Interfaces>
class RefCounted : public Interfaces..., public RefCountBase {
 public:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  // Neither is declared virtual here: where an interface declares them virtual these fill its
  // slots; a plain counted object needs no table for them.
  int32_t AddRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t Release() {
    const int32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  using RefCountBase::RefCount;

 protected:
  virtual ~RefCounted() = default;
};

// The references held on the object p points at when it is counted by `RefCounted`; -1 when p is
// null or its object is counted some other way (its count cannot be read).
template <class T>
requires std::is_polymorphic_v<T> int32_t RefCountOf(const T* p) {
  const auto* counted = dynamic_cast<const RefCountBase*>(p);
  return counted != nullptr ? counted->RefCount() : -1;
}

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}

  // Takes over a reference the caller holds.
  [[nodiscard]] static Ref Adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  [[nodiscard]] static Ref Retain(T* p) {
    if (p) p->AddRef();
    return Adopt(p);
  }

  Ref(const Ref& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U>
  requires std::convertible_to<U*, T*> Ref(const Ref<U>& other) : p_(other.get()) {
    if (p_) p_->AddRef();
  }
  template <class U>
  requires std::convertible_to<U*, T*> Ref(Ref<U>&& other)
  noexcept : p_(other.Detach()) {}

  ~Ref() { reset(); }

  Ref& operator=(Ref other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  // Releases the held reference (if any); afterwards the holder is empty.
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Gives up the held reference without releasing it: the caller owns it now.
  [[nodiscard]] T* Detach() { return std::exchange(p_, nullptr); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }
  friend bool operator==(const Ref& a, const T* b) { return a.p_ == b; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

// The holder of p's own type, so that a call site need not spell it.
template <class T>
[[nodiscard]] Ref<T> AdoptRef(T* p) {
  return Ref<T>::Adopt(p);
}
template <class T>
[[nodiscard]] Ref<T> RetainRef(T* p) {
  return Ref<T>::Retain(p);
}

}  // namespace common
