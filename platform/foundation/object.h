// Reference-counted object base of the platform layer. Views, boxed messages and anything handed to the
// main thread derive from it; a window handle is a pointer to one. Counts are atomic: a reference may be
// taken on one thread and dropped on another.
#pragma once

#include <atomic>

namespace vx {

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  void retain() { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int retainCount() const { return m_refs.load(std::memory_order_relaxed); }

 protected:
  virtual ~Object() = default;

 private:
  std::atomic<int> m_refs{1};
};

// Holds one reference for its lifetime.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p, bool adopt = false) : m_p(p) {
    if (m_p && !adopt) m_p->retain();
  }
  Ref(const Ref& o) : Ref(o.m_p) {}
  Ref(Ref&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  Ref& operator=(Ref o) noexcept {
    T* t = m_p;
    m_p = o.m_p;
    o.m_p = t;
    return *this;
  }
  ~Ref() {
    if (m_p) m_p->release();
  }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};

// Takes over the reference a fresh object starts with.
template <class T>
Ref<T> adopt(T* p) {
  return Ref<T>(p, true);
}

}  // namespace vx
