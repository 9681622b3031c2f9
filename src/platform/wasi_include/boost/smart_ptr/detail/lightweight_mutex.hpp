// Boost's lightweight mutex for a build without threads (WebAssembly for
// WASI, whose C++ library has no std::mutex and whose C library no
// pthreads): a lock that does nothing, with the members Boost.Math uses.
// Found before Boost's header of this name, which would take std::mutex.
#ifndef BOOST_SMART_PTR_DETAIL_LIGHTWEIGHT_MUTEX_HPP_INCLUDED
#define BOOST_SMART_PTR_DETAIL_LIGHTWEIGHT_MUTEX_HPP_INCLUDED

namespace boost {
namespace detail {

class lightweight_mutex {
 public:
  lightweight_mutex() = default;
  lightweight_mutex(const lightweight_mutex&) = delete;
  lightweight_mutex& operator=(const lightweight_mutex&) = delete;

  class scoped_lock {
   public:
    explicit scoped_lock(lightweight_mutex&) {}
    scoped_lock(const scoped_lock&) = delete;
    scoped_lock& operator=(const scoped_lock&) = delete;
  };
};

}  // namespace detail
}  // namespace boost

#endif
