#include "dbclient/net/NameLookup.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace velmor::db::net {

namespace {

constexpr std::chrono::microseconds kYieldTime{500};

// A dotted quad of decimal octets without leading zeros needs no resolver
// and no thread (the forms inet_aton also accepts, such as 127.1 or octal,
// go to the resolver, which reads them as the system does).
std::optional<Ipv4Address> ParseDottedQuad(TextView host) {
  Ipv4Address address;
  std::size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= host.size() || host[i] != u'.') return std::nullopt;
      ++i;
    }
    const std::size_t start = i;
    unsigned value = 0;
    while (i < host.size() && host[i] >= u'0' && host[i] <= u'9' && i - start < 3) {
      value = value * 10 + static_cast<unsigned>(host[i] - u'0');
      ++i;
    }
    const std::size_t digits = i - start;
    if (digits == 0 || value > 255 || (digits > 1 && host[start] == u'0')) return std::nullopt;
    address.octets[static_cast<std::size_t>(part)] = static_cast<std::uint8_t>(value);
  }
  if (i != host.size()) return std::nullopt;
  return address;
}

struct Pending {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  std::atomic<bool> answered{false};  // `done`, readable without the lock
  LookupResult result;
};

struct Job {
  Text host;
  std::shared_ptr<Pending> pending;
};

// The helper threads. After its lookup a helper stays parked for a while,
// ready for the next one, so that a tool that checks again and again does
// not start a thread every time. A helper stuck in a stalled resolver is
// busy and not handed work; a new one starts instead.
class Helpers {
 public:
  // Never destroyed: parked helpers may still use it while the process ends.
  static Helpers& Instance() {
    static Helpers* helpers = new Helpers;
    return *helpers;
  }

  // Throws std::system_error when no thread can be started.
  void Start(Job job) {
    {
      std::lock_guard lock(mutex_);
      if (parked_ > 0 && !next_) {
        next_ = std::move(job);
        wake_.notify_one();
        return;
      }
    }
    std::thread([this, first = std::move(job)]() mutable { Serve(std::move(first)); }).detach();
  }

 private:
  static constexpr std::chrono::seconds kParkTime{60};

  static void Run(const Job& job) {
    LookupResult result = ResolveIPv4Blocking(job.host);
    std::lock_guard lock(job.pending->mutex);
    job.pending->result = std::move(result);
    job.pending->done = true;
    job.pending->answered.store(true, std::memory_order_release);
    job.pending->changed.notify_all();
  }

  void Serve(Job job) {
    for (;;) {
      Run(job);
      job = Job{};
      std::unique_lock lock(mutex_);
      ++parked_;
      const bool woken = wake_.wait_for(lock, kParkTime, [this] { return next_.has_value(); });
      --parked_;
      if (!woken) return;
      job = std::move(*next_);
      next_.reset();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  int parked_ = 0;
  std::optional<Job> next_;
};

}  // namespace

LookupResult LookupIPv4(TextView host, std::chrono::steady_clock::time_point deadline) {
  if (auto numeric = ParseDottedQuad(host)) {
    LookupResult result;
    result.status = LookupStatus::found;
    result.address = *numeric;
    return result;
  }

  auto pending = std::make_shared<Pending>();
  try {
    Helpers::Instance().Start(Job{Text(host), pending});
  } catch (const std::system_error& e) {
    LookupResult result;
    result.status = LookupStatus::failed;
    result.osText = std::string("could not start the lookup: ") + e.what();
    return result;
  }

  // Most lookups are answered from the hosts file or a cache within a few
  // microseconds. Yielding to the helper for a moment before sleeping on the
  // condition variable spares a wake-up on both sides.
  const auto spinUntil = std::min(deadline, std::chrono::steady_clock::now() + kYieldTime);
  while (!pending->answered.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spinUntil) {
    std::this_thread::yield();
  }
  std::unique_lock lock(pending->mutex);
  if (!pending->changed.wait_until(lock, deadline, [&] { return pending->done; })) {
    LookupResult result;
    result.status = LookupStatus::timed_out;
    return result;
  }
  return pending->result;
}

}  // namespace velmor::db::net
